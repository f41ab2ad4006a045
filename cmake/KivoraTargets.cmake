# Shared target settings. Every target of ours goes through kivora_defaults so that warnings
# stay errors everywhere and sources compile in unity batches; Qt targets share precompiled
# headers to keep a 2-core build short.

function(kivora_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ${KIVORA_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${KIVORA_UNITY_BATCH_SIZE})
endfunction()

# In a unity batch a source is an included file, so GCC takes a type of its anonymous namespace
# inside a coroutine frame for a header's (-Wsubobject-linkage); a build with
# KIVORA_UNITY_BUILD=OFF keeps checking the real case.
function(_kivora_unity_coroutines target)
  if(KIVORA_UNITY_BUILD)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# QtTest stamps every target with its own build folder (for QFINDTESTDATA, which we do not use);
# dropping it keeps the compile flags of all targets equal so the header below can be shared.
get_target_property(_qt_test_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
if(_qt_test_defs)
  list(FILTER _qt_test_defs EXCLUDE REGEX "QT_TESTCASE_(BUILD|SOURCE)DIR")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_defs}")
endif()

# Build speed. Every source file of a precompiled header's users loads the whole header, so it
# holds only what most of them include: the common QtCore types, QCoro's task and a few standard
# headers for the libraries; QtTest on top of that for the tests. Widgets, Network and Gui are left
# to the sources that use them (fewer than half do). Unity builds compile our sources in batches so
# that the headers are parsed once per batch; a source that cannot share a batch (a name of its own
# at file scope that a neighbour also defines) is marked SKIP_UNITY_BUILD_INCLUSION beside its
# target. KIVORA_UNITY_BUILD=OFF builds every source alone, to check that each includes what it
# uses.
option(KIVORA_UNITY_BUILD "Compile our sources in batches (CMake UNITY_BUILD)" ON)
set(KIVORA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

# The linker: mold, else lld, else the compiler's default; KIVORA_LINKER names one outright.
set(KIVORA_LINKER "" CACHE STRING "Linker for -fuse-ld= (empty: mold, else lld, else the default)")
include(CheckLinkerFlag)
set(_kivora_linkers ${KIVORA_LINKER})
if(NOT _kivora_linkers)
  set(_kivora_linkers mold lld)
endif()
foreach(_linker ${_kivora_linkers})
  check_linker_flag(CXX -fuse-ld=${_linker} KIVORA_HAVE_LINKER_${_linker})
  if(KIVORA_HAVE_LINKER_${_linker})
    add_link_options(-fuse-ld=${_linker})
    message(STATUS "Linker: ${_linker}")
    break()
  endif()
endforeach()

# Debug information goes into .dwo files beside the objects (-gsplit-dwarf), where the debugger
# finds it in the build folder: a link then copies only the line tables and skeleton units, so the
# many test programs that link the application library link in about half the time.
option(KIVORA_SPLIT_DWARF "Keep debug information out of the links (-gsplit-dwarf)" ON)
if(KIVORA_SPLIT_DWARF AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-gsplit-dwarf)
endif()

# Test code gets line tables only (-g1): backtraces and breakpoints by line still work, while the
# objects and links are a fraction of the size. The product keeps full debug information; the code
# generation flags are the same for both, so what is tested is what ships.
set(KIVORA_TEST_DEBUG_FLAGS -g1 CACHE STRING "Debug information options of test code")

# Two precompiled headers for all Qt code, one for the libraries and one for the tests: every
# target links the same Qt modules through kivora_qt_deps, so their compile flags match and each
# header can be reused.
# -pthread (which defines _REENTRANT) comes with several system libraries; everyone gets it so
# that the flags stay equal.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
add_library(kivora_qt_deps INTERFACE)
target_link_libraries(kivora_qt_deps INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Svg Qt6::Concurrent Qt6::Test
  QCoro6::Core QCoro6::Network Threads::Threads kivora_build_config)

set(_kivora_pch_core
  <QtCore/QObject>
  <QtCore/QString>
  <QtCore/QByteArray>
  <QtCore/QList>
  <QtCore/QHash>
  <QtCore/QMap>
  <QtCore/QVariant>
  <QtCore/QDateTime>
  <QtCore/QJsonObject>
  <QtCore/QJsonArray>
  <QtCore/QJsonDocument>
  <QtCore/QTimer>
  <QtCore/QPointer>
  <QtCore/QDebug>
  <QCoro/QCoroTask>
  <vector>
  <string>
  <memory>
  <functional>
  <optional>
  <variant>)

add_library(kivora_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(kivora_pch PUBLIC kivora_qt_deps)
target_compile_options(kivora_pch PRIVATE -Wall -Wextra -Werror)
target_compile_definitions(kivora_pch PRIVATE QT_NO_KEYWORDS)
target_precompile_headers(kivora_pch PRIVATE ${_kivora_pch_core})
set_target_properties(kivora_pch PROPERTIES AUTOMOC OFF)

# The tests' header: the same, with QtTest, built with the tests' debug options.
add_library(kivora_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(kivora_test_pch PUBLIC kivora_qt_deps)
target_compile_options(kivora_test_pch PRIVATE -Wall -Wextra -Werror ${KIVORA_TEST_DEBUG_FLAGS})
target_compile_definitions(kivora_test_pch PRIVATE QT_NO_KEYWORDS)
target_precompile_headers(kivora_test_pch PRIVATE ${_kivora_pch_core}
  <QtTest/QTest>
  <QtTest/QSignalSpy>)
set_target_properties(kivora_test_pch PROPERTIES AUTOMOC OFF)

# A Qt library or executable of ours: warnings as errors, the shared precompiled header.
function(kivora_qt_target target)
  kivora_defaults(${target})
  _kivora_unity_coroutines(${target})
  target_link_libraries(${target} PUBLIC kivora_qt_deps)
  target_precompile_headers(${target} REUSE_FROM kivora_pch)
endfunction()

# kivora_add_test(NAME name SOURCES ... [LIBS ...] [ENV ...] [LABELS ...])
# One QtTest executable per unit, run by CTest on the offscreen platform unless ENV says
# otherwise.
function(kivora_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  kivora_defaults(${T_NAME})
  _kivora_unity_coroutines(${T_NAME})
  target_link_libraries(${T_NAME} PUBLIC kivora_qt_deps)
  target_compile_options(${T_NAME} PRIVATE ${KIVORA_TEST_DEBUG_FLAGS})
  target_precompile_headers(${T_NAME} REUSE_FROM kivora_test_pch)
  # A test's own moc output is included by its source; the moc collection file AUTOMOC adds
  # (kept out of unity batches by CMake) is then empty or a fixture's few classes, and loading
  # the header for it would cost more than it saves.
  set_source_files_properties(
    ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${T_NAME} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env QT_QPA_PLATFORM=offscreen ${T_ENV})
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
