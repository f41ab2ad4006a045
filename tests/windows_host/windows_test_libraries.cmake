# Included by the Windows host project (host/windows) when it builds for the tests: the test
# engine as kivora_engine.dll and the nine plug-in libraries as stand-in DLLs, which the host
# imports at load time exactly as it imports the product's.

set(KIVORA_WINDOWS_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(kivora_engine SHARED
  ${KIVORA_WINDOWS_TESTS_DIR}/test_engine/test_engine_control.h
  ${KIVORA_WINDOWS_TESTS_DIR}/test_engine/test_engine.cpp)
kivora_windows_defaults(kivora_engine)
target_compile_definitions(kivora_engine PRIVATE KIVORA_ENGINE_BUILDING)
target_include_directories(kivora_engine INTERFACE ${KIVORA_ROOT})
set_target_properties(kivora_engine PROPERTIES PREFIX "" OUTPUT_NAME kivora_engine)

set(KIVORA_STAND_IN_PLUGINS
  WebViewSignInPlugin WindowEffectsPlugin SerialPortLoaderPlugin SecureStoragePlugin
  PermissionsPlugin ScreenRetrieverPlugin SystemTrayPlugin UrlLauncherPlugin WindowManagerPlugin)
set(KIVORA_PLUGIN_LIBRARIES "")
foreach(plugin ${KIVORA_STAND_IN_PLUGINS})
  string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" file_name ${plugin})
  string(TOLOWER ${file_name} file_name)
  set(target kivora_stand_in_${file_name})
  add_library(${target} SHARED ${KIVORA_WINDOWS_TESTS_DIR}/stand_ins/stand_in_plugin.cpp)
  kivora_windows_defaults(${target})
  target_compile_definitions(${target} PRIVATE KIVORA_STAND_IN_PLUGIN=${plugin})
  target_link_libraries(${target} PRIVATE kivora_engine)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file_name})
  list(APPEND KIVORA_PLUGIN_LIBRARIES ${target})
endforeach()

# Loaded in place of the system's dwmapi.dll (see the stand-in's source).
add_library(kivora_stand_in_dwmapi SHARED ${KIVORA_WINDOWS_TESTS_DIR}/stand_ins/stand_in_dwmapi.cpp)
kivora_windows_defaults(kivora_stand_in_dwmapi)
target_link_libraries(kivora_stand_in_dwmapi PRIVATE kivora_engine)
set_target_properties(kivora_stand_in_dwmapi PROPERTIES PREFIX "" OUTPUT_NAME dwmapi
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/stand_in_dwmapi)
