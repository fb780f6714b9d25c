# Helpers shared by every folder of the tree.
#
# zel_library(NAME DIR DEPS...) builds one static library from the *.cpp files
# of DIR (not its tests/), with the top of the tree on the include path, so a
# header is included by its path from the top ("support/trace.h").
#
# zel_tests(NAME DIR DEPS...) builds DIR/tests/*.cpp into one GoogleTest program
# and registers each of its suites with CTest (each case with
# -DZEL_TEST_PER_CASE=ON), so that `ctest -j` spreads one program's suites over
# the cores. Its main (cmake/zel_test_main.cpp) ends a case that runs past
# its bound (support/tests/case_bound.h) and names it. Test data beside the tests is found
# through the ZEL_TEST_DATA_DIR definition, and the whole tree through
# ZEL_SOURCE_DIR.
#
# zel_group_sources(TARGET) compiles the target's files from the source tree
# in groups of up to eight, one translation unit each (ZEL_UNITY_LIBRARIES);
# zel_library does it for its own targets once their folder has added all
# their sources.
#
# zel_test_tool(TARGET) gives a test program or tool of a sanitizer build the
# tree's one list of leak suppressions (cmake/lsan_suppressions.cpp), compiled
# once for all of them.
#
# Build time: under the sanitizers a test file costs ten to twenty times what a
# library file does, most of it in compiling and instrumenting the same
# GoogleTest and standard-library templates again in every file. Test files
# that share no file-scope name are compiled in groups (see zel_tests), and so
# are library files: five of the Qt front end's files took 37 s of CPU alone
# and 11 s as one translation unit.
# Precompiled headers were measured and left out: GCC's (90 MB for GoogleTest,
# 160 MB with Qt) cost more system time to load than they saved in parsing.

include(GoogleTest)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Files that share no file-scope name are compiled in groups of up to eight,
# one translation unit each: the headers (Qt's above all) are parsed, and
# their inline functions instantiated and instrumented, once a group instead
# of once a file. cmake/unity_groups.py makes the groups again whenever a file
# of the target changes; a file with a macro of its own, or one moc compiles
# into, stays alone.
function(_zel_unity_groups target sources)
  set(_groups ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_groups.cmake)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/unity_groups.py ${ARGN} ${_groups} 8 ${sources}
    RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "cmake/unity_groups.py could not group the files of ${target}")
  endif()
  include(${_groups})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources}
               ${PROJECT_SOURCE_DIR}/cmake/unity_groups.py)
endfunction()

function(zel_group_sources target)
  if(NOT ZEL_UNITY_LIBRARIES)
    return()
  endif()
  get_target_property(_all ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_sources)
  foreach(_source ${_all})
    get_filename_component(_path ${_source} ABSOLUTE BASE_DIR ${_dir})
    # Generated files (the composition table, moc's) are compiled alone:
    # they are in the build folder, which may lie inside the tree, and a
    # fresh build folder does not hold them yet when the groups are made.
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${_path} NORMALIZE _inside)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${_path} NORMALIZE _generated)
    if(_inside AND NOT _generated AND _path MATCHES "\\.cpp$")
      list(APPEND _sources ${_path})
    endif()
  endforeach()
  list(LENGTH _sources _count)
  if(_count GREATER 1)
    _zel_unity_groups(${target} "${_sources}" --headers ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

function(zel_library name dir)
  file(GLOB _sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
    # The folder may still add the files of its sub-folders.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL zel_group_sources [[${name}]])")
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

if(ZEL_SANITIZE)
  add_library(zel_lsan_suppressions OBJECT ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp)
endif()

# Every test program's main: GoogleTest's, with a bound on each case
# (support/tests/case_bound.h), compiled once for all of them.
add_library(zel_test_main OBJECT ${PROJECT_SOURCE_DIR}/cmake/zel_test_main.cpp)
target_include_directories(zel_test_main PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(zel_test_main PRIVATE GTest::gtest)

function(zel_test_tool target)
  if(ZEL_SANITIZE)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:zel_lsan_suppressions>)
  endif()
endfunction()

function(zel_tests name dir)
  file(GLOB _tests CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests} $<TARGET_OBJECTS:zel_test_main>)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZEL_TEST_DATA_DIR="${dir}/tests"
    ZEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  zel_test_tool(${name})
  # Two warnings the test files keep, both about GoogleTest's own forms:
  # -Wdangling-else: an EXPECT or ASSERT macro is an if and else of its own
  # behind a switch, which keeps its else bound right; GCC still warns when
  # one stands unbraced under an if, as the tests write them freely.
  # -Wsubobject-linkage: a fixture in an anonymous namespace with TEST_F
  # cases after it; GCC warns only because the groups below include the file
  # into another instead of compiling it as the main file, and the group is
  # still one translation unit that shares nothing with others.
  # Both are GCC's. Clang's own: -Wchar-subscripts, as the tests look up
  # tables by character literals ('A'), which are never negative.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-dangling-else -Wno-subobject-linkage)
  else()
    target_compile_options(${name} PRIVATE -Wno-char-subscripts)
  endif()
  # Test files that share no file-scope name are compiled in groups of up to
  # eight, one translation unit each: GoogleTest's and the standard library's
  # templates are then instantiated and instrumented once a group instead of
  # once a file, which was most of a test file's compile time. The groups are
  # made again whenever a test file changes.
  if(ZEL_UNITY_TESTS)
    _zel_unity_groups(${name} "${_tests}")
  endif()
  # The test files themselves are compiled without optimisation: the code
  # they test is in the libraries, which keep -O1, and optimising the test
  # bodies (thousands of GoogleTest expansions) was half their compile time.
  if(ZEL_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  # Sanitizer reports and GoogleTest failures name file, line and inlined
  # frames from the line tables alone; the variable locations of -g cost a
  # quarter of a test file's compile time. The libraries keep them.
  if(ZEL_TEST_LINE_TABLES)
    target_compile_options(${name} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
  endif()
  # The cases are listed when CTest runs, not at build time: under the
  # sanitizers listing means starting the program, and a build must not run
  # what it builds. By default each suite is one CTest test and one process:
  # a process costs a quarter to a whole second of start-up under the
  # sanitizers and Qt, which was a third of the test run when every case had
  # its own. ZEL_TEST_PER_CASE=ON gives each case its own test again.
  set(_env "QT_QPA_PLATFORM=offscreen;ZEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZEL_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(ZEL_TEST_PER_CASE)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      PROPERTIES
        ENVIRONMENT "${_env}"
        TIMEOUT 1500)
  else()
    string(REGEX REPLACE "^zel_(.*)_tests$" "\\1" _prefix ${name})
    set(_include ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    file(GENERATE OUTPUT ${_include} CONTENT
"set(ZEL_SUITE_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(ZEL_SUITE_PREFIX [==[${_prefix}]==])
set(ZEL_SUITE_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(ZEL_SUITE_ENV [==[${_env}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/zel_suite_tests.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
  endif()
endfunction()
