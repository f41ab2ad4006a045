# Included by the Windows host project after the host's own targets: the test programs that run
# under Wine. The main build registers them with CTest (tests/windows_host/CMakeLists.txt).
