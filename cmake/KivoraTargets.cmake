# Shared target settings. Every target of ours goes through kivora_defaults so that warnings
# stay errors everywhere; Qt targets share precompiled headers to keep a 2-core build short.

function(kivora_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

# QtTest stamps every target with its own build folder (for QFINDTESTDATA, which we do not use);
# dropping it keeps the compile flags of all targets equal so the header below can be shared.
get_target_property(_qt_test_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
if(_qt_test_defs)
  list(FILTER _qt_test_defs EXCLUDE REGEX "QT_TESTCASE_(BUILD|SOURCE)DIR")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_defs}")
endif()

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

# One precompiled header for all Qt code: every library and test links the same Qt modules
# through kivora_qt_deps, so their compile flags match and the header can be reused.
# -pthread (which defines _REENTRANT) comes with several system libraries; everyone gets it so
# that the flags stay equal.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
add_library(kivora_qt_deps INTERFACE)
target_link_libraries(kivora_qt_deps INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Svg Qt6::Concurrent Qt6::Test
  QCoro6::Core QCoro6::Network Threads::Threads kivora_build_config)

add_library(kivora_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(kivora_pch PUBLIC kivora_qt_deps)
target_compile_options(kivora_pch PRIVATE -Wall -Wextra -Werror)
target_compile_definitions(kivora_pch PRIVATE QT_NO_KEYWORDS)
target_precompile_headers(kivora_pch PRIVATE
  <QtCore/QtCore>
  <QtGui/QPainter>
  <QtGui/QColor>
  <QtWidgets/QApplication>
  <QtWidgets/QWidget>
  <QtWidgets/QLabel>
  <QtWidgets/QPushButton>
  <QtWidgets/QBoxLayout>
  <QtNetwork/QNetworkAccessManager>
  <QtNetwork/QNetworkReply>
  <QtTest/QTest>
  <QtTest/QSignalSpy>
  <QCoro/QCoroTask>
  <vector>
  <string>
  <memory>
  <functional>
  <optional>
  <variant>)
set_target_properties(kivora_pch PROPERTIES AUTOMOC OFF)

# A Qt library or executable of ours: warnings as errors, the shared precompiled header.
function(kivora_qt_target target)
  kivora_defaults(${target})
  target_link_libraries(${target} PUBLIC kivora_qt_deps)
  target_precompile_headers(${target} REUSE_FROM kivora_pch)
endfunction()

# kivora_add_test(NAME name SOURCES ... [LIBS ...] [ENV ...] [LABELS ...])
# One QtTest executable per unit, run by CTest on the offscreen platform unless ENV says
# otherwise.
function(kivora_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  kivora_qt_target(${T_NAME})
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
