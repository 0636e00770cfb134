/*
 * Builds the rate sets and turns a chosen set into the logarithm tables of a run. The factories
 * fill twelve curves with rates, tags and, where there are any, factors; the constructor then
 * derives the logarithms and settles which curves lie on the built-in grid. form_rate_logs later
 * copies or shifts those logarithms, sending each curve to the shared tables or to the own-grid
 * ones. Twelve-entry arrays hold slot r at index r - 2.
 */
#include "network/rate_set.hpp"

#include <cstring>
#include <utility>

#include "crmath/crmath.hpp"
#include "network/rate_codes.hpp"
#include "network/rate_set_data.hpp"

namespace bbn {

namespace {

// The built-in table and source tag of slot r.
const RateGrid& builtin_table(int slot) {
    static_assert(n_slots == rate_slot_last);
    // The order must follow rate_codes: slot 2 (npg) is index 0 and slot 13 (tpg) index 11. The
    // index is not checked, so callers keep to 2..13.
    const RateGrid* const tables[12] = {&svm_npg_tab, &svm_dpg_tab, &svm_ddn_tab, &svm_ddp_tab,
                                        &svm_tdn_tab, &svm_tag_tab, &svm_hnp_tab, &svm_hdp_tab,
                                        &svm_hag_tab, &svm_lpa_tab, &svm_bnp_tab, &svm_tpg_tab};
    return *tables[slot - 2];
}

const char* builtin_tag(int slot) {
    const char* const tags[12] = {ch_npg, ch_dpg, ch_ddn, ch_ddp, ch_tdn, ch_tag,
                                  ch_hnp, ch_hdp, ch_hag, ch_lpa, ch_bnp, ch_tpg};
    return tags[slot - 2];
}

// The logarithm table of slot r in a RateLogs.
RateGrid& logs_of_slot(RateLogs& logs, int slot) {
    // Rebuilt on each call because the pointers lead into the caller's logs; the returned
    // reference lives only as long as that object.
    RateGrid* const grids[12] = {&logs.slm_npg, &logs.slm_dpg, &logs.slm_ddn, &logs.slm_ddp,
                                 &logs.slm_tdn, &logs.slm_tag, &logs.slm_hnp, &logs.slm_hdp,
                                 &logs.slm_hag, &logs.slm_lpa, &logs.slm_bnp, &logs.slm_tpg};
    return *grids[slot - 2];
}

std::vector<double> grid_values() {
    std::vector<double> t9(n_grid);
    for (int i = 1; i <= n_grid; ++i) t9[i - 1] = t9_tab(i);
    return t9;
}

}  // namespace

RateSet::RateSet(std::string name, std::array<RateCurve, 12> curves)
    : name_(std::move(name)), curves_(std::move(curves)) {
    for (RateCurve& c : curves_) {
        c.ln_rate.resize(c.rate.size());
        // Needs a rate above 0, since a zero would put minus infinity into the table.
        for (std::size_t i = 0; i < c.rate.size(); ++i) c.ln_rate[i] = cr::log(c.rate[i]);
        c.ln_factor.resize(c.factor.size());
        // An empty factor table gives an empty ln_factor, which form_rate_logs reads as "no shift
        // possible".
        for (std::size_t i = 0; i < c.factor.size(); ++i) c.ln_factor[i] = cr::log(c.factor[i]);
        // A grid that is the built-in one takes its doubles, so that the
        // shared bracket of the lookup holds for it.
        c.builtin_grid = is_builtin_grid(c.t9);
        if (c.builtin_grid) c.t9 = grid_values();
    }
}

bool RateSet::has_factors() const {
    for (const RateCurve& c : curves_)
        if (c.factor.empty()) return false;
    return true;
}

// Empty exactly when has_factors() is true.
std::string RateSet::codes_without_factors() const {
    std::string codes;
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
        if (!curve(r).factor.empty()) continue;
        if (!codes.empty()) codes += ' ';
        codes += rate_codes[r];
    }
    return codes;
}

bool is_builtin_grid(const std::vector<double>& t9) {
    // Tested first, because the loop below indexes n_grid entries.
    if (t9.size() != static_cast<std::size_t>(n_grid)) return false;
    // Compared in single precision: 0.001 read as a double differs from 0.001f widened to double,
    // yet both narrow to the same float. A NaN matches nothing and gives false.
    for (int i = 1; i <= n_grid; ++i)
        if (static_cast<float>(t9[i - 1]) != static_cast<float>(t9_tab(i))) return false;
    return true;
}

std::shared_ptr<const RateSet> reference_rate_set() {
    std::array<RateCurve, 12> curves;
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
        RateCurve& c = curves[r - 2];
        c.t9 = grid_values();
        const RateGrid& tab = builtin_table(r);
        c.rate.assign(tab.data(), tab.data() + n_grid);
        // Six bytes are the five characters of the tag and its terminator.
        std::memcpy(c.source, builtin_tag(r), 6);
        c.note = "the built-in table";
    }
    auto set = std::make_shared<RateSet>("reference", std::move(curves));
    // Set through friendship while the pointer is still non-const; a set made in any other way
    // keeps the flag false, even with equal tables.
    set->reference_ = true;
    return set;
}

std::shared_ptr<const RateSet> primat_2023_rate_set() {
    std::array<RateCurve, 12> curves;
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
        RateCurve& c = curves[r - 2];
        c.t9 = grid_values();
        c.rate.assign(primat_2023_rate[r - 2], primat_2023_rate[r - 2] + n_grid);
        c.factor.assign(primat_2023_factor[r - 2], primat_2023_factor[r - 2] + n_grid);
        std::memcpy(c.source, "PR-23", 6);
        c.note = primat_2023_reference[r - 2];
    }
    return std::make_shared<RateSet>("primat-2023", std::move(curves));
}

// Each call builds a new set, so two results for one name are different objects.
std::shared_ptr<const RateSet> builtin_rate_set(const std::string& name) {
    if (name == "reference") return reference_rate_set();
    if (name == "primat-2023") return primat_2023_rate_set();
    return nullptr;
}

// Kept in step by hand with the names compared in builtin_rate_set.
const char* builtin_rate_set_names() { return "reference|primat-2023"; }

void source_tags(const RateSet& set, char tags[rate_slot_end][6]) {
    // Makes slots 0 and 1, which the loop skips, empty strings. The size is spelled out because
    // tags is a pointer here.
    std::memset(tags, 0, rate_slot_end * 6);
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) std::memcpy(tags[r], set.curve(r).source, 6);
}

void form_rate_logs(const RateSet& set, const double* shift, RateLogs& grid, OwnGridLogs& own, char tags[rate_slot_end][6]) {
    // Restarts the list, so that own can be used again for another run.
    own.count = 0;
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
        const RateCurve& c = set.curve(r);
        std::memcpy(tags[r], c.source, 6);
        // A shift of 0 (or a table without factors) leaves ln rate as it is.
        const bool shifted = shift != nullptr && shift[r] != 0.0 && !c.ln_factor.empty();
        if (c.builtin_grid) {
            RateGrid& g = logs_of_slot(grid, r);
            // With a shift of 2 and f = 1.1, ln rate grows by 2 ln 1.1 and the rate by a factor
            // 1.21.
            for (int i = 1; i <= n_grid; ++i)
                g(i) = shifted ? c.ln_rate[i - 1] + shift[r] * c.ln_factor[i - 1] : c.ln_rate[i - 1];
            continue;
        }
        // The shared lookup still reads this slot: the reference logarithms
        // keep it finite; the own-grid value replaces it.
        RateGrid& g = logs_of_slot(grid, r);
        const RateGrid& tab = builtin_table(r);
        for (int i = 1; i <= n_grid; ++i) g(i) = cr::log(tab(i));
        const int k = own.count;
        own.count = k + 1;
        own.slot[k] = r;
        // Borrowed, not copied: the set must outlive own. The logarithms below are copied because
        // the shift can differ between runs.
        own.t9[k] = c.t9.data();
        own.n[k] = static_cast<int>(c.t9.size());
        own.ln[k].resize(c.ln_rate.size());
        for (std::size_t i = 0; i < c.ln_rate.size(); ++i)
            own.ln[k][i] = shifted ? c.ln_rate[i] + shift[r] * c.ln_factor[i] : c.ln_rate[i];
    }
}

}  // namespace bbn
