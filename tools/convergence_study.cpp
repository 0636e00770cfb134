// Convergence of the abundances with the integrator's tolerance: for each
// tolerance, a dense scan in eta10 (or any span), the departure of Yp and of
// D/H from a smooth curve (a least-squares quartic), and, against the next
// tighter tolerance, the largest change of every abundance. Runs every point
// in a fresh session, in parallel.
//
// Usage: convergence_study [--threads N] FROM TO COUNT N_NU TAU_N BARYON_TOL SETTING [SETTING ...]
//        convergence_study [--threads N] --box COUNT SEED BARYON_TOL SETTING [SETTING ...]
// The second form draws COUNT points uniformly over the checked box (eta10
// 0.5 to 20, N_nu 0 to 10, tau_n 800 to 1000 s) and counts the stops, the
// give-ups and the largest changes against the next tighter tolerance.
// A SETTING is EPS (the reference's error-weight floor, 1e-8) or EPS/FLOOR
// (the floor of the error weight of every abundance), either followed by
// /bdf for the corrector of the backward differentiation formulas (without
// it the reference's), /restart for the restart where the nuclear rates
// start, /cCEPS for a tolerance CEPS of the corrector's test (without it
// EPS) and /lte for the variable-step error constants of the backward
// differentiation formulas (with /bdf), in any order; or "high" for the high accuracy as the library sets
// it, or "reference"; anything else is refused. Each
// setting is compared with the one after it: n>1e-5 counts the points where
// some abundance changes by more than 1e-5, and the worst of them is listed
// after the table, with the first five points of each setting that stopped.
// --threads N runs on N threads (default: one per core).
//        convergence_study [--threads N] --points N_NU TAU_N BARYON_TOL ETA10[,ETA10 ...] SETTING [SETTING ...]
// The third form prints, as a Markdown table, the steps and the four
// abundances (10 digits) of each point at each setting ("reference" is the
// reference integration).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "crmath/crmath.hpp"
#include "params/params.hpp"
#include "platform/errors.hpp"
#include "platform/io.hpp"
#include "platform/thread_pool.hpp"
#include "run/api/bbn_api.hpp"
#include "run/app/run_sequence.hpp"
#include "run/pipeline/session.hpp"

namespace {

struct Point {
    bool ok;
    double yp, dh, he3, li7;
    int steps;
    int give_ups;
};

// Largest and rms departure of v from its least-squares quartic in x
// (x scaled to [-1, 1]; normal equations in long double).
void quartic_residuals(const std::vector<double>& x, const std::vector<double>& v, double& max_dev, double& rms) {
    const int m = 5;
    long double a[m][m + 1] = {};
    const double x0 = 0.5 * (x.front() + x.back());
    const double sx = 0.5 * (x.back() - x.front());
    for (std::size_t i = 0; i < x.size(); ++i) {
        long double p[m];
        p[0] = 1;
        for (int k = 1; k < m; ++k) p[k] = p[k - 1] * ((x[i] - x0) / sx);
        for (int r = 0; r < m; ++r) {
            for (int c = 0; c < m; ++c) a[r][c] += p[r] * p[c];
            a[r][m] += p[r] * v[i];
        }
    }
    for (int c = 0; c < m; ++c)
        for (int r = c + 1; r < m; ++r) {
            const long double f = a[r][c] / a[c][c];
            for (int k = c; k <= m; ++k) a[r][k] -= f * a[c][k];
        }
    long double coef[m];
    for (int r = m - 1; r >= 0; --r) {
        long double s = a[r][m];
        for (int k = r + 1; k < m; ++k) s -= a[r][k] * coef[k];
        coef[r] = s / a[r][r];
    }
    max_dev = 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        long double fit = 0, p = 1;
        for (int k = 0; k < m; ++k) {
            fit += coef[k] * p;
            p *= (x[i] - x0) / sx;
        }
        const double d = static_cast<double>(v[i] - fit);
        max_dev = std::fabs(d) > max_dev ? std::fabs(d) : max_dev;
        sum += d * d;
    }
    rms = std::sqrt(sum / static_cast<double>(x.size()));
}

// One integration setting of the study.
struct Setting {
    std::string name;  // as given on the command line
    bool high;         // the library's high setting as it is
    double eps;        // Gear tolerance (when not high)
    double floor;      // smallest error weight (when not high)
    bool bdf;          // corrector of the backward differentiation formulas (when not high)
    bool restart;      // restart where the nuclear rates start (when not high)
    double ceps;       // tolerance of the corrector's test, 0 for EPS (when not high)
    bool lte;          // the variable-step error constants of the backward differentiation formulas (when not high)
};

// A positive finite number that is the whole of text, or false.
bool number_of(const std::string& text, double& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(v) && v > 0.0;
}

// "high", "reference" or EPS[/FLOOR][/bdf][/restart][/cCEPS]; false for
// anything else.
bool setting_of(const char* arg, Setting& out) {
    const std::string a(arg);
    out = Setting{a, a == "high", 1e-7, 1e-8, false, false, 0.0, false};
    if (a == "high" || a == "reference") return true;
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = a.find('/', start);
        parts.push_back(a.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (!number_of(parts[0], out.eps)) return false;
    std::size_t i = 1;
    if (i < parts.size() && number_of(parts[i], out.floor)) ++i;
    for (; i < parts.size(); ++i) {
        const std::string& t = parts[i];
        if (t == "bdf" && !out.bdf) {
            out.bdf = true;
        } else if (t == "restart" && !out.restart) {
            out.restart = true;
        } else if (t == "lte" && !out.lte) {
            out.lte = true;
        } else if (t.size() > 1 && t[0] == 'c' && out.ceps == 0.0 && number_of(t.substr(1), out.ceps)) {
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bbn;
    const std::vector<double>* point_list = nullptr;  // the eta10 values of --points
    unsigned threads = 0;
    if (argc > 2 && std::string(argv[1]) == "--threads") {
        threads = static_cast<unsigned>(std::atoi(argv[2]));
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    const bool box = argc > 1 && std::string(argv[1]) == "--box";
    const bool values = argc > 1 && std::string(argv[1]) == "--points";
    if (values) {
        if (argc < 7) {
            std::fprintf(stderr, "usage: convergence_study --points N_NU TAU_N BARYON_TOL ETA10[,ETA10 ...] SETTING ...\n");
            return 2;
        }
        // The same arguments as a scan: FROM TO COUNT replaced by the list.
        std::vector<double> list;
        for (const char* p = argv[5]; *p != '\0';) {
            char* end = nullptr;
            list.push_back(std::strtod(p, &end));
            p = *end == ',' ? end + 1 : end;
            if (end == p && *p != '\0') return 2;
        }
        static std::vector<std::string> args;
        args = {argv[0], "0", "0", std::to_string(list.size()), argv[2], argv[3], argv[4]};
        for (int i = 6; i < argc; ++i) args.push_back(argv[i]);
        static std::vector<char*> ptrs;
        for (auto& a : args) ptrs.push_back(a.data());
        static std::vector<double> eta_list;
        eta_list = list;
        argc = static_cast<int>(ptrs.size());
        argv = ptrs.data();
        point_list = &eta_list;
    }
    if ((!box && argc < 8) || (box && argc < 6)) {
        std::fprintf(stderr,
                     "usage: convergence_study FROM TO COUNT N_NU TAU_N BARYON_TOL EPS [EPS ...]\n"
                     "       convergence_study --box COUNT SEED BARYON_TOL EPS [EPS ...]\n");
        return 2;
    }
    const int first_eps = box ? 5 : 7;
    const double from = box ? 0.5 : std::atof(argv[1]);
    const double to = box ? 20.0 : std::atof(argv[2]);
    const int count = std::atoi(argv[box ? 2 : 3]);
    const double btol = std::atof(argv[box ? 4 : 6]);
    std::vector<Setting> eps;
    for (int i = first_eps; i < argc; ++i) {
        Setting st;
        if (!setting_of(argv[i], st)) {
            std::fprintf(stderr, "convergence_study: not a setting: %s (high, reference or EPS[/FLOOR][/bdf][/restart][/cCEPS])\n",
                         argv[i]);
            return 2;
        }
        eps.push_back(st);
    }
    std::vector<double> n_nus(count, box ? 0.0 : std::atof(argv[4]));
    std::vector<double> tau_ns(count, box ? 0.0 : std::atof(argv[5]));

    ThreadPool pool(threads);
    auto cache = std::make_shared<TableCache>();
    std::vector<double> eta(count);
    for (int i = 0; i < count; ++i) eta[i] = from + (to - from) * i / (count - 1);
    if (point_list != nullptr) eta = *point_list;
    if (box) {
        unsigned long long x = std::strtoull(argv[3], nullptr, 10);
        auto uniform = [&x] {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<double>(x >> 11) * 0x1.0p-53;
        };
        for (int i = 0; i < count; ++i) {
            eta[i] = 0.5 + 19.5 * uniform();
            n_nus[i] = 10.0 * uniform();
            tau_ns[i] = 800.0 + 200.0 * uniform();
        }
    }
    std::vector<std::vector<Point>> all(eps.size(), std::vector<Point>(count));
    for (std::size_t e = 0; e < eps.size(); ++e) {
        pool.for_each(static_cast<std::size_t>(count), [&](std::size_t i) {
            io::NullConsole quiet;
            Session s(quiet, nullptr, cache);
            BbnParameters par{BaryonQuote::eta10, eta[i], n_nus[i], tau_ns[i]};
            par.accuracy = eps[e].high ? Accuracy::high : Accuracy::reference;
            double eta10 = 0.0;
            const RunParams p = run_params_of(par, eta10);
            IntegrationSettings integration = integration_of(par.accuracy);
            if (!eps[e].high) {
                integration.step.eps = eps[e].eps;
                integration.step.weight_floor = eps[e].floor;
                integration.step.bdf_corrector = eps[e].bdf;
                integration.restart = eps[e].restart;
                integration.step.corrector_eps = eps[e].ceps;
                integration.step.bdf_error = eps[e].bdf && eps[e].lte;
            }
            integration.baryon_tolerance = btol;
            Abund y{};
            Point& out = all[e][i];
            try {
                run_pipeline(s, p, y, {}, integration);
                const Ratios r = ratios_of(y);
                out = Point{true, r.yp, r.d_h, r.he3_h, r.li7_h, s.workspace().stats.steps,
                            s.workspace().stats.give_ups};
            } catch (const StopError&) {
                out = Point{false, 0, 0, 0, 0, 0, 0};
            }
        });
    }
    if (point_list != nullptr) {
        std::printf("| eta10 | setting | steps | Yp | D/H | 3He/H | 7Li/H |\n|---|---|---|---|---|---|---|\n");
        for (int i = 0; i < count; ++i)
            for (std::size_t e = 0; e < eps.size(); ++e) {
                const Point& q = all[e][i];
                if (!q.ok) {
                    std::printf("| %.10g | %s | stopped | | | | |\n", eta[i], eps[e].name.c_str());
                    continue;
                }
                std::printf("| %.10g | %s | %d | %.10f | %.7e | %.7e | %.7e |\n", eta[i], eps[e].name.c_str(), q.steps,
                            q.yp, q.dh, q.he3, q.li7);
            }
        return 0;
    }
    if (box)
        std::printf("# %d points over eta10 0.5..20, N_nu 0..10, tau_n 800..1000 s; baryon tolerance %g\n", count, btol);
    else
        std::printf("# eta10 %g..%g (%d points), N_nu %g, tau_n %g s; baryon tolerance %g\n", from, to, count,
                    n_nus[0], tau_ns[0], btol);
    std::printf("%-13s %6s %6s %8s %11s %11s %11s %11s %11s %11s %11s %11s %8s\n", "eps", "stops", "gaveup", "steps",
                "Yp_maxdev", "Yp_rms", "DH_maxrel", "DH_rmsrel", "dYp_next", "dDH_next", "dHe3_next", "dLi7_next",
                "n>1e-5");
    std::string worst_lines;
    for (std::size_t e = 0; e < eps.size(); ++e) {
        std::vector<double> x, yp, ldh;
        int stops = 0;
        int gave_up = 0;
        double steps = 0;
        for (int i = 0; i < count; ++i) {
            const Point& q = all[e][i];
            if (!q.ok) {
                ++stops;
                continue;
            }
            gave_up += q.give_ups > 0 ? 1 : 0;
            x.push_back(eta[i]);
            yp.push_back(q.yp);
            ldh.push_back(cr::log(q.dh));
            steps += q.steps;
        }
        double ym = 0, yr = 0, dm = 0, dr = 0;
        if (!box && x.size() > 6) {
            quartic_residuals(x, yp, ym, yr);
            quartic_residuals(x, ldh, dm, dr);
        }
        double c[4] = {0, 0, 0, 0};
        int over = 0;
        double worst = 0.0;
        int worst_i = -1;
        if (e + 1 < eps.size()) {
            for (int i = 0; i < count; ++i) {
                const Point& a = all[e][i];
                const Point& b = all[e + 1][i];
                if (!a.ok || !b.ok) continue;
                const double d[4] = {std::fabs(a.yp - b.yp), std::fabs(a.dh / b.dh - 1), std::fabs(a.he3 / b.he3 - 1),
                                     std::fabs(a.li7 / b.li7 - 1)};
                double m = 0.0;
                for (int k = 0; k < 4; ++k) {
                    c[k] = d[k] > c[k] ? d[k] : c[k];
                    m = d[k] > m ? d[k] : m;
                }
                if (m > 1e-5) ++over;
                if (m > worst) {
                    worst = m;
                    worst_i = i;
                }
            }
        }
        std::printf("%-13s %6d %6d %8.0f %11.2e %11.2e %11.2e %11.2e %11.2e %11.2e %11.2e %11.2e %8d\n",
                    eps[e].name.c_str(), stops, gave_up, x.empty() ? 0.0 : steps / x.size(), ym, yr, dm, dr, c[0], c[1],
                    c[2], c[3], over);
        if (worst_i >= 0) {
            char buf[200];
            std::snprintf(buf, sizeof buf, "# %s: largest change %.2e at eta10 %.17g, N_nu %.17g, tau_n %.17g\n",
                          eps[e].name.c_str(), worst, eta[worst_i], n_nus[worst_i], tau_ns[worst_i]);
            worst_lines += buf;
        }
        int shown = 0;
        for (int i = 0; i < count && shown < 5; ++i)
            if (!all[e][i].ok) {
                ++shown;
                char buf[200];
                std::snprintf(buf, sizeof buf, "# %s: stopped at eta10 %.17g, N_nu %.17g, tau_n %.17g\n",
                              eps[e].name.c_str(), eta[i], n_nus[i], tau_ns[i]);
                worst_lines += buf;
            }
    }
    std::fputs(worst_lines.c_str(), stdout);
    return 0;
}
