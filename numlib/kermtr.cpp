#include "numlib/kermtr.hpp"

#include <cstring>
#include <string>

#include "platform/errors.hpp"
#include "platform/io.hpp"

namespace bbn {
namespace {

constexpr int n_codes = 27;
// A count above this is unlimited and never decreases.
constexpr std::int32_t unlimited_above = 254;

// Condition codes of the library and, per code, how many more times the
// reporting routine prints its message (kntm) and returns normally (kntr).
// The F0xx and F406 conditions do not allow a return.
const char code[n_codes][7] = {
    "C204.1", "C204.2", "C204.3", "C205.1", "C205.2", "C305.1", "C308.1", "C312.1", "C313.1",
    "C336.1", "C337.1", "C341.1", "D103.1", "D106.1", "D209.1", "D509.1", "E100.1", "E104.1",
    "E105.1", "E208.1", "E208.2", "F010.1", "F011.1", "F012.1", "F406.1", "G100.1", "G100.2"};
const std::int32_t kntm_init[n_codes] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
const std::int32_t kntr_init[n_codes] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 255, 255, 255, 0,   0,   0,   0,   255, 255};
// Unit for the messages; 0 is the console, and nothing changes it.
constexpr std::int32_t logf = 0;

// Takes one use of a count: true if the count allows it.
bool take(std::int32_t& count) {
    const bool yes = count > 0;
    if (yes && count <= unlimited_above) count = count - 1;
    return yes;
}

static_assert(n_codes == kermtr_n_codes);

}  // namespace

ErrorMonitor::ErrorMonitor(io::Console& c) : console(&c) {
    for (int i = 0; i < n_codes; ++i) {
        kntm[i] = kntm_init[i];
        kntr[i] = kntr_init[i];
    }
}

void kermtr(ErrorMonitor& mon, const char* ercode, std::int32_t& lgfile, std::int32_t& mflag, std::int32_t& rflag) {
    io::Console& console = *mon.console;
    lgfile = logf;
    int i = 0;
    while (i < n_codes && std::strcmp(code[i], ercode) != 0) ++i;
    if (i == n_codes) {
        console.line(" QUELMAR LIBRARY ERROR. ");
        console.line(std::string(" ERROR CODE ") + ercode + " NOT RECOGNIZED BY KERMTR" +
                     " ERROR MONITOR. RUN ABORTED.");
        throw StopError("ABEND in KERSET");
    }
    rflag = take(mon.kntr[i]) ? 1 : 0;
    mflag = take(mon.kntm[i]) ? 1 : 0;
    // With logf = 0 both lines below go to the console; a positive unit
    // would be a file, which this program never connects.
    if (rflag == 0) {
        console.line("");
        console.line(std::string(" ***** RUN TERMINATED BY ORVA LIBRARY ERROR ") + "CONDITION " + code[i]);
    }
    if (mflag != 0 && rflag != 0) {
        console.line("");
        console.line(std::string(" ***** ORVA LIBRARY ERROR CONDITION ") + code[i]);
    }
}

}  // namespace bbn
