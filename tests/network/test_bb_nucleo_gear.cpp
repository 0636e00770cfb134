// The network run on the whole pipeline at the default parameters. Each case
// runs in a fresh child process (the driver connects its files on the first
// call of a process only) inside its own scratch folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gear/gearstep.hpp"
#include "network/background.hpp"
#include "network/bb_nucleo_gear.hpp"
#include "network/nucl_rates.hpp"
#include "network/nuclides.hpp"
#include "params/params.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"
#include "weak/pen_rad.hpp"

namespace {

using namespace bbn;

void enter_scratch_folder(const char* tag) {
    std::string dir = (std::filesystem::temp_directory_path() / (std::string("bbn_") + tag + "_XXXXXX")).string();
    if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) std::_Exit(3);
}

// The stages before the network run; the rates are evaluated once so that
// their one-time source lines are out of the way.
Abund prepare_run() {
    initialize_bbn();
    set_thermo();
    cosmic_history();
    pen_rad();
    Abund y;
    set_bbn_y(y);
    nucl_rates(5.0, 1e-4);
    return y;
}

void fresh_integrator() {
    gear = Gear{};
    gearfact = Gearfact{};
    gearint = Gearint{};
}

// The calling sequence the driver promises, counting accepted steps.
int accepted_steps(Abund& y) {
    double time = gprotd.hist_time(1), a_time = 1e-6, d_time = 1e-6, rho_b = 0.0, t9 = 0.0;
    std::int32_t status = 0;
    int accepted = 0;
    init_gear(y, a_time);
    do {
        rhob_t9(rho_b, t9, time + a_time);
        nucl_rates(t9, rho_b);
        gearstep(y, a_time, d_time, time, status);
        if (status == -1) continue;
        ++accepted;
        time = time + d_time;
    } while (status == -1 || time < gprotd.hist_time(n_rows));
    return accepted;
}

int count_lines(const char* name, std::size_t width) {
    std::ifstream in(name);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.size() != width) return -1;
        ++n;
    }
    return n;
}

[[noreturn]] void finish_child(bool ok, const std::string& why) {
    std::fprintf(stderr, "%s\n", ok ? "driver ok" : why.c_str());
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

TEST(NetworkDriver, WithoutLoggingNoFileAndNoOutput) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            enter_scratch_folder("nolog");
            Abund y = prepare_run();
            g_control.write_mfrac = 0;
            ::testing::internal::CaptureStdout();
            bb_nucleo_gear(y);
            const std::string out = ::testing::internal::GetCapturedStdout();
            const bool no_files =
                !std::filesystem::exists("mfrac00.dat") && !std::filesystem::exists("mfrac01.dat");
            double residual = 1.0;
            bconserv(y, residual);
            finish_child(no_files && out.empty() && std::fabs(residual) <= 1e-10,
                         "files: " + std::to_string(!no_files) + " output: [" + out + "]");
        },
        ::testing::ExitedWithCode(0), "driver ok");
}

TEST(NetworkDriver, LogsEveryTenthAcceptedStep) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            enter_scratch_folder("log");
            const Abund y0 = prepare_run();

            fresh_integrator();
            Abund y_ref = y0;
            const int accepted = accepted_steps(y_ref);

            fresh_integrator();
            Abund y = y0;
            g_control.write_mfrac = 1;
            bb_nucleo_gear(y);
            std::fflush(nullptr);

            const int n00 = count_lines("mfrac00.dat", 7 * 11);
            const int n01 = count_lines("mfrac01.dat", 5 * 12);
            bool same_y = true;
            for (int k = 1; k <= n_nuc; ++k) same_y = same_y && y(k) == y_ref(k);
            finish_child(n00 == accepted / 10 && n01 == accepted / 10 && accepted >= 10 && same_y,
                         "accepted " + std::to_string(accepted) + " lines " + std::to_string(n00) + " " +
                             std::to_string(n01) + " same y " + std::to_string(same_y));
        },
        ::testing::ExitedWithCode(0), "driver ok");
}

// One part in 1e9 too many baryons is caught after the first accepted step:
// the line with the residual, the time and T9, then the stop.
TEST(NetworkDriver, BaryonDriftStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string field = " [ -][0-9]\\.[0-9][0-9]E[-+][0-9][0-9]";
    EXPECT_EXIT(
        {
            enter_scratch_folder("baryon");
            Abund y = prepare_run();
            g_control.write_mfrac = 0;
            y(2) = y(2) + 1e-9;
            dup2(2, 1);  // let the console line reach the matched stream
            bb_nucleo_gear(y);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), " Baryon number  -1\\.00E-09" + field + field + "\nSTOP Baryon");
}

}  // namespace
