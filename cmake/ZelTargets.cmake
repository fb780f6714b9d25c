# Helpers shared by every folder of the tree.
#
# zel_library(NAME DIR DEPS...) builds one static library from the *.cpp files
# of DIR (not its tests/), with the top of the tree on the include path, so a
# header is included by its path from the top ("support/trace.h").
#
# zel_tests(NAME DIR DEPS...) builds DIR/tests/*.cpp into one GoogleTest program
# and registers each of its test cases with CTest, so that `ctest -j` spreads
# one program's cases over the cores. Test data beside the tests is found
# through the ZEL_TEST_DATA_DIR definition, and the whole tree through
# ZEL_SOURCE_DIR.
#
# zel_test_tool(TARGET) gives a test program or tool of a sanitizer build the
# tree's one list of leak suppressions (cmake/lsan_suppressions.cpp).

include(GoogleTest)

function(zel_library name dir)
  file(GLOB _sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

function(zel_test_tool target)
  if(ZEL_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp)
  endif()
endfunction()

function(zel_tests name dir)
  file(GLOB _tests CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZEL_TEST_DATA_DIR="${dir}/tests"
    ZEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  zel_test_tool(${name})
  # The cases are listed when CTest runs, not at build time: under the
  # sanitizers listing means starting the program, and a build must not run
  # what it builds.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZEL_BINARY_DIR=${PROJECT_BINARY_DIR}"
      TIMEOUT 1500)
endfunction()
