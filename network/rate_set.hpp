// Rate sets: what the thermonuclear rate lookup reads. A set holds, for each
// of the twelve reactions, a table of N_A<sigma v> against T9 and optionally
// the 1-sigma factor f(T9) of a log-normal uncertainty (the rate lies within
// [rate / f, rate * f] at 68 %).
//
// The lookup interpolates ln rate in T9 by divided differences of the run's
// degree, on the table's own grid: a table on the network's built-in grid
// goes with the others through one shared bracket and point set, exactly as
// the built-in tables do; a table on a grid of its own gets the same
// interpolation on its grid. A set is immutable once made and is shared by
// the runs that use it (std::shared_ptr<const RateSet>); the caller owns it.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "network/nucl_rates.hpp"
#include "network/rate_tables.hpp"

namespace bbn {

// One reaction's table.
struct RateCurve {
    std::vector<double> t9;         // temperatures, 10^9 K, strictly ascending, covering 0.001 .. 10
    std::vector<double> rate;       // N_A<sigma v>, cm^3 mol^-1 s^-1, finite and above 0
    std::vector<double> factor;     // 1-sigma factor f >= 1 at each t9, or empty (no uncertainty)
    std::vector<double> ln_rate;    // cr::log(rate)
    std::vector<double> ln_factor;  // cr::log(factor), or empty
    bool builtin_grid = false;      // t9 is t9_tab, bit for bit (the shared-bracket lookup)
    char source[6] = "     ";       // five-character tag of the rate-source lines
    std::string note;               // where the rate comes from (evaluation, file), one line
};

class RateSet {
public:
    // name: how the set is named in results ("reference", "primat-2023", a
    // folder). curves by slot order npg .. tpg (slot 2 + index). Takes the
    // logarithms; the checks of the values are the reader's.
    RateSet(std::string name, std::array<RateCurve, 12> curves);

    const std::string& name() const { return name_; }
    // The table of slot r = 2..13.
    const RateCurve& curve(int slot) const { return curves_[slot - 2]; }
    // Every table has its factors (the Monte Carlo can draw from the set).
    bool has_factors() const;
    // The codes of the reactions without factors, separated by blanks.
    std::string codes_without_factors() const;
    // Every table is the built-in one, bit for bit (the reference set).
    bool is_reference() const { return reference_; }

private:
    friend std::shared_ptr<const RateSet> reference_rate_set();
    std::string name_;
    std::array<RateCurve, 12> curves_;
    bool reference_ = false;
};

// The built-in tables (no factors), under the name "reference".
std::shared_ptr<const RateSet> reference_rate_set();
// The PRIMAT compilation v0.2.2 (2023) with its factors, "primat-2023".
std::shared_ptr<const RateSet> primat_2023_rate_set();
// The set of a built-in name ("reference", "primat-2023"), or null.
std::shared_ptr<const RateSet> builtin_rate_set(const std::string& name);
// The built-in names, separated by "|" ("reference|primat-2023").
const char* builtin_rate_set_names();

// A table of the curve with the same interpolation as the built-in grid's:
// true when t9 has n_grid values, each the same single-precision number as
// the built-in grid's (the built-in grid is those decimals in single
// precision), so that a table written with the grid's decimals is the
// built-in grid.
bool is_builtin_grid(const std::vector<double>& t9);

// The source tags of the set's tables by slot (2..13), for the rate-source lines.
void source_tags(const RateSet& set, char tags[rate_slot_end][6]);

// The logarithms one run reads: every table on the built-in grid into grid
// (by slot; a reaction on its own grid leaves the reference logarithms
// there), the others into own. shift (by slot, or null) moves ln rate by
// shift[r] * ln f_r, i.e. the rate curve rate_r * f_r^shift[r]; a shift of 0
// leaves the bits. Source tags into tags (by slot).
void form_rate_logs(const RateSet& set, const double* shift, RateLogs& grid, OwnGridLogs& own, char tags[rate_slot_end][6]);

}  // namespace bbn
