# Helpers shared by every folder of the tree.
#
# zel_library(NAME DIR DEPS...) builds one static library from the *.cpp files
# of DIR (not its tests/), with the top of the tree on the include path, so a
# header is included by its path from the top ("support/trace.h").
#
# zel_tests(NAME DIR DEPS...) builds DIR/tests/*.cpp into one GoogleTest program
# and registers it with CTest. Test data beside the tests is found through the
# ZEL_TEST_DATA_DIR definition, and the whole tree through ZEL_SOURCE_DIR.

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
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZEL_BINARY_DIR=${PROJECT_BINARY_DIR}"
    TIMEOUT 1500)
endfunction()
