// The three-letter codes of the thermonuclear reactions by slot, as users
// name them (--rate-factor dpg=1.1) and as the rate tables are named.
#pragma once
#include <cstring>

#include "params/rate_slots.hpp"

namespace bbn {

// Slot r = 2..13: npg (n + p -> D + g), dpg, ddn, ddp, tdn, tag, hnp, hdp,
// hag, lpa, bnp, tpg; entries 0 and 1 are empty (slot 1 is the weak pair).
inline constexpr char rate_codes[rate_slot_end][4] = {"",    "",    "npg", "dpg", "ddn", "ddp", "tdn",
                                                     "tag", "hnp", "hdp", "hag", "lpa", "bnp", "tpg"};

// The slot of a code, or 0 for a text that is no code.
inline int slot_of_code(const char* code) {
    for (int r = rate_slot_first; r <= rate_slot_last; ++r)
        if (std::strcmp(rate_codes[r], code) == 0) return r;
    return 0;
}

}  // namespace bbn
