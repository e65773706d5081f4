# Turns a catalogue of built-in scripts into constant data of the library:
# one row per catalogue line "<kind> <name>", the text of "<name>.js" in the
# catalogue's folder as a raw string literal, byte for byte. A line
# "<kind> <name> with <part>" puts the text of "<part>.js" in front. Run as
#   cmake -DCATALOGUE=<file> -DOUTPUT=<file> -P embed_scripts.cmake
get_filename_component(folder "${CATALOGUE}" DIRECTORY)
set(delimiter "plix10js")
set(rows "// Generated from ${CATALOGUE}; do not edit.\n")
# Read whole and split at line feeds: a ";" in a comment must not split a line.
file(READ "${CATALOGUE}" catalogue)
string(REPLACE ";" "," catalogue "${catalogue}")
string(REPLACE "\n" ";" lines "${catalogue}")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^[ \t]*(task|exec|module)[ \t]+([A-Za-z0-9_]+)([ \t]+with[ \t]+([A-Za-z0-9_]+))?[ \t]*$")
    message(FATAL_ERROR
            "${CATALOGUE}: a line is \"<task|exec|module> <name> [with <part>]\", not \"${line}\"")
  endif()
  set(kind "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  set(part "${CMAKE_MATCH_4}")
  file(READ "${folder}/${name}.js" text)
  # A shared part goes in front of the script's own text, so that several
  # scripts share code that no other script can load by name.
  if(NOT part STREQUAL "")
    file(READ "${folder}/${part}.js" partText)
    string(PREPEND text "${partText}")
  endif()
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${folder}/${name}.js holds the literal's end mark )${delimiter}\"")
  endif()
  string(APPEND rows "PLIX_BUILTIN_SCRIPT(${kind}, \"${name}\", R\"${delimiter}(${text})${delimiter}\")\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${rows}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
