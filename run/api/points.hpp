// Point lists: a csv file of run parameters, one run per row, as a sampler
// or a grid job writes them.
//
// The header names some of the columns eta10, omega_b_h2, N_nu, tau_n_s,
// accuracy, rates, delta_N_eff and the twelve rate codes npg .. tpg (in any
// order, each at most once, not both baryon columns; N_nu only with the
// reference history of base, delta_N_eff only with the standard-model
// history); a column that is absent takes its value
// from the base parameters given to read_points. omega_b_h2 is the
// CMB-quoted value, as --omega-b-h2 takes it. Every number must be a finite
// decimal in the checked range of its column (a rate factor from 0.001 to
// 1000, the factor on that reaction's forward rate); accuracy is
// reference or high; rates names a built-in rate set (reference,
// primat-2023: a folder is given for the whole list, by the base). Empty lines are
// skipped; a line ending in CR LF is read as if it ended in LF; a UTF-8
// byte-order mark before the header is dropped; a line longer than
// line_length_max (run/api/text_fields.hpp) is refused.
#pragma once
#include <istream>
#include <string>
#include <vector>

#include "run/api/records.hpp"

namespace bbn {

// Reads every row of in into points (cleared first). Returns an empty text
// when the whole list is good, else one line naming the source (name),
// the row (counted from 1 with the header as row 1) and the column, and
// what was expected; points is then empty.
std::string read_points(std::istream& in, const std::string& name, const BbnParameters& base,
                        std::vector<BbnParameters>& points);

}  // namespace bbn
