#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "numlib/chebqu.hpp"
#include "weak/weak_functions.hpp"
#include "weak/weak_integrands.hpp"

namespace {

using namespace bbn;

constexpr double q = 1.2933310000000802;
constexpr double p_max = 1.1881014908861518;

// The row record of a history row with these temperatures (MeV).
WkPen row_of(double kt, double kt_nu) { return WkPen{kt, kt_nu, q}; }

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Momenta over the widest integration interval, unevenly spaced, with the
// special points of the integrands (zero momentum, E = Q).
std::vector<double> momenta(double top) {
    std::vector<double> p = {0.0, 1e-9, 1e-6, 5e-6, 1e-3, p_max, p_max * (1.0 - 1e-9), p_max * (1.0 + 1e-9)};
    for (int k = 1; k <= 1500; ++k) {
        const double u = k / 1500.0;
        p.push_back(top * u * u * (1.0 + 0.1 * std::sin(37.0 * k)) / 1.1);
    }
    return p;
}

// kT of photons and of neutrinos, MeV, from 1e11 K down to 4e7 K.
const double rows[][2] = {
    {8.617343, 8.617343}, {2.41, 2.40}, {0.517, 0.488}, {0.131, 0.0987}, {0.0297, 0.0212}, {3.45e-3, 2.46e-3},
};

TEST(WeakIntegrands, VanishAtZeroMomentum) {
    for (const auto& row : rows) {
        const WkPen w = row_of(row[0], row[1]);
        EXPECT_EQ(dlambrc0(0.0), 0.0);
        EXPECT_EQ(dlambrcfm(w, 0.0), 0.0);
        EXPECT_EQ(dgam_np_rc0(w, 0.0), 0.0);
        EXPECT_EQ(dgam_np_rcfm(w, 0.0), 0.0);
        EXPECT_EQ(dgam_pn_rc0(w, 0.0), 0.0);
        EXPECT_EQ(dgam_pn_rcfm(w, 0.0), 0.0);
    }
}

// The fused evaluator at p against the four plain thermal integrands, bit for
// bit, at the temperatures of the row w; and the same evaluator in its two
// parts, the momentum factors formed once and the row factors once.
void expect_fused_equals_separate(const WkPen& w, double p) {
    const bool all[4] = {true, true, true, true};
    double g[4];
    dgam_quad(w, p, all, g);
    EXPECT_EQ(bits(g[0]), bits(dgam_np_rc0(w, p))) << w.kt_mev << " " << p;
    EXPECT_EQ(bits(g[1]), bits(dgam_pn_rc0(w, p))) << w.kt_mev << " " << p;
    EXPECT_EQ(bits(g[2]), bits(dgam_np_rcfm(w, p))) << w.kt_mev << " " << p;
    EXPECT_EQ(bits(g[3]), bits(dgam_pn_rcfm(w, p))) << w.kt_mev << " " << p;
    double h[4];
    dgam_quad_terms(thermal_row(w), electron_terms(p, w.q_mev), all, h);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(bits(h[k]), bits(g[k])) << w.kt_mev << " " << p << " " << k;
}

TEST(WeakIntegrands, FusedThermalEqualsSeparate) {
    for (const auto& row : rows) {
        const WkPen w = row_of(row[0], row[1]);
        for (double p : momenta(170.0)) {
            expect_fused_equals_separate(w, p);
        }
    }
}

// Momenta at which the fused evaluation changes its form: the neutrino
// exponentials at y / kT_nu = +-50 (left out below -50; the large-b form
// above b = 1e22, y / kT_nu = ln 1e22), where b^2 and b^3 overflow, at the
// clamp 700, the electron factor at E / kT = 40, and E near Q; each with
// its neighbouring doubles.
std::vector<double> edge_momenta(double kt, double kt_nu) {
    const double m_e2 = 0.26111992291531066;
    std::vector<double> energies;
    for (double z : {36.7, 40.0, 50.0, 50.66, 52.0, 118.0, 236.0, 354.9, 700.0}) {
        for (double y : {z * kt_nu, -z * kt_nu}) {
            energies.push_back(y + q);
            energies.push_back(q - y);
            energies.push_back(-y - q);
        }
        energies.push_back(z * kt);
    }
    for (double d : {1e-12, 1e-9, 1e-6, 1e-3}) {
        energies.push_back(q + d);
        energies.push_back(q - d);
    }
    std::vector<double> p;
    for (double e : energies) {
        if (!(e * e > m_e2)) continue;
        const double mom = std::sqrt(e * e - m_e2);
        p.push_back(mom);
        p.push_back(std::nextafter(mom, 0.0));
        p.push_back(std::nextafter(mom, 1e300));
        p.push_back(mom * (1.0 + 1e-7));
        p.push_back(mom * (1.0 - 1e-7));
    }
    return p;
}

TEST(WeakIntegrands, FusedThermalEqualsSeparateAtRegimeEdges) {
    const double edge_rows[][2] = {{1e-6, 1e-6}, {1e-4, 7e-5}, {3.45e-3, 2.46e-3}, {0.01, 0.007},
                                   {0.05, 0.036}, {0.131, 0.0987}, {0.2, 0.3},      {1.1, 0.9}};
    for (const auto& row : edge_rows) {
        const WkPen w = row_of(row[0], row[1]);
        for (double p : edge_momenta(row[0], row[1])) {
            expect_fused_equals_separate(w, p);
        }
    }
}

// The momentum factors depend on p and Q only: formed once and applied to
// the row factors of every row, they give each row's fused values, as the
// tabulation uses them on the rows that share an integration interval.
TEST(WeakIntegrands, MomentumFactorsServeEveryRow) {
    const bool all[4] = {true, true, true, true};
    for (double p : {1e-6, 0.3, p_max, 2.385, 19.0}) {
        const ElectronTerms el = electron_terms(p, q);
        for (const auto& row : rows) {
            const WkPen w = row_of(row[0], row[1]);
            double g[4], h[4];
            dgam_quad(w, p, all, g);
            dgam_quad_terms(thermal_row(w), el, all, h);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(bits(h[k]), bits(g[k])) << row[0] << " " << p << " " << k;
        }
    }
}

// The block form gives, node by node, the bits of the pointwise form: on
// every row, with the regime edges among the nodes, for blocks of one node
// and of many, and with some integrals already stopped. On a processor with
// AVX the block runs the four-lane mass correction (both signs of x in one
// vector), which this compares with the two-lane one of the pointwise form;
// the copy for processors without AVX is compared too, whatever this
// processor has.
TEST(WeakIntegrands, BlockOfNodesEqualsNodeByNode) {
    const double block_rows[][2] = {{8.617343, 8.617343}, {0.517, 0.488}, {0.131, 0.0987}, {0.0297, 0.0212},
                                    {3.45e-3, 2.46e-3},   {1e-4, 7e-5},   {1e-6, 1e-6}};
    const bool masks[][4] = {{true, true, true, true}, {false, true, false, true}, {true, false, false, false}};
    for (const auto& row : block_rows) {
        const ThermalRow tr = thermal_row(row_of(row[0], row[1]));
        std::vector<double> ps = momenta(10.0 * 20.0);
        for (double p : edge_momenta(row[0], row[1])) ps.push_back(p);
        std::vector<ElectronTerms> el;
        for (double p : ps) el.push_back(electron_terms(p, q));
        std::vector<const ElectronTerms*> els;
        for (const ElectronTerms& e : el) els.push_back(&e);
        for (const auto& active : masks) {
            for (int n : {1, 2, 7, static_cast<int>(els.size())}) {
                std::vector<double> got(4 * els.size(), -1.0);
                std::vector<double> got_sse2(4 * els.size(), -1.0);
                for (std::size_t m0 = 0; m0 < els.size(); m0 += n) {
                    const int len = std::min<std::size_t>(n, els.size() - m0);
                    dgam_quad_block(tr, els.data() + m0, len, active,
                                    reinterpret_cast<double (*)[4]>(got.data() + 4 * m0));
                    dgam_quad_block_sse2(tr, els.data() + m0, len, active,
                                         reinterpret_cast<double (*)[4]>(got_sse2.data() + 4 * m0));
                }
                for (std::size_t m = 0; m < els.size(); ++m) {
                    double h[4] = {-1.0, -1.0, -1.0, -1.0};
                    dgam_quad_terms(tr, el[m], active, h);
                    for (int k = 0; k < 4; ++k) {
                        ASSERT_EQ(bits(got[4 * m + k]), bits(h[k])) << row[0] << " " << ps[m] << " " << k << " " << n;
                        ASSERT_EQ(bits(got_sse2[4 * m + k]), bits(h[k]))
                            << "SSE2 copy " << row[0] << " " << ps[m] << " " << k << " " << n;
                    }
                }
            }
        }
    }
}

// Four rows in the lanes of one vector give each row the bits of the one-row
// block, in both copies (the AVX2 one where this processor has it, and the
// one for any processor): rows a history step apart (kT 0.8 % apart, as the
// tabulation groups them) at temperatures where the forms change within the
// group, and four unrelated rows, so that every branch of the one-row code
// meets its other side in a neighbouring lane; each row with its own mask,
// one with nothing left to compute; the nodes include every row's regime
// edges. Entries of stopped integrals stay untouched.
TEST(WeakIntegrands, FourRowsInLanesEqualOneRowEach) {
    std::vector<std::vector<std::array<double, 2>>> groups;
    for (double kt : {0.8, 0.131, 0.0297, 3.45e-3, 1e-4, 1e-6}) {
        std::vector<std::array<double, 2>> g;
        for (int i = 0; i < 4; ++i) {
            const double t = kt * std::pow(1.008, -i);
            g.push_back({t, 0.714 * t});
        }
        groups.push_back(g);
    }
    groups.push_back({{{8.617343, 8.617343}}, {{0.131, 0.0987}}, {{3.45e-3, 2.46e-3}}, {{1e-6, 1e-6}}});
    groups.push_back({{{0.05, 0.036}}, {{0.2, 0.3}}, {{0.01, 0.007}}, {{1.1, 0.9}}});
    const bool masks[4][4] = {{true, true, true, true}, {false, true, false, true}, {true, false, false, false},
                              {false, false, false, false}};
    using Kernel = void (*)(const ThermalRow* const*, const ElectronTerms* const*, int, const bool (*)[4],
                            double (*const*)[4]);
    const Kernel kernels[] = {dgam_quad_block_rows, dgam_quad_block_rows_generic};
    for (const auto& group : groups) {
        ThermalRow tr[4];
        const ThermalRow* rp[4];
        std::vector<double> ps = momenta(20.0);
        for (int i = 0; i < 4; ++i) {
            tr[i] = thermal_row(row_of(group[i][0], group[i][1]));
            rp[i] = &tr[i];
            for (double p : edge_momenta(group[i][0], group[i][1]))
                if (p <= 20.0) ps.push_back(p);
        }
        std::vector<ElectronTerms> el;
        for (double p : ps) el.push_back(electron_terms(p, q));
        std::vector<const ElectronTerms*> els;
        for (const ElectronTerms& e : el) els.push_back(&e);
        const std::size_t n_nodes = els.size();
        for (int rot = 0; rot < 4; ++rot) {
            bool active[4][4];
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 4; ++k) active[i][k] = masks[(i + rot) % 4][k];
            std::vector<std::vector<double>> want(4, std::vector<double>(4 * n_nodes, -1.0));
            for (int i = 0; i < 4; ++i)
                dgam_quad_block(tr[i], els.data(), static_cast<int>(n_nodes), active[i],
                                reinterpret_cast<double (*)[4]>(want[i].data()));
            for (Kernel kernel : kernels) {
                for (int n : {1, 7, static_cast<int>(n_nodes)}) {
                    std::vector<std::vector<double>> got(4, std::vector<double>(4 * n_nodes, -1.0));
                    for (std::size_t m0 = 0; m0 < n_nodes; m0 += n) {
                        const int len = std::min<std::size_t>(n, n_nodes - m0);
                        double (*const outs[4])[4] = {reinterpret_cast<double (*)[4]>(got[0].data() + 4 * m0),
                                                      reinterpret_cast<double (*)[4]>(got[1].data() + 4 * m0),
                                                      reinterpret_cast<double (*)[4]>(got[2].data() + 4 * m0),
                                                      reinterpret_cast<double (*)[4]>(got[3].data() + 4 * m0)};
                        kernel(rp, els.data() + m0, len, active, outs);
                    }
                    for (int i = 0; i < 4; ++i)
                        for (std::size_t m = 0; m < 4 * n_nodes; ++m)
                            ASSERT_EQ(bits(got[i][m]), bits(want[i][m]))
                                << "row kT " << group[i][0] << " p " << ps[m / 4] << " k " << m % 4 << " n " << n
                                << (kernel == dgam_quad_block_rows ? "" : " (copy for any processor)");
                }
            }
        }
    }
}

TEST(WeakIntegrands, FusedThermalComputesOnlyActiveEntries) {
    const WkPen w = row_of(0.131, 0.0987);
    const double expected[4] = {dgam_np_rc0(w, 2.385), dgam_pn_rc0(w, 2.385), dgam_np_rcfm(w, 2.385),
                                dgam_pn_rcfm(w, 2.385)};
    for (int k = 0; k < 4; ++k) {
        bool active[4] = {false, false, false, false};
        active[k] = true;
        double g[4] = {-1.0, -1.0, -1.0, -1.0};
        dgam_quad(w, 2.385, active, g);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(g[j], j == k ? expected[j] : -1.0) << k << " " << j;
        double h[4] = {-1.0, -1.0, -1.0, -1.0};
        dgam_quad_terms(thermal_row(w), electron_terms(2.385, q), active, h);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(h[j], j == k ? expected[j] : -1.0) << k << " " << j;
    }
}

TEST(WeakIntegrands, FusedDecayEqualsSeparate) {
    // The free decay is at zero temperature: the temperatures of the record
    // do not enter.
    for (const WkPen& w : {row_of(0.29, 0.17), row_of(3.45e-3, 2.46e-3)}) {
        for (double p : momenta(0.999999999 * p_max)) {
            if (!(p < p_max)) continue;
            double g[2];
            dlamb_pair(w, p, g);
            EXPECT_EQ(bits(g[0]), bits(dlambrc0(p))) << p;
            EXPECT_EQ(bits(g[1]), bits(dlambrcfm(w, p))) << p;
            EXPECT_EQ(bits(g[1]), bits(dlambrcfm(row_of(8.6, 8.6), p))) << p;
        }
    }
}

TEST(WeakIntegrands, ColdLimitIsNeutronDecay) {
    const WkPen w = row_of(1e-6, 1e-6);
    for (double p : {0.1, 0.385, 0.7, 1.0}) {
        EXPECT_NEAR(dgam_np_rc0(w, p) / dlambrc0(p), 1.0, 1e-13) << p;
        // The thermal mass correction keeps terms of order kT / m_e.
        EXPECT_NEAR(dgam_np_rcfm(w, p) / dlambrcfm(w, p), 1.0, 1e-4) << p;
        EXPECT_LT(dgam_pn_rc0(w, p), 1e-300) << p;
    }
    for (double p : {1.3, 5.0}) {
        EXPECT_LT(dgam_np_rc0(w, p), 1e-300) << p;
        EXPECT_LT(std::fabs(dgam_np_rcfm(w, p)), 1e-280) << p;  // the clamped exponential leaves e^-700
    }
}

TEST(WeakIntegrands, MassCorrectionOfTheDecayIsSmallAndNegative) {
    const WkPen w{0.0, 0.0, 1.2933310000000802};  // the mass correction takes Q from the record
    const double u0 = 0.999999999 * p_max;
    double eps = 0.0;
    const double j0 = chebqu(0.0, u0, 1e-8, eps, 0, [](double p) { return dlambrc0(p); });
    const double j1 = chebqu(0.0, u0, 1e-8, eps, 0, [&w](double p) { return dlambrcfm(w, p); });
    EXPECT_GT(j0, 0.0);
    EXPECT_LT(j1, 0.0);
    EXPECT_GT(-j1 / j0, 1e-3);
    EXPECT_LT(-j1 / j0, 5e-3);
}

}  // namespace
