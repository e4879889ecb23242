# Run by CTest before the tests (a TEST_INCLUDE_FILES script written by kt_test with
# KT_TEST_PER_SUITE): registers one CTest test per Google Test suite of one executable, which runs
# the suite's cases in one process (--gtest_filter=<suite>.*). Each case still runs and is checked
# as before; the process start-up of the sanitizer build (loading the instrumented libraries,
# the first window and fonts, the leak check at exit) is paid once per suite instead of once per
# case, which is most of the tests' time on a 2-core machine.
# Input variables: KT_TEST_EXE, KT_TEST_TARGET, KT_TEST_LIST (the cached suite list),
# KT_TEST_WORKDIR, KT_TEST_TIMEOUT, KT_TEST_LABELS, KT_TEST_ENV, KT_TEST_ENV_MODIFICATION,
# KT_TEST_LAUNCHER (a command the test runs under: an X server of its own for the tests that
# drive the pointer and keyboard), KT_TEST_SERIAL, KT_TEST_RESOURCE_LOCK (empty: none).
if(NOT EXISTS "${KT_TEST_EXE}")
  add_test(${KT_TEST_TARGET}_NOT_BUILT ${KT_TEST_TARGET}_NOT_BUILT)
  return()
endif()
# The list is asked again only when the executable is newer than it.
if(NOT EXISTS "${KT_TEST_LIST}" OR "${KT_TEST_EXE}" IS_NEWER_THAN "${KT_TEST_LIST}")
  execute_process(COMMAND "${KT_TEST_EXE}" --gtest_list_tests
                  WORKING_DIRECTORY "${KT_TEST_WORKDIR}"
                  TIMEOUT 60
                  OUTPUT_VARIABLE output
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    add_test(${KT_TEST_TARGET}_LIST_FAILED "${KT_TEST_EXE}" --gtest_list_tests)
    return()
  endif()
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites)
  foreach(line IN LISTS lines)
    # Suite lines start in the first column and end in "." (a parameterised one has a comment).
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${KT_TEST_LIST}" "${suites}")
endif()
file(READ "${KT_TEST_LIST}" suites)
foreach(suite IN LISTS suites)
  if(suite MATCHES "^DISABLED_")
    continue()
  endif()
  add_test("${KT_TEST_TARGET}:${suite}" ${KT_TEST_LAUNCHER} "${KT_TEST_EXE}" "--gtest_filter=${suite}.*")
  set_tests_properties("${KT_TEST_TARGET}:${suite}" PROPERTIES
    WORKING_DIRECTORY "${KT_TEST_WORKDIR}"
    TIMEOUT "${KT_TEST_TIMEOUT}"
    LABELS "${KT_TEST_LABELS}"
    ENVIRONMENT "${KT_TEST_ENV}"
    # A suite whose filter matches no case is a fault of the list, not a pass.
    FAIL_REGULAR_EXPRESSION "\\[==========\\] 0 tests from 0 test suites ran")
  if(KT_TEST_SERIAL)
    set_tests_properties("${KT_TEST_TARGET}:${suite}" PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(KT_TEST_RESOURCE_LOCK)
    set_tests_properties("${KT_TEST_TARGET}:${suite}" PROPERTIES RESOURCE_LOCK "${KT_TEST_RESOURCE_LOCK}")
  endif()
  if(KT_TEST_ENV_MODIFICATION)
    set_tests_properties("${KT_TEST_TARGET}:${suite}" PROPERTIES ENVIRONMENT_MODIFICATION "${KT_TEST_ENV_MODIFICATION}")
  endif()
endforeach()
