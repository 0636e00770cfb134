#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "params/params.hpp"
#include "platform/io.hpp"
#include "run/api/bbn_api.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"

namespace {

using namespace bbn;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A record with every field set to a value no default has.
RunParams garbage() {
    RunParams p;
    p.g_cosmo = {-1.0, -2.0, -3.0, -4.0};
    p.g_neutrinos.n_nu = -5.0;
    p.g_param.tau_n = -6.0;
    p.g_temp = {-7.0, -8.0};
    p.g_control = {-9, -10, -11};
    return p;
}

void expect_defaults(const RunParams& p) {
    EXPECT_EQ(p.g_cosmo.omega_b_h2, 0.02225);
    EXPECT_EQ(p.g_cosmo.omega_m, 0.3156);
    EXPECT_EQ(p.g_cosmo.hubble_h, 0.6794);
    EXPECT_EQ(p.g_cosmo.omega_c, 0.3156 - 0.02225 / (0.6794 * 0.6794));
    EXPECT_EQ(p.g_neutrinos.n_nu, 3.0);
    EXPECT_EQ(p.g_param.tau_n, 879.5);
    EXPECT_EQ(p.g_temp.temp_init, 1e11);
    EXPECT_EQ(p.g_temp.temp_final, 4e7);
    EXPECT_EQ(p.g_control.interp_order, 2);
    EXPECT_EQ(p.g_control.write_mfrac, 0);
    EXPECT_EQ(p.g_control.write_heli, 0);
}

TEST(Params, DefaultsAfterInitialisation) {
    RunParams p = garbage();
    initialize_bbn(p);  // every field is set, whatever the record held
    expect_defaults(p);
}

TEST(Params, DefaultRunParamsEqualsInitialisation) {
    const RunParams d = default_run_params();
    expect_defaults(d);
    RunParams p = garbage();
    initialize_bbn(p);
    EXPECT_TRUE(same_bits(d.g_cosmo.omega_c, p.g_cosmo.omega_c));
    EXPECT_TRUE(same_bits(d.g_cosmo.omega_b_h2, p.g_cosmo.omega_b_h2));
    EXPECT_TRUE(same_bits(d.g_cosmo.omega_m, p.g_cosmo.omega_m));
    EXPECT_TRUE(same_bits(d.g_cosmo.hubble_h, p.g_cosmo.hubble_h));
}

// The dark matter is fixed when the records are initialised, from the
// default baryon density: the library's driver, which then sets the run's
// own baryon density, keeps it, and the cosmic history reads it as it is
// rather than Omega_m less the run's baryons (whose history differs).
TEST(Params, DarkMatterStaysAtItsInitialValue) {
    const double initial = 0.3156 - 0.02225 / (0.6794 * 0.6794);
    BbnParameters par = default_parameters();
    par.baryon_quote = BaryonQuote::eta10;
    par.baryon = 15.0;
    double eta10 = 0.0;
    const RunParams p = run_params_of(par, eta10);
    ASSERT_GT(p.g_cosmo.omega_b_h2, 0.05);
    EXPECT_EQ(p.g_cosmo.omega_c, initial);

    RunParams own = p;
    own.g_cosmo.omega_c = own.g_cosmo.omega_m - own.g_cosmo.omega_b_h2 / (own.g_cosmo.hubble_h * own.g_cosmo.hubble_h);
    auto plasma = std::make_unique<Cwredtab>();
    auto work = std::make_unique<Cbbnwk>();
    set_thermo(p.g_neutrinos, *plasma, *work);
    io::NullConsole quiet;
    ErrorMonitor mon(quiet);
    auto kept = std::make_unique<Gprotd>();
    auto made = std::make_unique<Gprotd>();
    cosmic_history(p, *plasma, *kept, mon);
    cosmic_history(own, *plasma, *made, mon);
    EXPECT_NE(std::memcmp(&kept->hist_time, &made->hist_time, sizeof kept->hist_time), 0)
        << "the history does not follow the dark matter of the records";
}

// The records belong to their caller: initialising or changing one leaves
// another alone.
TEST(Params, RecordsAreIndependent) {
    RunParams a = default_run_params();
    RunParams b = garbage();
    a.g_cosmo.omega_b_h2 = 0.03;
    a.g_neutrinos.n_nu = 4.0;
    a.g_control.write_heli = 1;
    initialize_bbn(b);
    expect_defaults(b);
    EXPECT_EQ(a.g_cosmo.omega_b_h2, 0.03);
    EXPECT_EQ(a.g_neutrinos.n_nu, 4.0);
    EXPECT_EQ(a.g_control.write_heli, 1);
    expect_defaults(default_run_params());
}

TEST(Params, EtaConversion) {
    // 410.72677728839324 photons per cm^3 times the mean baryon mass for a
    // helium fraction of 0.27, over the critical density / h^2.
    const double bmass0 = 1.660538921e-24 * (4.00260325413 * 0.27 / 4.0 + (1.0 - 0.27) * 1.00782503223);
    EXPECT_EQ(eta_2_obh2(), 410.72677728839324 / 1.8784710832006987e-29 * bmass0);
    EXPECT_NEAR(eta_2_obh2() * 1e-10, 3.652e-3, 1e-5);  // Omega_b h^2 per unit eta10
}

TEST(Params, CmbConversionUsesTheSinglePrecisionHeliumFraction) {
    const double xhe4 = 0.24591000378131866;
    ASSERT_EQ(static_cast<double>(0.24591f), xhe4);
    EXPECT_EQ(c_obh2(), 1.0 / (4.00260325413 * xhe4 / 4.0 + (1.0 - xhe4) * 1.00782503223));
    const double with_double = 1.0 / (4.00260325413 * 0.24591 / 4.0 + (1.0 - 0.24591) * 1.00782503223);
    EXPECT_NE(c_obh2(), with_double);
    EXPECT_LT(c_obh2(), 1.0);
}

}  // namespace
