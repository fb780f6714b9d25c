# Read by CTest when it starts, once for each test program (see zel_tests in
# ZelTargets.cmake): lists the program's cases and adds one test per suite,
# run as one process. The caller sets ZEL_SUITE_PROGRAM, ZEL_SUITE_PREFIX,
# ZEL_SUITE_DIR and ZEL_SUITE_ENV.
#
# A listing that fails, or a program that is not built, becomes a test of its
# own that fails, so nothing is left out without a word.
if(NOT EXISTS "${ZEL_SUITE_PROGRAM}")
  add_test("${ZEL_SUITE_PREFIX}:NOT_BUILT" "${ZEL_SUITE_PROGRAM}")
  return()
endif()
foreach(_pair IN LISTS ZEL_SUITE_ENV)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ignored "${_pair}")
  set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
endforeach()
execute_process(
  COMMAND "${ZEL_SUITE_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${ZEL_SUITE_DIR}"
  TIMEOUT 120
  OUTPUT_VARIABLE _listing
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  add_test("${ZEL_SUITE_PREFIX}:NOT_LISTED" "${ZEL_SUITE_PROGRAM}" --gtest_list_tests)
  set_tests_properties("${ZEL_SUITE_PREFIX}:NOT_LISTED" PROPERTIES
    WORKING_DIRECTORY "${ZEL_SUITE_DIR}" ENVIRONMENT "${ZEL_SUITE_ENV}")
  return()
endif()
# A suite's line is its name and a dot, at the start of the line; a typed
# suite's line adds "  # TypeParam = ...". The cases are indented below it.
string(REPLACE ";" "," _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    set(_test "${ZEL_SUITE_PREFIX}:${_suite}")
    add_test("${_test}" "${ZEL_SUITE_PROGRAM}" "--gtest_filter=${_suite}.*")
    set_tests_properties("${_test}" PROPERTIES
      WORKING_DIRECTORY "${ZEL_SUITE_DIR}"
      ENVIRONMENT "${ZEL_SUITE_ENV}"
      TIMEOUT 1500)
  endif()
endforeach()
