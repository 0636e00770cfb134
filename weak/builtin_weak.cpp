#include "weak/builtin_weak.hpp"

#include <cstdint>
#include <cstring>

namespace bbn {

namespace {

// The key and the integrals of one history.
struct WeakRecord {
    double temp_init;          // GTemp::temp_init of the history they were made from, K
    double temp_final;         // GTemp::temp_final of that history, K
    std::int32_t history;      // GOptions::history of that history
    bool history_qed;          // GOptions::history_qed of that history
    bool history_transfer;     // GOptions::history_transfer of that history
    double temp[n_rows];       // key: hist_temp, K
    double temp_nu[n_rows];    // key: hist_temp_nu, K
    double j0;                 // WeakIntegrals::j0
    double j1;                 // WeakIntegrals::j1
    double rows[4][n_pen_rows];  // n0, p0, n1, p1 at the history rows, MeV^5
};

#ifdef BBN_BUILTIN_TABLES
// Generated at build time (weak_records, n_weak_records).
#include <builtin_weak.inc>  // in the build tree
#else
// A build without the generated tables (the generator itself, the fuzz
// targets) computes every set.
constexpr const WeakRecord* weak_records = nullptr;
constexpr int n_weak_records = 0;
#endif

}  // namespace

bool builtin_weak_integrals(const Gprotd& gprotd, WeakIntegrals& out) {
    for (int k = 0; k < n_weak_records; ++k) {
        const WeakRecord& r = weak_records[k];
        if (std::memcmp(r.temp, gprotd.hist_temp.data(), sizeof r.temp) != 0 ||
            std::memcmp(r.temp_nu, gprotd.hist_temp_nu.data(), sizeof r.temp_nu) != 0)
            continue;
        out.j0 = r.j0;
        out.j1 = r.j1;
        Vec<double, n_pen_rows>* cols[4] = {&out.n0, &out.p0, &out.n1, &out.p1};
        for (int c = 0; c < 4; ++c) std::memcpy(cols[c]->data(), r.rows[c], sizeof r.rows[c]);
        return true;
    }
    return false;
}

int builtin_weak_count() { return n_weak_records; }

bool builtin_weak_history(const RunParams& p) {
    for (int k = 0; k < n_weak_records; ++k) {
        const WeakRecord& r = weak_records[k];
        if (std::memcmp(&r.temp_init, &p.g_temp.temp_init, sizeof r.temp_init) == 0 &&
            std::memcmp(&r.temp_final, &p.g_temp.temp_final, sizeof r.temp_final) == 0 &&
            r.history == p.g_options.history && r.history_qed == p.g_options.history_qed &&
            r.history_transfer == p.g_options.history_transfer)
            return true;
    }
    return false;
}

}  // namespace bbn
