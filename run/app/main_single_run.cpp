// One run at the built-in defaults (Omega_b h^2 = 0.02225 as quoted from the
// microwave background, N_nu = 3, tau_n = 879.5 s), logging the abundance
// evolution to mfrac00.dat and mfrac01.dat.
#include <string>

#include "params/params.hpp"
#include "platform/io.hpp"
#include "platform/fortran_format.hpp"
#include "run/app/run_sequence.hpp"

int main() {
    using namespace bbn;
    // A closed standard stream is opened on /dev/null first, so that the
    // results files cannot take its number (its writes still fail).
    io::guard_standard_streams();
    return program_main([](Session& s, ProgramFiles& files) {
        RunParams p{};
        start_programme(s.console(), p);
        p.g_control.write_mfrac = 1;
        const double e10 = eta_2_obh2() * 1e-10;

        // The CMB-quoted density is converted to the one of the run.
        const double s_cmb = p.g_cosmo.omega_b_h2;
        p.g_cosmo.omega_b_h2 = c_obh2() * s_cmb;
        const double eta10 = s_cmb / e10;

        std::string line;
        fmt::put_text(line, " eta10 = ");
        fmt::put_e(line, eta10, 12, 4);
        fmt::put_text(line, " Omega.h2 =");
        fmt::put_e(line, s_cmb, 11, 4);
        fmt::put_text(line, "(CMB)");
        fmt::put_e(line, p.g_cosmo.omega_b_h2, 11, 4);
        fmt::put_text(line, "(BBN)");
        s.console().line(line);
        s.console().line("");

        write_neutrino_line(s.console(), p);

        Abund y{};
        const double cpu = run_pipeline(s, p, y, files.network_output(p));
        save_heli(s, files, p, y, p.g_cosmo.omega_b_h2, p.g_param.tau_n, cpu);
        normal_end(s, files);
    });
}
