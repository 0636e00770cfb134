#include "thermo/builtin_plasma.hpp"

#include <cstring>

namespace bbn {

namespace {

// One table as set_thermo leaves it.
struct PlasmaRecord {
    double n_nu;                    // key: number of neutrino species
    double tab[5][n_thermo_rows];   // tab_temp, tab_lnz, tab_ew, tab_sw, tab_sig
    double z_e;                     // cbbnwk.z_e of the last row
};

#ifdef BBN_BUILTIN_TABLES
// Generated at build time (plasma_records, n_plasma_records).
#include <builtin_plasma.inc>  // in the build tree
#else
// A build without the generated tables (the generator itself, the fuzz
// targets) computes every table.
constexpr const PlasmaRecord* plasma_records = nullptr;
constexpr int n_plasma_records = 0;
#endif

}  // namespace

bool builtin_plasma(double n_nu, Cwredtab& cwredtab, Cbbnwk& cbbnwk) {
    for (int k = 0; k < n_plasma_records; ++k) {
        const PlasmaRecord& r = plasma_records[k];
        if (std::memcmp(&r.n_nu, &n_nu, sizeof n_nu) != 0) continue;
        Vec<double, n_thermo_rows>* cols[5] = {&cwredtab.tab_temp, &cwredtab.tab_lnz, &cwredtab.tab_ew,
                                               &cwredtab.tab_sw, &cwredtab.tab_sig};
        for (int c = 0; c < 5; ++c) std::memcpy(cols[c]->data(), r.tab[c], sizeof r.tab[c]);
        cwredtab.tab_lnz_hot = cwredtab.tab_lnz(n_thermo_rows);
        cwredtab.tab_lnz_cool = cwredtab.tab_lnz(1);
        cbbnwk.z_e = r.z_e;
        return true;
    }
    return false;
}

int builtin_plasma_count() { return n_plasma_records; }

}  // namespace bbn
