# Build-time settings of the deployment, each with a run-time override by an environment
# variable of the same name. They land in one generated header, kivora_build_config.h.
# Secrets have no default here: a deployment passes them at configure time or at run time.

set(_kivora_settings "")
macro(kivora_setting name default doc)
  set(${name} "${default}" CACHE STRING "${doc}")
  list(APPEND _kivora_settings ${name})
endmacro()

kivora_setting(KIVORA_PASS_API_BASE_ADDRESS "http://127.0.0.1:8787" "Pass service web API base address")
kivora_setting(KIVORA_PASS_SITE_BASE_ADDRESS "http://127.0.0.1:8787" "Pass service web site base address")
kivora_setting(KIVORA_BACKEND_API_KEY "" "Backend project web API key")
kivora_setting(KIVORA_BACKEND_APP_ID "" "Backend project application id")
kivora_setting(KIVORA_BACKEND_SENDER_ID "" "Backend project messaging sender id")
kivora_setting(KIVORA_BACKEND_PROJECT_ID "kivora-desk" "Backend project id")
kivora_setting(KIVORA_BACKEND_AUTH_DOMAIN "" "Backend project authentication domain")
kivora_setting(KIVORA_BACKEND_STORAGE_BUCKET "" "Backend project storage bucket")
kivora_setting(KIVORA_BACKEND_MEASUREMENT_ID "" "Backend project measurement id")
kivora_setting(KIVORA_FIRESTORE_EMULATOR_HOST "127.0.0.1:8787" "host:port of a local document store; empty for the hosted service")
kivora_setting(KIVORA_AUTH_EMULATOR_HOST "127.0.0.1:8787" "host:port of a local authentication service; empty for the hosted service")
kivora_setting(KIVORA_SEARCH_APP_ID "kivora-local" "Search service application id")
kivora_setting(KIVORA_SEARCH_API_KEY "" "Search service search-only key")
kivora_setting(KIVORA_SEARCH_HOST "http://127.0.0.1:8787" "Search service address; empty for the hosted service")
kivora_setting(KIVORA_FALLBACK_WALLET_KEY "" "Fallback Apple VAS private key (PEM); empty disables the fallback")
kivora_setting(KIVORA_FALLBACK_PASS_TYPE_ID "pass.io.kivora.desk" "Fallback Apple pass type identifier")
kivora_setting(KIVORA_VAS_URL "https://kivora.io" "URL sent in the VAS GET DATA command (17 bytes)")
kivora_setting(KIVORA_NOTIFICATION_ACTIVATOR_ID "6f0c3c1e-5d7b-4e43-9a62-3f9b8b2a7c10" "Notification activator GUID")
kivora_setting(KIVORA_BILLING_METERS "" "Six billing meter identifiers, separated by semicolons")

set(_kivora_body "")
foreach(name ${_kivora_settings})
  string(REPLACE "\\" "\\\\" value "${${name}}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REGEX REPLACE "^KIVORA_" "" short "${name}")
  string(TOLOWER "${short}" short)
  string(APPEND _kivora_body "inline constexpr BuildSetting ${short}{\"${name}\", \"${value}\"};\n")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/kivora_build_config.h.in
  ${CMAKE_BINARY_DIR}/generated/kivora_build_config.h @ONLY)

add_library(kivora_build_config INTERFACE)
target_include_directories(kivora_build_config INTERFACE ${CMAKE_BINARY_DIR}/generated)
