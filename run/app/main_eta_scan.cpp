// Ten runs for eta10 = 1, 2, ..., 10, one results line each on standard
// output and in bbn_heli.dat. The runs follow each other in one session:
// each starts the integrator from the state the previous one left.
#include "params/params.hpp"
#include "platform/io.hpp"
#include "run/app/run_sequence.hpp"

int main() {
    using namespace bbn;
    // A closed standard stream is opened on /dev/null first, so that the
    // results files cannot take its number (its writes still fail).
    io::guard_standard_streams();
    return program_main([](Session& s, ProgramFiles& files) {
        RunParams p{};
        start_programme(s.console(), p);
        p.g_control.write_heli = 1;
        const double e10 = eta_2_obh2() * 1e-10;

        write_neutrino_line(s.console(), p);

        Abund y{};
        for (int i = 1; i <= 10; ++i) {
            const double eta10 = 1.0 + static_cast<double>(i - 1) * 1.0;
            p.g_cosmo.omega_b_h2 = eta10 * e10;
            run_pipeline(s, p, y, files.network_output(p));
            save_heli(s, files, p, y, eta10, p.g_cosmo.omega_b_h2, p.g_param.tau_n);
        }
        normal_end(s, files);
    });
}
