# Installs the built tree into a scratch prefix, moves the prefix elsewhere
# and builds a small C caller against it twice: with pkg-config and with
# find_package(plix10 <major.minor>). Each caller must run and print the
# project's version.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DVERSION=... -DMAJOR_MINOR=...
#         -DC_COMPILER=... -DPKG_CONFIG=... -DGENERATOR=... -P check_install.cmake
foreach(var BUILD_DIR WORK_DIR SOURCE_DIR VERSION MAJOR_MINOR C_COMPILER PKG_CONFIG GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(installed ${WORK_DIR}/installed)
set(prefix ${WORK_DIR}/moved/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${installed})
# Nothing installed may still point at the folder it was installed to.
file(MAKE_DIRECTORY ${WORK_DIR}/moved)
file(RENAME ${installed} ${prefix})

file(GLOB_RECURSE pc_files ${prefix}/*/plix10.pc)
list(LENGTH pc_files count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one plix10.pc under ${prefix}, found: ${pc_files}")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
get_filename_component(lib_dir ${pc_dir} DIRECTORY)

set(ENV{VKD10_HOME} ${WORK_DIR}/home)
set(ENV{VKD10_AO_CONFIG} 3)
set(ENV{LD_LIBRARY_PATH} ${lib_dir})

# pkg-config
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(${PKG_CONFIG} --modversion plix10)
string(STRIP "${out}" pc_version)
if(NOT pc_version STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config says version '${pc_version}', the project is ${VERSION}")
endif()
run(${PKG_CONFIG} --cflags --libs plix10)
separate_arguments(flags UNIX_COMMAND "${out}")
run(${C_COMPILER} -std=c89 -pedantic-errors -Werror ${SOURCE_DIR}/consumer.c ${flags} -o ${WORK_DIR}/consumer_pc)
run(${WORK_DIR}/consumer_pc)
string(STRIP "${out}" reported)
if(NOT reported STREQUAL VERSION)
  message(FATAL_ERROR "the pkg-config caller's library reports '${reported}', the project is ${VERSION}")
endif()

# find_package, asking for the major and minor version
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/consumer_cmake -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} -DPLIX_REQUIRED_VERSION=${MAJOR_MINOR})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer_cmake)
run(${WORK_DIR}/consumer_cmake/consumer)
string(STRIP "${out}" reported)
if(NOT reported STREQUAL VERSION)
  message(FATAL_ERROR "the find_package caller's library reports '${reported}', the project is ${VERSION}")
endif()
message(STATUS "installed package works from ${prefix}: version ${VERSION}")
