// Rate sets from a folder of the user's, and a set written out as one.
//
// The folder holds one file per reaction it changes, named by the reaction
// code (dpg.txt, ...); the reactions without a file come from a base set.
// A file holds comment lines starting with '#' (and blank lines), then one
// row per temperature: "T9 rate" or "T9 rate f", fields separated by blanks
// or tabs, T9 in 10^9 K, rate N_A<sigma v> in cm^3 mol^-1 s^-1, f the
// 1-sigma factor of its log-normal uncertainty. Every row of a file has the
// same number of fields. The T9 column must rise strictly and reach from
// 0.001 or below to 10 or above; rates and factors must be finite, the
// rates above 0 and the factors at least 1. A file with the 60 temperatures
// of the built-in grid is on that grid and is looked up with it, exactly as
// a built-in table; any other grid gets the same interpolation on itself.
#pragma once
#include <istream>
#include <memory>
#include <string>

#include "network/rate_set.hpp"
#include "run/api/records.hpp"

namespace bbn {

// The built-in set of a name ("reference", "primat-2023"), or null; each
// call makes a new set, which the caller owns and may share.
std::shared_ptr<const RateSet> builtin_rates(const std::string& name);

// What a set is called in results, and whether every table has its 1-sigma
// factors (what a Monte Carlo without a sigma file draws from).
std::string rate_set_name(const RateSet& set);
bool rate_set_has_factors(const RateSet& set);

// Reads one reaction's table from in into c (replaced), source naming it in
// messages. Returns an empty text, or one line "bbn: SOURCE: line L, column
// C (NAME): ..." (or "bbn: SOURCE: line L: ..." for a row of the wrong
// length, "bbn: SOURCE: ..." for the table as a whole) for the first fault.
std::string read_rate_curve(std::istream& in, const std::string& source, RateCurve& c);

// Reads the folder dir over base into out, named by dir. Returns an empty
// text, or one line "bbn: FILE: line L, column C (NAME): ..." (or naming the
// file or folder alone) for the first fault found; out is then null. A file
// named like a code (three small letters and ".txt") that is no reaction
// code is refused (a misspelt name would otherwise be ignored); other files
// (a licence, notes) are left alone. A folder without any reaction file is
// refused.
std::string read_rate_folder(const std::string& dir, const std::shared_ptr<const RateSet>& base,
                             std::shared_ptr<const RateSet>& out);

// The set of a name: a built-in set ("reference", "primat-2023"), else a
// folder over base (null: the reference set). Same returns as read_rate_folder.
std::string rate_set_of(const std::string& name_or_dir, const std::shared_ptr<const RateSet>& base,
                        std::shared_ptr<const RateSet>& out);

// Writes every table of set into dir (which must exist) as CODE.txt, every
// number as the shortest decimal that reads back as the same double, so
// that reading the folder back gives the same tables bit for bit. Throws
// IoError when a file cannot be written.
void write_rate_folder(const RateSet& set, const std::string& dir);

}  // namespace bbn
