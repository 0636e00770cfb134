// Library error monitor: the numerical routines hand the code of an error
// condition to kermtr, which decides from its per-code counts whether the
// routine prints its own message and whether it returns or stops the run.
#pragma once
#include <cstdint>

#include "platform/io.hpp"

namespace bbn {

inline constexpr int kermtr_n_codes = 27;

// The monitor's counts and the console its lines (and the reporting
// routines' messages) go to. One monitor serves the runs of a session: the
// counts carry over from run to run as they would within one process.
struct ErrorMonitor {
    // console: where the monitor and the reporting routines write (unit 0).
    explicit ErrorMonitor(io::Console& console);
    io::Console* console;                  // unit 0 of the messages, not owned
    std::int32_t kntm[kermtr_n_codes];     // per code: how many more times the routine prints its message
    std::int32_t kntr[kermtr_n_codes];     // per code: how many more times the routine returns normally
};

// Looks up ercode (six characters, compared byte for byte) in the monitor's
// table of 27 codes and returns: lgfile, the unit for the caller's message
// (0 = the monitor's console); mflag, 1 if the caller is to print its
// message; rflag, 1 if the caller is to return normally, 0 if it is to stop
// the run. Prints the monitor's own condition lines on the console. An
// unknown code prints the two "QUELMAR" lines and throws StopError
// "ABEND in KERSET". Counts above 254 are unlimited; counts 1..254 decrease
// at each report.
void kermtr(ErrorMonitor& mon, const char* ercode, std::int32_t& lgfile, std::int32_t& mflag, std::int32_t& rflag);

}  // namespace bbn
