// Plasma conditions at a time of the network run: linear interpolation in
// time in the cosmic-history table, without extrapolation.
#include "network/background.hpp"

#include <cstdint>
#include <string>

#include "platform/fortran_format.hpp"
#include "platform/io.hpp"

namespace bbn {

namespace {

void warn_outside(io::Console& console, const char* text, double t, double t_edge) {
    std::string line = text;
    fmt::put_e(line, t, 9, 2);
    fmt::put_e(line, t_edge, 9, 2);
    console.line(line);
}

double interpolate(const Gprotd& gprotd, const Vec<double, n_rows>& q, std::int32_t i1, double dt) {
    const std::int32_t i2 = i1 + 1;
    const Vec<double, n_rows>& th = gprotd.hist_time;
    return q(i1) + (q(i2) - q(i1)) / (th(i2) - th(i1)) * dt;
}

}  // namespace

// Where t lies in hist_time: 0 inside, with i1 the lower row of the
// interval; 1000 or 1 for the boundary row used (after the warning) when t
// lies outside the table. The search starts at the remembered row and starts
// again from row 1 when time has gone back, as at the start of a new run.
std::int32_t Background::locate(double t, std::int32_t& it0, std::int32_t& i1) {
    const Vec<double, n_rows>& th = gprotd_.hist_time;
    if (t > th(n_rows)) {
        warn_outside(console_, " warning : hazardous extrapolation t > table ..", t, th(n_rows));
        return n_rows;
    }
    if (t < th(1)) {
        warn_outside(console_, " warning : hazardous extrapolation t < table ..", t, th(1));
        return 1;
    }
    if (th(it0) > t) it0 = 1;
    i1 = n_rows - 1;
    for (std::int32_t i = (it0 > 1 ? it0 : 1); i <= n_rows - 1; ++i) {
        if (th(i) <= t && t < th(i + 1)) {
            i1 = i;
            break;
        }
    }
    it0 = i1;
    return 0;
}

// Baryon density and T9 at time; reads gprotd. Outside the table a warning
// is printed and the boundary row is returned.
void Background::rhob_t9(double& rho_b, double& t9, double time) {
    const Gprotd& gprotd = gprotd_;
    std::int32_t i1 = 0;
    const std::int32_t edge = locate(time, it0_rhob_t9_, i1);
    if (edge != 0) {
        rho_b = gprotd.hist_rho_b(edge);
        t9 = 1e-9 * gprotd.hist_temp(edge);
        return;
    }
    const double dt = time - gprotd.hist_time(i1);
    rho_b = interpolate(gprotd, gprotd.hist_rho_b, i1, dt);
    t9 = 1e-9 * interpolate(gprotd, gprotd.hist_temp, i1, dt);
}

// Photon temperature, baryon density, neutrino temperature and 1 + z at
// time, for the abundance log; reads gprotd. Outside the table a warning is
// printed and the boundary row is returned.
void Background::rhotnuz(double& temp, double& rho_b, double& tnu, double& zred, double time) {
    const Gprotd& gprotd = gprotd_;
    std::int32_t i1 = 0;
    const std::int32_t edge = locate(time, it0_rhotnuz_, i1);
    if (edge != 0) {
        temp = gprotd.hist_temp(edge);
        rho_b = gprotd.hist_rho_b(edge);
        tnu = gprotd.hist_temp_nu(edge);
        zred = gprotd.hist_zplus1(edge);
        return;
    }
    const double dt = time - gprotd.hist_time(i1);
    temp = interpolate(gprotd, gprotd.hist_temp, i1, dt);
    rho_b = interpolate(gprotd, gprotd.hist_rho_b, i1, dt);
    tnu = interpolate(gprotd, gprotd.hist_temp_nu, i1, dt);
    zred = interpolate(gprotd, gprotd.hist_zplus1, i1, dt);
}

}  // namespace bbn
