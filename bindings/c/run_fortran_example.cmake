# Runs bbn for the default point in csv and hands its results row to the
# Fortran example, which compares its own run with it bit for bit.
# cmake -DBBN=bbn -DEXAMPLE=talven_fortran_example -P run_fortran_example.cmake
execute_process(COMMAND ${BBN} --format csv --threads 1 OUTPUT_VARIABLE csv ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${BBN} --format csv failed (${rc})")
endif()
string(REPLACE "\n" ";" rows "${csv}")
list(GET rows 1 row)
execute_process(COMMAND ${EXAMPLE} "${row}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXAMPLE} failed (${rc}) for the row ${row}")
endif()
