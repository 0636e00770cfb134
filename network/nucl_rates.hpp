// Reaction rates of the thirteen slots: the weak n <-> p rates and the twelve
// thermonuclear rates interpolated in tables of N_A<sigma v>, with reverse
// rates from detailed balance.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "network/rate_tables.hpp"
#include "numlib/divdif.hpp"
#include "numlib/kermtr.hpp"
#include "params/rate_slots.hpp"
#include "platform/array.hpp"
#include "platform/io.hpp"
#include "weak/pen_rad.hpp"

namespace bbn {

inline constexpr int n_slots = rate_slot_last;  // slot 1 the weak pair, 2..13 the thermonuclear rates

// Slots: 1 weak, 2 npg, 3 dpg, 4 ddn, 5 ddp, 6 tdn, 7 tag, 8 hnp, 9 hdp,
// 10 hag, 11 lpa, 12 bnp, 13 tpg.
struct Gnurate {
    Vec<double, n_slots> rate_fwd;      // forward rate: N_A<sigma v> (cm^3 mol^-1 s^-1); slot 1 p->n, s^-1
    Vec<double, n_slots> rate_rev;      // reverse rate; slot 1 n->p, s^-1
    Vec<double, n_slots> rate_fwd_eff;  // forward rate as the equations use it, s^-1
    Vec<double, n_slots> rate_rev_eff;  // reverse rate as the equations use it, s^-1
};

// Natural logarithms of the twelve rate tables, ln(cm^3 mol^-1 s^-1), entry
// i at t9_tab(i).
struct RateLogs {
    RateGrid slm_npg;
    RateGrid slm_dpg;
    RateGrid slm_ddn;
    RateGrid slm_ddp;
    RateGrid slm_tdn;
    RateGrid slm_tag;
    RateGrid slm_hnp;
    RateGrid slm_hdp;
    RateGrid slm_hag;
    RateGrid slm_lpa;
    RateGrid slm_bnp;
    RateGrid slm_tpg;
};

// Takes the logarithms of the built-in tables.
void take_rate_logs(RateLogs& logs);

// The logarithms of the reactions whose tables are on grids of their own
// (not the built-in one), for one run.
struct OwnGridLogs {
    int count = 0;               // reactions on their own grid
    int slot[12] = {};           // their slots
    const double* t9[12] = {};   // their grids, ascending (owned by the rate set, which outlives the run)
    int n[12] = {};              // their grid sizes
    std::vector<double> ln[12];  // ln N_A<sigma v> on each grid, ln(cm^3 mol^-1 s^-1)
};

// The three lines naming the source of each table, in their printing order;
// tags by slot (2..13), or null for the built-in tables' own.
void print_rate_sources(io::Console& console, const char (*tags)[6] = nullptr);

// Thermonuclear forward and reverse rates of slots 2..13 at t9 (<= 10), by
// interpolation of degree interp_order in the logarithms. The twelve
// tables share the grid, hence one bracket, which is kept from call to call
// (the bracket found does not depend on it), and one point set, whose
// divided differences are kept while it stays. Writes rate_fwd(2..13) and
// rate_rev(2..13) of gnurate.
class ThermonuclearRates {
public:
    // rate_factor (entries 2..13, or null for none) multiplies the forward
    // rates; the reverse rates are formed from the multiplied ones. own (or
    // null): reactions on grids of their own, whose values replace those of
    // logs, interpolated the same way on their grids.
    ThermonuclearRates(const RateLogs& logs, std::int32_t interp_order, ErrorMonitor& mon,
                       const double* rate_factor = nullptr, const OwnGridLogs* own = nullptr)
        : interp_order_(interp_order), mon_(mon), rate_factor_(rate_factor),
          own_(own != nullptr && own->count > 0 ? own : nullptr), own_groups_(own_groups_of(own_)),
          builtin_needed_(own_ == nullptr || own_->count < 12),
          tables_({logs.slm_dpg.data(), logs.slm_ddn.data(), logs.slm_ddp.data(), logs.slm_tdn.data(),
                   logs.slm_tag.data(), logs.slm_hnp.data(), logs.slm_hdp.data(), logs.slm_hag.data(),
                   logs.slm_lpa.data(), logs.slm_bnp.data(), logs.slm_npg.data(), logs.slm_tpg.data()},
                  t9_tab.data()),
          four_lanes_(__builtin_cpu_supports("avx2")) {}
    void main_sv(double t9, Gnurate& gnurate);

    // The exponentials in four lanes (a copy compiled for AVX2) or in two;
    // the same bits either way. For tests: the processor decides otherwise.
    void set_four_lanes(bool on) { four_lanes_ = on && __builtin_cpu_supports("avx2"); }

private:
    std::int32_t interp_order_;
    ErrorMonitor& mon_;
    const double* rate_factor_;
    // The tables on grids of their own, grouped by grid: one bracket and
    // one point set per group, as the built-in tables share theirs; a group
    // of one keeps a lookup of one table, a larger group one of twelve
    // (padded with its first table).
    struct OwnGroup {
        const double* t9;                  // the group's grid
        std::int32_t n;                    // its size
        int count;                         // tables in the group
        int slots[12];                     // their slots
        std::int32_t ix;                   // bracket kept from call to call
        std::unique_ptr<DivdifSet<1>> one;     // the lookup of a group of one
        std::unique_ptr<DivdifSet<12>> many;   // the lookup of a larger group
    };
    static std::vector<OwnGroup> own_groups_of(const OwnGridLogs* own);
    const OwnGridLogs* own_;     // null when every table is on the built-in grid
    std::vector<OwnGroup> own_groups_;
    bool builtin_needed_;        // some table is on the built-in grid
    std::int32_t ix_last_ = 0;
    DivdifSet<12> tables_;  // slots 3..12, 2, 13
    bool four_lanes_;       // the AVX2 copy of the exponentials runs
};

// Fills all of gnurate at t9 (10^9 K) and baryon density rho_b (g cm^-3):
// the weak slot from the two weak rates, the others from main_sv.
void nucl_rates(double t9, double rho_b, const WeakRates& weak, ThermonuclearRates& thermonuclear, Gnurate& gnurate);

}  // namespace bbn
