# The desktop JDK: jni.h for every build (JNI::JNI), libjvm for the JVM test
# harness only (JNI::JVM), javac for the Java doubles (UseJava). Debian keeps
# no default-java link, so when JAVA_HOME is not given it is taken from the
# javac that the alternatives system puts on the PATH.
include_guard(GLOBAL)

find_package(Java 17 REQUIRED COMPONENTS Development)
include(UseJava)
if(NOT DEFINED JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
  get_filename_component(_plix_javac "${Java_JAVAC_EXECUTABLE}" REALPATH)
  get_filename_component(_plix_java_home "${_plix_javac}" DIRECTORY)
  get_filename_component(_plix_java_home "${_plix_java_home}" DIRECTORY)
  set(JAVA_HOME "${_plix_java_home}" CACHE PATH "The JDK whose jni.h and libjvm the build uses")
endif()
find_package(JNI REQUIRED COMPONENTS JVM)
# Made here, used by every layer that links the platform library.
set_target_properties(JNI::JNI JNI::JVM PROPERTIES IMPORTED_GLOBAL TRUE)

# The Java doubles' jar (made by tests/jvm), a fixed path so that any test
# program can name it on its class path.
set(PLIX_JVM_DOUBLES_JAR ${PROJECT_BINARY_DIR}/tests/jvm/plix_jvm_doubles.jar CACHE INTERNAL "")

# plix_add_jvm_test(<name> <executable> [CLASS_PATH <path>] [ARGS <args...>])
#
# Registers a test program that runs on the JVM harness (it links
# plix_jvm_harness itself), on the doubles' jar. A second entry of the same
# program with another CLASS_PATH tests what happens when a class is
# missing, since a class once found stays registered for the process; the
# program carries its first entry's environment, so that class path stands
# on the second entry's command line. The JVM handles SIGSEGV itself, so
# AddressSanitizer leaves that signal to it (the harness says so); under
# ThreadSanitizer the JVM tests are not registered (the machine's own
# threads and lock-free code are outside what it can follow).
function(plix_add_jvm_test name exe)
  cmake_parse_arguments(A "" "CLASS_PATH" "ARGS" ${ARGN})
  if(NOT PLIX_BUILD_TESTS OR SANITIZE MATCHES "thread")
    return()
  endif()
  add_dependencies(${exe} plix_jvm_doubles)
  if(DEFINED A_CLASS_PATH)
    plix_add_test_variant(${name} ${exe} ENVIRONMENT PLIX_JVM_CLASS_PATH=${A_CLASS_PATH} ARGS ${A_ARGS})
    return()
  endif()
  plix_finish_tests()
  add_test(NAME ${name} COMMAND ${exe} --gtest_brief=1 ${A_ARGS} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "PLIX_JVM_CLASS_PATH=${PLIX_JVM_DOUBLES_JAR};PLIX_SOURCE_DIR=${PROJECT_SOURCE_DIR};PLIX_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/tmp;VKD10_HOME=${CMAKE_CURRENT_BINARY_DIR}/vkd10-home;VKD10_AO_CONFIG=3")
endfunction()
