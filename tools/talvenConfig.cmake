# The CMake package of TALVEN: find_package(talven) gives
#   talven::talven  the C++ library (#include "run/api/talven.hpp")
#   talven::c       the C library (#include "talven.h"; Fortran: talven.f90)
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/talven-targets.cmake")
