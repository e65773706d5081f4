# Every test of the tree has a time limit, so that a test that hangs fails
# in minutes instead of holding a CI run until its own end. A test program
# also carries its test's environment and limit for a run by hand.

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
# default one, and the test's program (<test>_tests, else <test>) that takes
# a built-in environment (it links plix_program_environment, the GoogleTest
# programs through plix_test_main) gets the environment of <test> as its
# defaults for a run by hand. Another entry of the same program names what
# it sets otherwise on its command line (plix_add_test_variant).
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
    foreach(program ${test}_tests ${test})
      if(TARGET ${program})
        get_target_property(libraries ${program} LINK_LIBRARIES)
        get_target_property(generated ${program} PLIX_TEST_ENVIRONMENT)
        if(("plix_test_main" IN_LIST libraries OR "plix_program_environment" IN_LIST libraries) AND NOT generated)
          plix_program_environment(${test} ${program})
        endif()
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

# The test's ENVIRONMENT, less what its ENVIRONMENT_MODIFICATION unsets or
# plus what it sets, written into the program as its built-in defaults. The
# list is taken before the program's own static objects are made, since
# some of them read the environment as they are.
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
    string(REPLACE "\\" "\\\\" value "${value_${name}}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(APPEND rows "    {\"${name}\", \"${value}\"},\n")
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${program}_environment.c)
  file(GENERATE OUTPUT ${file} CONTENT
"/* Made by the build: the environment CTest gives ${test}. */
#include \"tests/support/program_environment.h\"

static const struct plix_environment_default plix_ctest_environment[] = {
${rows}    {0, 0},
};

/* Before every constructor of the program's own (priority 101 comes first). */
__attribute__((constructor(101))) static void plix_take_ctest_environment(void) {
  plix_take_environment(plix_ctest_environment);
}
")
  set_source_files_properties(${file} PROPERTIES GENERATED TRUE SKIP_UNITY_BUILD_INCLUSION TRUE)
  target_sources(${program} PRIVATE ${file})
  set_target_properties(${program} PROPERTIES PLIX_TEST_ENVIRONMENT ${file})
endfunction()

# plix_add_test_variant(<name> <program> [ENVIRONMENT <name=value>...] [ARGS <args>...])
#
# Another entry of a GoogleTest program that already has one: the program
# carries its first entry's environment, so what this one sets otherwise
# stands on its command line, and the command run by hand is the entry's
# run. Set before the program starts, it reaches what the program reads as
# it loads.
function(plix_add_test_variant name program)
  cmake_parse_arguments(V "" "" "ENVIRONMENT;ARGS" ${ARGN})
  plix_finish_tests()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env ${V_ENVIRONMENT} $<TARGET_FILE:${program}> --gtest_brief=1 ${V_ARGS})
endfunction()

# plix_add_program_test(<name> [ENVIRONMENT <name=value>...] COMMAND <program> <args>...)
#
# A test that runs a program of the tree other than a test program (a tool
# or a host): the command carries the variables it needs and ends the
# program at the test's limit, so that it runs by hand as under CTest.
find_program(PLIX_TIMEOUT_PROGRAM timeout REQUIRED)
function(plix_add_program_test name)
  cmake_parse_arguments(P "" "" "ENVIRONMENT;COMMAND" ${ARGN})
  plix_finish_tests()
  math(EXPR limit "${PLIX_TEST_TIMEOUT} * ${PLIX_TEST_TIME_SCALE}")
  math(EXPR ownLimit "${limit} - ${limit} / 20")
  list(POP_FRONT P_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  if(P_ENVIRONMENT)
    set(program ${CMAKE_COMMAND} -E env ${P_ENVIRONMENT} ${program})
  endif()
  add_test(NAME ${name} COMMAND ${PLIX_TIMEOUT_PROGRAM} --verbose ${ownLimit} ${program} ${P_COMMAND})
endfunction()
