// What each part of the standard-model thermal history changes: the
// abundances at Omega_b h^2 = 0.0224 (CMB-quoted), tau_n = 878.4 s and
// accuracy high for the reference history, the standard-model history with
// the QED terms only (neutrinos decoupled at 10 MeV), with the
// neutrino-plasma energy transfer only, and with both, the last also with
// the rates of the PRIMAT 2023 compilation (docs/thermal-history.md).
//
//   thermal_history_study
#include <cstdio>

#include "platform/errors.hpp"
#include "network/rate_set.hpp"
#include "platform/io.hpp"
#include "run/api/bbn_api.hpp"
#include "run/pipeline/ratios.hpp"

namespace {

using namespace bbn;

struct Row {
    const char* name;  // the history
    bool standard;     // the standard-model history
    bool qed;          // its QED terms
    bool transfer;     // its energy transfer
    const char* rates; // the rate set
};

}  // namespace

int main() {
    const Row rows[] = {
        {"reference", false, false, false, "reference"},
        {"QED only", true, true, false, "reference"},
        {"decoupling only", true, false, true, "reference"},
        {"both (standard-model)", true, true, true, "reference"},
        {"both, primat-2023", true, true, true, "primat-2023"},
    };
    std::printf("%-22s %8s %9s %9s %11s %11s %11s\n", "history", "N_eff", "T/T_nue", "Yp", "D/H", "3He/H", "7Li/H");
    for (const Row& r : rows) {
        BbnParameters par = default_parameters();
        par.baryon = 0.0224;
        par.tau_n = 878.4;
        par.accuracy = Accuracy::high;
        double eta10 = 0.0;
        RunParams p = run_params_of(par, eta10);
        if (r.standard) {
            p.g_options.history = history_standard_model;
            p.g_options.history_qed = r.qed;
            p.g_options.history_transfer = r.transfer;
        }
        io::NullConsole quiet;
        Session s(quiet);
        Abund y{};
        try {
            const std::shared_ptr<const RateSet> set = builtin_rate_set(r.rates);
            run_pipeline(s, p, y, NetworkOutput{nullptr, nullptr, nullptr}, integration_of(par.accuracy),
                         set != nullptr && !set->is_reference() ? set : nullptr);
        } catch (const StopError& e) {
            std::fprintf(stderr, "thermal_history_study: %s: STOP %s\n", r.name, e.text().c_str());
            return 1;
        }
        const Ratios q = ratios_of(y);
        const double n_eff = s.workspace().thermal ? s.workspace().thermal->n_eff : 3.0;
        // Instantaneous decoupling of massless pairs: (11/4)^(1/3).
        const double t_te = s.workspace().thermal ? s.workspace().thermal->t_over_te : 1.4010192;
        std::printf("%-22s %8.5f %9.5f %9.6f %11.5e %11.5e %11.5e\n", r.name, n_eff, t_te, q.yp, q.d_h, q.he3_h,
                    q.li7_h);
    }
    return 0;
}
