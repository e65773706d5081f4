# Every test of the tree has a time limit, so that a test that hangs fails
# in minutes instead of holding a CI run until its own end. A GoogleTest
# program also carries its test's environment for a run by hand.

# The limits fit each program's run on two cores with room to spare; a
# sanitizer build runs several times slower, and its limits grow with it.
set(PLIX_TEST_TIMEOUT 300 CACHE STRING "Time limit in seconds of a test that names none of its own")
if(SANITIZE MATCHES "thread")
  set(PLIX_TEST_TIME_SCALE 10)
elseif(SANITIZE)
  set(PLIX_TEST_TIME_SCALE 4)
else()
  set(PLIX_TEST_TIME_SCALE 1)
endif()

# plix_test_limit(<test> <seconds>)
#
# A test's own limit, for a program that takes longer than most. Given in
# plain-build seconds; a sanitizer build scales it. CTest starts such a test
# among the first, so that it does not run on alone at the end.
function(plix_test_limit test seconds)
  math(EXPR scaled "${seconds} * ${PLIX_TEST_TIME_SCALE}")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${scaled} COST ${seconds})
endfunction()

# plix_finish_tests()
#
# Called in every folder that registers tests (plix_layer calls it). When the
# folder is read to its end, each of its tests without a limit gets the
# default one, and a test program <test>_tests built on plix_test_main gets
# the environment of <test> as its defaults for a run by hand.
function(plix_finish_tests)
  get_property(scheduled DIRECTORY PROPERTY PLIX_FINISH_TESTS_SCHEDULED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY PLIX_FINISH_TESTS_SCHEDULED TRUE)
    cmake_language(DEFER CALL plix_finish_folder_tests)
  endif()
endfunction()

function(plix_finish_folder_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT limit)
    if(NOT limit)
      plix_test_limit(${test} ${PLIX_TEST_TIMEOUT})
      get_test_property(${test} TIMEOUT limit)
    endif()
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "PLIX_TEST_TIME_LIMIT=${limit}")
    set(program ${test}_tests)
    if(TARGET ${program})
      get_target_property(libraries ${program} LINK_LIBRARIES)
      get_target_property(generated ${program} PLIX_TEST_ENVIRONMENT)
      if("plix_test_main" IN_LIST libraries AND NOT generated)
        plix_program_environment(${test} ${program})
      endif()
    endif()
  endforeach()
endfunction()

# The test's ENVIRONMENT, less what its ENVIRONMENT_MODIFICATION unsets or
# plus what it sets, written into the program as its built-in defaults.
function(plix_program_environment test program)
  get_test_property(${test} ENVIRONMENT entries)
  get_test_property(${test} ENVIRONMENT_MODIFICATION modifications)
  set(values)
  foreach(entry IN LISTS entries)
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} name)
    math(EXPR valueAt "${at} + 1")
    string(SUBSTRING "${entry}" ${valueAt} -1 value)
    set(value_${name} "${value}")
    list(APPEND values ${name})
  endforeach()
  foreach(modification IN LISTS modifications)
    if(modification MATCHES "^([^=]+)=unset:")
      list(REMOVE_ITEM values ${CMAKE_MATCH_1})
    elseif(modification MATCHES "^([^=]+)=set:(.*)$")
      set(value_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
      list(APPEND values ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES values)
  set(rows "")
  foreach(name IN LISTS values)
    string(APPEND rows "    {\"${name}\", R\"plix(${value_${name}})plix\"},\n")
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${program}_environment.cpp)
  file(GENERATE OUTPUT ${file} CONTENT
"// Made by the build: the environment CTest gives ${test}.
#include \"tests/support/test_environment.h\"

// Names of their own: the file joins a batch of the program's test sources.
namespace {
const Plix10::Testing::EnvironmentDefault kCTestEnvironment[] = {
${rows}};
const bool kCTestEnvironmentRegistered = Plix10::Testing::registerEnvironmentDefaults(kCTestEnvironment);
}  // namespace
")
  set_source_files_properties(${file} PROPERTIES GENERATED TRUE)
  target_sources(${program} PRIVATE ${file})
  set_target_properties(${program} PROPERTIES PLIX_TEST_ENVIRONMENT ${file})
endfunction()
