# Helpers every folder uses, so that tests, labels and the no-Qt rule stay uniform.

set_property(GLOBAL PROPERTY QW_CORE_TARGETS "")

# qw_core_library(name STATIC|SHARED|INTERFACE SOURCES ... [LIBS ...])
# A library of the simulation core, link modules, Emulink or the console tools:
# it must never link Qt (checked at configure time).
function(qw_core_library name kind)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_INCLUDES" ${ARGN})
  if(kind STREQUAL "INTERFACE")
    # Sources of its own none: a name for a set of libraries.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR} ${A_PUBLIC_INCLUDES})
  else()
    add_library(${name} ${kind} ${A_SOURCES})
    target_link_libraries(${name} PUBLIC ${A_LIBS})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${A_PUBLIC_INCLUDES})
  endif()
  set_property(GLOBAL APPEND PROPERTY QW_CORE_TARGETS ${name})
endfunction()

# qw_inproc_server(name SOURCES ... [LIBS ...])
# An in-process server: a shared library loaded with dlopen through the class
# store. Its symbols are hidden except the entry points (QW_INPROC_SERVER in
# platform/inproc.h), so its module count and its classes stay its own even
# though it links the same static platform code as the program that loads it.
function(qw_inproc_server name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_link_libraries(${name} PRIVATE qw_platform ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    PREFIX "")
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  set_property(GLOBAL APPEND PROPERTY QW_CORE_TARGETS ${name})
endfunction()

# qw_core_program(name SOURCES ... [LIBS ...]): a console program; no Qt.
function(qw_core_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY QW_CORE_TARGETS ${name})
endfunction()

# qw_gtest(name LABEL area SOURCES ... [LIBS ...] [EXTRA_LABELS ...])
# Labels: platform, sim, link, tools, debugger, e2e; add "threads" for tests that
# start threads (CI runs those under ThreadSanitizer) and "gui" for Qt tests.
function(qw_gtest name)
  cmake_parse_arguments(A "" "LABEL" "SOURCES;LIBS;EXTRA_LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    QW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QW_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QW_VECTORS_DIR="${QW_VECTORS_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # Labels are set from a file of our own: a label list passed through
  # gtest_discover_tests' PROPERTIES loses every label but the first. CTest
  # includes this file after the discovered tests, whose names are in
  # <name>_TESTS.
  set(labels ${A_LABEL} ${A_EXTRA_LABELS})
  set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${label_file}"
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
endfunction()

function(_qw_collect_links target out)
  set(seen ${${out}})
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libs ${target} ${prop})
    if(NOT libs)
      continue()
    endif()
    foreach(lib IN LISTS libs)
      if(lib MATCHES "^\\$<")
        string(REGEX REPLACE "^\\$<[^:]*:(.*)>$" "\\1" lib "${lib}")
      endif()
      if(lib IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${lib})
      if(TARGET ${lib})
        _qw_collect_links(${lib} seen)
      endif()
    endforeach()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The simulation core, the link modules, Emulink and the console tools stay free of Qt.
function(qw_check_core_has_no_qt)
  get_property(targets GLOBAL PROPERTY QW_CORE_TARGETS)
  foreach(t IN LISTS targets)
    set(all "")
    _qw_collect_links(${t} all)
    foreach(lib IN LISTS all)
      if(lib MATCHES "Qt[0-9]*::|Qt[0-9]*(Core|Gui|Widgets)")
        message(FATAL_ERROR "Core target '${t}' links Qt (${lib}); only the GUI programs may.")
      endif()
    endforeach()
  endforeach()
endfunction()
