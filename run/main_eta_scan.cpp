// Ten runs for eta10 = 1, 2, ..., 10, one results line each on standard
// output and in bbn_heli.dat.
#include "params/params.hpp"
#include "run/run_sequence.hpp"

int main() {
    using namespace bbn;
    start_programme();
    g_control.write_heli = 1;
    const double e10 = eta_2_obh2() * 1e-10;

    write_neutrino_line();

    Abund y{};
    for (int i = 1; i <= 10; ++i) {
        const double eta10 = 1.0 + static_cast<double>(i - 1) * 1.0;
        g_cosmo.omega_b_h2 = eta10 * e10;
        do_run(y);
        save_heli(y, eta10, g_cosmo.omega_b_h2, g_param.tau_n);
    }
    normal_end();
    return 0;
}
