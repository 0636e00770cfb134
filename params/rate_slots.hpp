// The reaction slots of the network, by which every per-reaction array is
// indexed: slot 1 the weak n <-> p pair, slots 2..13 the thermonuclear rates
// (npg .. tpg, network/rate_codes.hpp). An array by slot has rate_slot_end
// entries and leaves entry 0 unused (and entry 1 where only the
// thermonuclear rates count), so that r is the slot number everywhere.
#pragma once

namespace bbn {

inline constexpr int rate_slot_first = 2;                // the first thermonuclear slot (npg)
inline constexpr int rate_slot_last = 13;                // the last thermonuclear slot (tpg), the count of slots
inline constexpr int rate_slot_end = rate_slot_last + 1;  // entries of an array by slot (0 unused)

}  // namespace bbn
