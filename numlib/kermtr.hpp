// Library error monitor: the numerical routines hand the code of an error
// condition to kermtr, which decides from its per-code counts whether the
// routine prints its own message and whether it returns or stops the run.
#pragma once
#include <cstdint>

namespace bbn {

// Looks up ercode (six characters, compared byte for byte) in the monitor's
// table of 27 codes and returns: lgfile, the unit for the caller's message
// (0 = standard output); mflag, 1 if the caller is to print its message;
// rflag, 1 if the caller is to return normally, 0 if it is to stop the run.
// Prints the monitor's own condition lines on standard output. An unknown
// code prints the two "QUELMAR" lines and stops with "ABEND in KERSET".
// Counts above 254 are unlimited; counts 1..254 decrease at each report.
void kermtr(const char* ercode, std::int32_t& lgfile, std::int32_t& mflag, std::int32_t& rflag);

}  // namespace bbn
