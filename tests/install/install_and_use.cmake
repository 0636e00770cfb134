# Installs the build tree BUILD_DIR into a fresh prefix, builds the outside
# project tests/install/consumer against it with find_package(talven), and
# checks that both its programs give the Yp of `bbn --format csv` at the
# defaults: the C++ one as the same shortest decimal, the C one as the same
# double. Run with cmake -P.
string(RANDOM LENGTH 10 tag)
set(work "${BUILD_DIR}/install-test-${tag}")
file(REMOVE_RECURSE "${work}")

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(step_out "${out}" PARENT_SCOPE)
endfunction()

run_step("cmake --install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${work}/prefix")
foreach(f lib/cmake/talven/talvenConfig.cmake lib/cmake/talven/talvenConfigVersion.cmake
          include/talven/run/api/talven.hpp include/talven.h)
  if(NOT EXISTS "${work}/prefix/${f}")
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()
run_step("configuring the outside project" ${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/consumer"
         -B "${work}/build" -DCMAKE_PREFIX_PATH=${work}/prefix -DCMAKE_CXX_COMPILER=${CXX}
         -DCMAKE_C_COMPILER=${CC} -DCMAKE_BUILD_TYPE=Release)
run_step("building the outside project" ${CMAKE_COMMAND} --build "${work}/build")
run_step("bbn" ${BBN} --format csv)
string(REGEX MATCH "\n1,[^\n]*" row "${step_out}")
string(REPLACE "," ";" fields "${row}")
list(GET fields 6 yp)  # run,eta10,omega_b_h2,omega_b_h2_run,N_nu,tau_n_s,Yp
run_step("the C++ program" "${work}/build/uses_cxx")
string(STRIP "${step_out}" cxx_out)
string(REPLACE "\n" ";" cxx_lines "${cxx_out}")
list(GET cxx_lines 0 yp_cxx)
list(GET cxx_lines 1 hex_cxx)
run_step("the C program" "${work}/build/uses_c")
string(STRIP "${step_out}" hex_c)
file(REMOVE_RECURSE "${work}")
if(NOT yp_cxx STREQUAL yp)
  message(FATAL_ERROR "C++: Yp ${yp_cxx}, bbn: ${yp}")
endif()
if(NOT hex_c STREQUAL hex_cxx)
  message(FATAL_ERROR "C: Yp ${hex_c}, C++: ${hex_cxx}")
endif()
message(STATUS "Yp ${yp} from bbn, the C++ and the C program")
