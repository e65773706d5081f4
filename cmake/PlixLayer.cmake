# plix_test_code(<targets...>)
#
# Test programs and the libraries only tests use are compiled at -Og: they
# run in a moment either way, and code generation is most of their compile
# time, a quarter to a third less with GCC than at -O1. A Debug build keeps
# its -O0.
function(plix_test_code)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
  endforeach()
endfunction()

# plix_layer(<target> [RECURSE] [INTO <library>] [DEPS <libs...>] [TEST_DEPS <libs...>])
#
# One folder is one static library: every *.cpp of the folder (and of its
# subfolders with RECURSE) except *_test.cpp. The *_test.cpp files form one
# GoogleTest executable registered with CTest under the target's name. Its
# handles run without the assistant link and the monitoring collector
# (VKD10_AO_CONFIG=3), so that none reaches another test's fake assistant.
#
# INTO puts the folder's sources into a library made by an earlier folder
# instead, for two folders that call each other and so form one floor;
# <target> then names that library too.
function(plix_layer target)
  cmake_parse_arguments(L "RECURSE" "INTO" "DEPS;TEST_DEPS" ${ARGN})
  plix_finish_tests()
  if(L_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  set(tests ${sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.(cpp|c)$")
  list(FILTER tests INCLUDE REGEX "_test\\.(cpp|c)$")

  if(L_INTO)
    target_sources(${L_INTO} PRIVATE ${sources})
    target_link_libraries(${L_INTO} PUBLIC ${L_DEPS})
    add_library(${target} ALIAS ${L_INTO})
    set(library ${L_INTO})
  else()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${target} PUBLIC ${L_DEPS} Threads::Threads)
    set(library ${target})
  endif()

  if(PLIX_BUILD_TESTS AND tests)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${library} ${L_TEST_DEPS} GTest::gmock plix_test_main)
    plix_test_code(${target}_tests)
    add_test(NAME ${target} COMMAND ${target}_tests --gtest_brief=1
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "PLIX_SOURCE_DIR=${PROJECT_SOURCE_DIR};PLIX_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/tmp;VKD10_HOME=${CMAKE_CURRENT_BINARY_DIR}/vkd10-home;VKD10_AO_CONFIG=3")
  endif()
endfunction()
