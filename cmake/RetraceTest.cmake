# retrace_add_test(NAME [SERIAL] SOURCES ... LIBS ... [PROGRAMS MACRO=TARGET ...]): one GoogleTest
# executable, its tests registered with CTest. SERIAL tests run alone: they measure real time (a
# window, a sound device) and must not share the machine with the rest of a parallel run. Each
# PROGRAMS entry is a program the tests run: it is built first and its path is the string MACRO.
# Each runs with TMPDIR set to a folder of the build tree that tests/CMakeLists.txt checks is left
# empty.
set(RETRACE_TEST_TMPDIR ${CMAKE_BINARY_DIR}/test-tmp)
function(retrace_add_test name)
  if(NOT RETRACE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;PROGRAMS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${T_LIBS})
  foreach(program ${T_PROGRAMS})
    string(REPLACE "=" ";" program ${program})
    list(GET program 0 macro)
    list(GET program 1 target)
    target_compile_definitions(${name} PRIVATE ${macro}="$<TARGET_FILE:${target}>")
    add_dependencies(${name} ${target})
  endforeach()
  set(properties TIMEOUT 600 ENVIRONMENT TMPDIR=${RETRACE_TEST_TMPDIR} FIXTURES_REQUIRED retrace_tmpdir)
  if(T_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
endfunction()

# Every subfolder of the calling folder that has a CMakeLists.txt.
macro(retrace_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()
