# Fails unless every function that LIBRARY exports is one of talven.h's
# (talven_*): the library's C++ symbols must not clash with a caller's.
# cmake -DNM=nm -DLIBRARY=libtalven.so -P check_symbols.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(exported 0)
foreach(line ${lines})
  # "<address> <type> <name>"; T: a function in the text section.
  if(line MATCHES "^[0-9a-f]+ ([A-Za-z]) (.+)$")
    set(type ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    # u: a unique global, which the C++ runtime's inline functions use for
    # their constant tables (std::__detail); the loader merges them with the
    # caller's copies, so they clash with nothing.
    if(type STREQUAL "u" AND name MATCHES "^_ZZ?NSt")
      continue()
    endif()
    if(type STREQUAL "T" OR type STREQUAL "W" OR type STREQUAL "D" OR type STREQUAL "B" OR type STREQUAL "V" OR type STREQUAL "u")
      if(NOT name MATCHES "^talven_")
        message(FATAL_ERROR "${LIBRARY} exports ${name} (${type})")
      endif()
      math(EXPR exported "${exported} + 1")
    endif()
  endif()
endforeach()
if(exported LESS 12)
  message(FATAL_ERROR "${LIBRARY} exports only ${exported} talven_* symbols")
endif()
message(STATUS "${exported} symbols exported, all talven_*")
