# Included by the main build (host/CMakeLists.txt): cross-builds the Windows host with mingw-w64
# as its own CMake project, against the test engine and stand-in plug-in DLLs, when the cross
# compiler is on this machine. The icon is the program's own, made by app/assets from its logo.
# Sets KIVORA_WINDOWS_BIN_DIR (empty without the cross compiler) for the Wine tests.

set(kivora_windows_icon ${KIVORA_APP_ICON})

set(KIVORA_WINDOWS_BIN_DIR "" CACHE INTERNAL "")
find_program(KIVORA_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(KIVORA_MINGW_RC x86_64-w64-mingw32-windres)
if(NOT KIVORA_MINGW_CXX OR NOT KIVORA_MINGW_RC)
  message(STATUS "Windows host: no mingw-w64 cross compiler (posix threads), not built")
  return()
endif()

include(ExternalProject)
set(kivora_windows_args
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
  -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  -DKIVORA_WINDOWS_TEST_LIBRARIES=ON
  -DKIVORA_ICON_FILE=${kivora_windows_icon}
  -DKIVORA_UNITY_BUILD=${KIVORA_UNITY_BUILD})
if(KIVORA_CCACHE)
  list(APPEND kivora_windows_args -DCMAKE_CXX_COMPILER_LAUNCHER=${KIVORA_CCACHE})
endif()
ExternalProject_Add(kivora_windows_host
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/windows
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS ${kivora_windows_args}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD OFF
  DEPENDS kivora_app_icon)
set(KIVORA_WINDOWS_BIN_DIR ${CMAKE_BINARY_DIR}/windows/bin CACHE INTERNAL "")
