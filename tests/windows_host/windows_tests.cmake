# Included by the Windows host project after the host's own targets: the test programs that run
# under Wine. The main build registers them with CTest (tests/windows_host/CMakeLists.txt).

# The host's windows in the test program's own process.
add_executable(tst_windows_host_window
  ${KIVORA_WINDOWS_TESTS_DIR}/test_harness.h
  ${KIVORA_WINDOWS_TESTS_DIR}/tst_windows_host_window.cpp)
kivora_windows_defaults(tst_windows_host_window)
target_link_libraries(tst_windows_host_window PRIVATE kivora_host_windows)
add_dependencies(tst_windows_host_window kivora_stand_in_dwmapi)

# The host program itself, started as its own process.
add_executable(tst_windows_host_program
  ${KIVORA_WINDOWS_TESTS_DIR}/test_harness.h
  ${KIVORA_WINDOWS_TESTS_DIR}/tst_windows_host_program.cpp)
kivora_windows_defaults(tst_windows_host_program)
target_link_options(tst_windows_host_program PRIVATE -municode)
target_link_libraries(tst_windows_host_program PRIVATE version)
add_dependencies(tst_windows_host_program kivora_desktop kivora_stand_in_dwmapi)
