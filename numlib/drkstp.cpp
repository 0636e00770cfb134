/*
 * Asks kermtr how to treat a bad n, then prints before any throw, so a stopped run still shows the
 * value.
 */
#include "numlib/drkstp.hpp"

#include <string>

#include "numlib/kermtr.hpp"
#include "platform/fortran_format.hpp"
#include "platform/errors.hpp"
#include "platform/io.hpp"

namespace bbn {

void drkstp_bad_n(ErrorMonitor& mon, std::int32_t n) {
    std::int32_t lgfile = 0;
    std::int32_t mflag = 0;
    std::int32_t rflag = 0;
    kermtr(mon, "D209.1", lgfile, mflag, rflag);
    if (mflag != 0) {
        // lgfile is always 0 (the monitor's console) in this program.
        std::string line;
        fmt::put_x(line, 7);
        fmt::put_text(line, "SUBROUTINE DRKSTP ... N =");
        // Six columns reach down to -99999; a lower n prints as six stars.
        fmt::put_i(line, n, 6);
        fmt::put_text(line, " IS LESS THAN 1.");
        mon.console->line(line);
    }
    // The initial count of 255 never decreases, so rflag is 1 and drkstp returns without advancing
    // x or y.
    if (rflag == 0) throw StopError("ABEND in DRKSTP");
}

}  // namespace bbn
