#include "weak/pen_rad.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "crmath/crmath.hpp"
#include "numlib/chebqu.hpp"
#include "numlib/divdif.hpp"
#include "params/params.hpp"
#include "thermo/cosmic_history.hpp"
#include "weak/weak_functions.hpp"
#include "weak/weak_integrands.hpp"

namespace bbn {

namespace {
constexpr double q_pen = phys::q_np;                  // Q, MeV
constexpr double me_over_k = 5929889829.150353;       // m_e / k_B, K
constexpr double k_b = phys::k_boltz;                 // MeV / K
constexpr double p_max = 1.1881014908861518;          // sqrt(Q^2 - m_e^2), MeV
constexpr double m_e5 = 0.03484175496851422;          // m_e^5, MeV^5
constexpr double eps_rate = 1e-8;                     // relative precision of every integral
constexpr int max_nodes = 1025;                       // integrand values of a nine-level quadrature
constexpr int rows_per_task = 8;                      // rows handed to one thread at a time

// Momentum factors of the thermal integrands (they depend on Q as well,
// through the nucleon masses, but not on the temperatures) at the quadrature
// nodes of [0, u_cool], in the order in which the quadrature asks for them
// (always the same for the same interval: the ends, the centre, then the new
// pairs of each level). All rows below about 1.2e10 K integrate over
// [0, 20], so these factors are computed once for all of them instead of
// once per row; the hotter rows each have an interval of their own, visit
// each node once, and gain nothing from it. The table is filled before the
// rows are shared out and only read after, by every thread. Each entry is
// checked against its momentum before it is used, so an integral is the
// same with the table or without it.
struct NodeCache {
    double u;                          // upper limit of the interval, MeV
    double q;                          // Q of the entries, MeV (the nucleon masses)
    int n;                             // entries filled
    double p[max_nodes];               // momentum of entry k, MeV
    ElectronTerms terms[max_nodes];    // electron_terms(p[k], q)
};

constexpr double u_cool = 20.0;  // the interval of the cool rows, MeV

// The factors at every node of a nine-level quadrature over [0, u_cool], in
// the order of chebqu_multi: the ends, the centre, then at level i the
// 2^(i-1) new pairs c + x r, c - x r.
void fill_node_cache(NodeCache& nc) {
    nc.u = u_cool;
    nc.q = q_pen;
    nc.n = 0;
    auto add = [&nc](double p) {
        nc.p[nc.n] = p;
        nc.terms[nc.n] = electron_terms(p, nc.q);
        nc.n = nc.n + 1;
    };
    const double a = 0.0;
    const double b = u_cool;
    const double r = 0.5 * (b - a);
    const double c = 0.5 * (a + b);
    add(a);
    add(b);
    add(c);
    std::int32_t n_new = 1;
    for (std::int32_t i = 1; i <= detail::cheb_level_limit; ++i) {
        for (std::int32_t j = 1; j <= n_new; ++j) {
            const double x = detail::kisqj(n_new + j - 1);
            add(c + x * r);
            add(c - x * r);
        }
        n_new = 2 * n_new;
    }
}

// The four thermal integrals of the row w over [0, u], each level's nodes
// evaluated as one block.
void thermal_integrals(const NodeCache& nc, const WkPen& w, double u, double (&g)[4], double (&g_eps)[4]) {
    const ThermalRow row = thermal_row(w);
    const bool cached = nc.u == u && nc.q == row.q;
    int call = 0;
    ElectronTerms fresh[max_nodes / 2];        // factors of the nodes not in the cache
    const ElectronTerms* els[max_nodes / 2];  // factors of each node of the block
    chebqu_multi_block<4>(0.0, u, eps_rate, g, g_eps,
                          [&](const double* p, int n, const bool* active, double (*out)[4]) {
                              for (int m = 0; m < n; ++m) {
                                  const int k = call++;
                                  if (cached && k < nc.n && nc.p[k] == p[m]) {
                                      els[m] = &nc.terms[k];
                                  } else {
                                      fresh[m] = electron_terms(p[m], row.q);
                                      els[m] = &fresh[m];
                                  }
                              }
                              dgam_quad_block(row, els, n, active, out);
                          });
}

// 10 kT / m_e taken as a momentum in MeV, at least 20: the upper limit of
// the row's integrals.
double upper_limit(const Wknpra& r) { return 10.0 / r.z_row > 20.0 ? 10.0 / r.z_row : 20.0; }

constexpr int max_block = max_nodes / 2;  // new nodes of the last level

// The work arrays of thermal_integrals_rows, formed once for many groups of
// four rows.
struct RowsWork {
    ChebRowsWork<4, 4> cheb;              // the quadrature's records
    ElectronTerms fresh[max_block];       // factors of the nodes not in the cache
    const ElectronTerms* els[max_block];  // factors of each node of the block
};

// The thermal integrals of four rows that integrate over the cached
// interval [0, u_cool], in lock step: each level's nodes, with their cached
// momentum factors, go once through the four-row block. Row by row the same
// values and sums as thermal_integrals.
void thermal_integrals_rows(const NodeCache& nc, const WkPen (&w)[4], double (&g)[4][4], double (&g_eps)[4][4],
                            RowsWork& work) {
    ThermalRow rows[4];
    const ThermalRow* rp[4];
    for (int j = 0; j < 4; ++j) {
        rows[j] = thermal_row(w[j]);
        rp[j] = &rows[j];
    }
    const double a[4] = {0.0, 0.0, 0.0, 0.0};
    const double b[4] = {nc.u, nc.u, nc.u, nc.u};
    int call = 0;
    chebqu_multi_block_rows<4, 4>(
        a, b, eps_rate, g, g_eps,
        [&](const double (*p)[max_block], int n, const bool (*active)[4], double (*vals)[max_block][4]) {
            for (int m = 0; m < n; ++m) {
                const int k = call++;
                if (k < nc.n && nc.p[k] == p[0][m]) {
                    work.els[m] = &nc.terms[k];
                } else {
                    work.fresh[m] = electron_terms(p[0][m], rows[0].q);
                    work.els[m] = &work.fresh[m];
                }
            }
            double (*const outs[4])[4] = {vals[0], vals[1], vals[2], vals[3]};
            dgam_quad_block_rows(rp, work.els, n, active, outs);
        },
        work.cheb);
}

// Rows first..last (1-based) of the thermal integrals. Where the processor
// runs the four-row block fast, four consecutive rows on the cached interval
// go through it together; the others, and any rest, one by one. (The hot
// rows, each on an interval of its own, gain little from it: their cost is
// mostly their momentum factors, formed afresh at every node.)
void integrate_rows(const Gprotd& gprotd, int first, int last, const NodeCache& nc, WeakIntegrals& out) {
    auto store = [&out](int i, const double (&g)[4]) {
        out.n0(i) = g[0];
        out.p0(i) = g[1];
        out.n1(i) = g[2];
        out.p1(i) = g[3];
    };
    const bool by_four = rows_block_fast();
    std::unique_ptr<RowsWork> work;
    if (by_four && last - first >= 3) {
        work.reset(new RowsWork);  // only the integrand values need a first value
        std::fill_n(&work->cheb.vals[0][0][0], sizeof work->cheb.vals / sizeof(double), 0.0);
    }
    WkPen w[4]{};
    Wknpra r[4]{};
    int i = first;
    while (i <= last) {
        bool cool = by_four && i + 3 <= last;
        for (int j = 0; j < 4 && cool; ++j) {
            set_weak_row(gprotd, i + j, w[j], r[j]);
            cool = upper_limit(r[j]) == nc.u && w[j].q_mev == nc.q;
        }
        if (cool) {
            double g[4][4];
            double g_eps[4][4];
            thermal_integrals_rows(nc, w, g, g_eps, *work);
            for (int j = 0; j < 4; ++j) store(i + j, g[j]);
            i += 4;
            continue;
        }
        set_weak_row(gprotd, i, w[0], r[0]);
        // N0, P0, N1, P1 over the same nodes, each stopping at its own level.
        double g[4];
        double g_eps[4];
        thermal_integrals(nc, w[0], upper_limit(r[0]), g, g_eps);
        store(i, g);
        i += 1;
    }
}

}  // namespace

void set_weak_row(const Gprotd& gprotd, int i, WkPen& wk_pen, Wknpra& wknpra) {
    wk_pen.q_mev = q_pen;
    wknpra.temp_row = gprotd.hist_temp(i);
    wknpra.z_row = me_over_k / wknpra.temp_row;
    wk_pen.kt_mev = k_b * wknpra.temp_row;
    wknpra.temp_nu_row = gprotd.hist_temp_nu(i);
    wk_pen.kt_nu_mev = k_b * wknpra.temp_nu_row;
}

// Reads hist_temp and hist_temp_nu of gprotd; writes all of out.
void weak_integrals(const Gprotd& gprotd, WeakIntegrals& out, ThreadPool* pool) {
    // Free-neutron decay with the same corrections; the upper limit stays just
    // below p_max, where the antineutrino energy vanishes.
    WkPen w0{};
    w0.q_mev = q_pen;
    const double u0 = 0.999999999 * p_max;
    double decay[2];  // integrals of dlambrc0 and dlambrcfm, MeV^5
    double decay_eps[2];
    chebqu_multi<2>(0.0, u0, eps_rate, decay, decay_eps,
                    [&w0](double p, const bool*, double* out2) { dlamb_pair(w0, p, out2); });
    out.j0 = decay[0] / m_e5;
    out.j1 = decay[1] / m_e5;

    auto nc = std::make_unique<NodeCache>();
    fill_node_cache(*nc);
    const NodeCache& shared = *nc;
    constexpr int n_tasks = (n_pen_rows + rows_per_task - 1) / rows_per_task;
    if (pool == nullptr || pool->size() == 1) {
        integrate_rows(gprotd, 1, n_pen_rows, shared, out);
        return;
    }
    pool->for_each(n_tasks, [&](std::size_t t) {
        const int first = static_cast<int>(t) * rows_per_task + 1;
        const int last = first + rows_per_task - 1 < n_pen_rows ? first + rows_per_task - 1 : n_pen_rows;
        integrate_rows(gprotd, first, last, shared, out);
    });
}

void weak_integrals_rows(const Gprotd& gprotd, const int* rows, int n, WeakIntegrals& out, ThreadPool* pool) {
    auto nc = std::make_unique<NodeCache>();
    fill_node_cache(*nc);
    const NodeCache& shared = *nc;
    auto one = [&](std::size_t k) { integrate_rows(gprotd, rows[k], rows[k], shared, out); };
    if (pool == nullptr || pool->size() == 1) {
        for (int k = 0; k < n; ++k) one(static_cast<std::size_t>(k));
        return;
    }
    pool->for_each(static_cast<std::size_t>(n), one);
}

// Reads in, hist_temp and tau_n; writes cpenrate and cpenltab whole.
void weak_tables(const WeakIntegrals& in, const Gprotd& gprotd, const GParam& g_param, Cpenrate& cpenrate,
                 Cpenltab& cpenltab) {
    const double k_norm = 1.0 / (g_param.tau_n * (in.j0 + in.j1) * m_e5);
    for (int i = 1; i <= n_pen_rows; ++i) {
        cpenrate.pen_rate_np(i) = (in.n1(i) + in.n0(i)) * k_norm;
        cpenrate.pen_rate_pn(i) = (in.p1(i) + in.p0(i)) * k_norm;
    }
    for (int j = 1; j <= n_pen_rows; ++j) {
        const int i = n_pen_rows + 1 - j;
        cpenltab.pen_ln_np(j) = cr::log(cpenrate.pen_rate_np(i));
        cpenltab.pen_ln_pn(j) = cr::log(cpenrate.pen_rate_pn(i));
        cpenltab.pen_t9(j) = 1e-9 * gprotd.hist_temp(i);
    }
}

// Reads the table; both logarithms come from one bracket search, started at
// the last bracket, and one point set.
WeakRates WeakLookup::pen_sv(double t9) {
    ix_last_ = divdif_bracket_near(cpenltab_.pen_t9.data(), n_pen_rows, t9, ix_last_);
    double ln[2];
    tables_.eval(divdif_stencil(ix_last_, n_pen_rows, interp_order_), t9, ln, mon_);
    return WeakRates{cr::exp(ln[0]), cr::exp(ln[1])};
}

}  // namespace bbn
