// The Gear integrator: its coefficient and Nordsieck routines, single steps
// on the network equations with fixed rates, whole runs pinned bit for bit,
// and the integrator on systems of other sizes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "crmath/crmath.hpp"
#include "gear/gearstep.hpp"
#include "network/equations.hpp"
#include "network/nucl_rates.hpp"
#include "network/nuclides.hpp"
#include "platform/io.hpp"
#include "tests/support/reference_gear.hpp"

namespace {

using namespace bbn;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// ------------------------------------------------------------ fixtures

// The network equations on a rate record that stays fixed: what the network
// system hands the integrator between two prepares.
struct FixedRateNetwork {
    Gnurate rates{};
    void rhs(const Abund& y, Abund& f, double h) { bbn::rhs(rates, y, f, h); }
    void iteration_matrix(double gamma, const Abund& y, Mat<n_nuc, n_nuc>& m) { makejac(rates, gamma, y, m); }
};

// A fresh integrator (as a new process has it) on the network, with its own
// console.
struct NetworkBench {
    GearState<n_nuc> st{};
    NewtonWork<n_nuc> nw{};
    FixedRateNetwork sys{};
    io::CaptureConsole console;

    StepOutcome step(Abund& y, double& h, double& dt, double t, double t_end, std::int32_t& status) {
        return gearstep(GearContext{st, nw, sys, console}, y, h, dt, t, t_end, status);
    }
};

// Only the weak slot: y_n relaxes to f1 / (f1 + r1) at the rate f1 + r1.
Gnurate weak_only(double f1, double r1) {
    Gnurate g{};
    g.rate_fwd_eff(1) = f1;
    g.rate_rev_eff(1) = r1;
    return g;
}

// Effective rates of all thirteen slots, of the sizes found near T9 = 0.9 and
// a baryon density of 1.6e-5 g cm^-3: every reaction of the network takes
// part, with the photodisintegration of deuterium the fastest.
Gnurate all_slots() {
    const double fwd[n_slots] = {2.0000e-02, 4.2406e-01, 5.1376e-03, 2.0336e+02, 1.7472e+02, 7.9904e+03, 2.4224e-03,
                                 7.7568e+03, 1.1962e+03, 1.3408e-04, 2.8032e+00, 2.6320e+04, 3.5520e-02};
    const double rev[n_slots] = {3.0000e-01, 3.7240e+01, 7.7286e-19, 1.7418e-16, 7.9153e-21, 0.0, 2.2037e-02,
                                 4.1028e-01, 0.0,        1.0384e+02, 0.0,        1.6353e-05, 0.0};
    Gnurate g{};
    for (int s = 1; s <= n_slots; ++s) {
        g.rate_fwd_eff(s) = fwd[s - 1];
        g.rate_rev_eff(s) = rev[s - 1];
    }
    return g;
}

Abund abund(double yn, double yp) {
    Abund y{};
    y(1) = yn;
    y(2) = yp;
    return y;
}

template <int N>
Vec<double, N> vec(std::initializer_list<double> v) {
    Vec<double, N> y{};
    int k = 1;
    for (double x : v) y(k++) = x;
    return y;
}

// |actual - exact| within n units of the last place of exact.
void expect_ulps(double actual, double exact, double n, const char* what) {
    EXPECT_NEAR(actual, exact, n * DBL_EPSILON * std::fabs(exact)) << what;
}

// Two-step decay chain A -> B -> C with rates k1 and k2 (s^-1): linear, stiff
// for k1 >> k2, A + B + C conserved.
struct DecayChain {
    double k1, k2;
    void rhs(const Vec<double, 3>& y, Vec<double, 3>& f, double h) {
        f(1) = h * (-k1 * y(1));
        f(2) = h * (k1 * y(1) - k2 * y(2));
        f(3) = h * (k2 * y(2));
    }
    void iteration_matrix(double gamma, const Vec<double, 3>&, Mat<3, 3>& m) {
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) m(i, j) = i == j ? 1.0 : 0.0;
        m(1, 1) = 1.0 + gamma * k1;
        m(2, 1) = -gamma * k1;
        m(2, 2) = 1.0 + gamma * k2;
        m(3, 2) = -gamma * k2;
    }
    // The exact solution from A = 1, B = C = 0.
    Vec<double, 3> exact(double t) const {
        Vec<double, 3> y;
        y(1) = bbn::cr::exp(-k1 * t);
        y(2) = k1 / (k2 - k1) * (bbn::cr::exp(-k1 * t) - bbn::cr::exp(-k2 * t));
        y(3) = 1.0 - y(1) - y(2);
        return y;
    }
};

// N uncoupled equations dy_k/dt = s_k - lambda_k y_k.
template <int N>
struct Diagonal {
    Vec<double, N> lambda;
    Vec<double, N> source;
    void rhs(const Vec<double, N>& y, Vec<double, N>& f, double h) {
        for (int k = 1; k <= N; ++k) f(k) = h * (source(k) - lambda(k) * y(k));
    }
    void iteration_matrix(double gamma, const Vec<double, N>&, Mat<N, N>& m) {
        for (int i = 1; i <= N; ++i)
            for (int j = 1; j <= N; ++j) m(i, j) = i == j ? 1.0 + gamma * lambda(i) : 0.0;
    }
};

// FNV-1a over the bytes of what a run produces, call by call.
struct Digest {
    std::uint64_t value = 1469598103934665603ull;
    void add(const void* p, std::size_t n) {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            value ^= c[i];
            value *= 1099511628211ull;
        }
    }
    void add(double v) { add(&v, sizeof v); }
    void add(std::int32_t v) { add(&v, sizeof v); }
};

struct RunStats {
    int calls = 0;
    int accepted = 0;
    int rejected = 0;
    int give_ups = 0;
    int status_mismatches = 0;  // calls whose status disagrees with their outcome
    double t = 0.0;
    std::uint64_t digest = 0;
};

// One call of gearstep as the driver saw it: the trial step and order going
// in, the outcome, and what came out (t after the call).
struct Call {
    StepOutcome outcome;
    double h_in;
    int q_in;
    double h;
    double dt;
    double t;
};

// A run in progress with the network driver's calling sequence on a system
// whose rates do not change: from t = 0 with first trial step h0 until an
// accepted step reaches t_end; a give-up counts as accepted. The digest
// takes y, h, dt, t, the order and the status after every call.
template <int N, class System>
class DriverRun {
public:
    DriverRun(GearState<N>& st, NewtonWork<N>& nw, System& sys, Vec<double, N>& y, double h0, double t_end,
        io::Console& console)
        : st_(st), nw_(nw), sys_(sys), y_(y), t_end_(t_end), console_(console), h_(h0), dt_(h0) {
        init_gear(st_, y_, h0);
    }
    bool done() const { return !(stats_.t < t_end_) || stats_.calls >= 100000; }
    Call next() {
        ++stats_.calls;
        Call c{StepOutcome::accepted, h_, st_.gearint.order, 0.0, 0.0, 0.0};
        c.outcome = gearstep(GearContext{st_, nw_, sys_, console_}, y_, h_, dt_, stats_.t, t_end_, status_);
        const std::int32_t status_expected = c.outcome == StepOutcome::rejected ? step_rejected : step_accepted;
        if (status_ != status_expected) ++stats_.status_mismatches;
        if (c.outcome == StepOutcome::rejected) {
            ++stats_.rejected;
        } else {
            ++stats_.accepted;
            if (c.outcome == StepOutcome::gave_up) ++stats_.give_ups;
            stats_.t = stats_.t + dt_;
        }
        for (int k = 1; k <= N; ++k) digest_.add(y_(k));
        digest_.add(h_);
        digest_.add(dt_);
        digest_.add(stats_.t);
        digest_.add(st_.gearint.order);
        digest_.add(status_);
        c.h = h_;
        c.dt = dt_;
        c.t = stats_.t;
        return c;
    }
    RunStats stats() const {
        RunStats s = stats_;
        s.digest = digest_.value;
        return s;
    }

private:
    GearState<N>& st_;
    NewtonWork<N>& nw_;
    System& sys_;
    Vec<double, N>& y_;
    double t_end_;
    io::Console& console_;
    double h_;
    double dt_;
    std::int32_t status_ = step_accepted;
    RunStats stats_;
    Digest digest_;
};

template <int N, class System, class OnCall>
RunStats drive(GearState<N>& st, NewtonWork<N>& nw, System& sys, Vec<double, N>& y, double h0, double t_end,
               io::Console& console, OnCall&& on_call) {
    DriverRun<N, System> run(st, nw, sys, y, h0, t_end, console);
    while (!run.done()) on_call(run.next());
    return run.stats();
}

template <int N, class System>
RunStats drive(GearState<N>& st, NewtonWork<N>& nw, System& sys, Vec<double, N>& y, double h0, double t_end,
               io::Console& console) {
    return drive(st, nw, sys, y, h0, t_end, console, [](const Call&) {});
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------- calcel

struct EqualStepRow {
    int q;
    double el[6];
    double coef_xi, coef_err_q, coef_err_down, coef_err_up, coef_d;
};

const EqualStepRow equal_step_table[] = {
    {1, {1, 1}, 2, -1.0 / 2, 0, -1.0 / 6, 1},
    {2, {1, 2, 1}, 3, -1.0 / 6, -1.0 / 2, -1.0 / 24, 1.0 / 2},
    {3, {1, 5.0 / 2, 2, 1.0 / 2}, 4, -1.0 / 10, -1.0 / 5, -1.0 / 50, 1.0 / 3},
    {4, {1, 17.0 / 6, 17.0 / 6, 7.0 / 6, 1.0 / 6}, 5, -6.0 / 85, -4.0 / 17, -1.0 / 85, 1.0 / 4},
    {5, {1, 37.0 / 12, 85.0 / 24, 15.0 / 8, 11.0 / 24, 1.0 / 24}, 6, -2.0 / 37, -18.0 / 37, -2.0 / 259, 1.0 / 5},
};

GearState<n_nuc> calcel_equal_steps(int q, double h) {
    GearState<n_nuc> st{};
    st.gearint.order = q;
    for (int i = 1; i <= gear_n_hist; ++i) st.gear.h_hist(i) = h;
    st.gearfact.coef_d = equal_step_table[q - 1].coef_d;  // so that coef_corr is 1
    calcel(st, h, 1);
    return st;
}

TEST(GearCalcel, EqualStepsGiveTheTabulatedCoefficients) {
    for (double h : {1.0, 3.7e-4, 2.385e3}) {
        for (const EqualStepRow& row : equal_step_table) {
            SCOPED_TRACE(::testing::Message() << "q = " << row.q << ", h = " << h);
            const GearState<n_nuc> st = calcel_equal_steps(row.q, h);
            EXPECT_EQ(st.gear.el(1), 1.0);
            for (int m = 2; m <= row.q + 1; ++m) expect_ulps(st.gear.el(m), row.el[m - 1], 4, "el");
            expect_ulps(st.gearfact.coef_xi, row.coef_xi, 4, "coef_xi");
            expect_ulps(st.gearfact.coef_err_q, row.coef_err_q, 8, "coef_err_q");
            expect_ulps(st.gearfact.coef_err_down, row.coef_err_down, 8, "coef_err_down");
            expect_ulps(st.gearfact.coef_err_up, row.coef_err_up, 8, "coef_err_up");
            expect_ulps(st.gearfact.coef_d, row.coef_d, 8, "coef_d");
            expect_ulps(st.gearfact.coef_corr, 1.0, 16, "coef_corr");
        }
    }
}

// With unit steps up to order 3 every intermediate is exact, so each
// coefficient is its rational rounded once.
TEST(GearCalcel, UnitStepsUpToOrderThreeAreCorrectlyRounded) {
    for (int q = 1; q <= 3; ++q) {
        SCOPED_TRACE(q);
        const EqualStepRow& row = equal_step_table[q - 1];
        const GearState<n_nuc> st = calcel_equal_steps(q, 1.0);
        for (int m = 1; m <= q + 1; ++m) EXPECT_EQ(st.gear.el(m), row.el[m - 1]);
        EXPECT_EQ(st.gearfact.coef_xi, row.coef_xi);
        EXPECT_EQ(st.gearfact.coef_err_q, row.coef_err_q);
        EXPECT_EQ(st.gearfact.coef_err_down, row.coef_err_down);
        EXPECT_EQ(st.gearfact.coef_err_up, row.coef_err_up);
        EXPECT_EQ(st.gearfact.coef_d, row.coef_d);
        EXPECT_EQ(st.gearfact.coef_corr, 1.0);
    }
}

TEST(GearCalcel, WithoutFlagTheOrderChangeConstantsAreZeroAndCoefCorrIsKept) {
    GearState<n_nuc> st = calcel_equal_steps(3, 0.5);
    st.gearfact.coef_corr = 2.385;
    calcel(st, 0.5, 0);
    EXPECT_EQ(st.gearfact.coef_err_down, 0.0);
    EXPECT_EQ(st.gearfact.coef_err_up, 0.0);
    EXPECT_EQ(st.gearfact.coef_corr, 2.385);
    EXPECT_EQ(st.gearfact.coef_err_q, -1.0 / 10);
}

// The corrector of the backward differentiation formulas: at equal steps
// el is that of (1 + x)(1 + x/2)...(1 + x/q), and the error constants take
// its el(2) (coef_err_q = -1 / ((q + 1) el(2))); without it the coefficients
// are the reference's, as tabulated above.
TEST(GearCalcel, BdfCorrectorAtEqualSteps) {
    struct Row {
        int q;
        double el[6];
    };
    const Row rows[] = {
        {1, {1, 1}},
        {2, {1, 3.0 / 2, 1.0 / 2}},
        {3, {1, 11.0 / 6, 1, 1.0 / 6}},
        {4, {1, 25.0 / 12, 35.0 / 24, 5.0 / 12, 1.0 / 24}},
        {5, {1, 137.0 / 60, 15.0 / 8, 17.0 / 24, 1.0 / 8, 1.0 / 120}},
    };
    for (double h : {1.0, 3.7e-4, 2.385e3}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << "q = " << row.q << ", h = " << h);
            GearState<n_nuc> st{};
            st.gearint.order = row.q;
            for (int i = 1; i <= gear_n_hist; ++i) st.gear.h_hist(i) = h;
            st.gearfact.coef_d = 1.0;
            GearState<n_nuc> ref = st;
            calcel(st, h, 1, true);
            calcel(ref, h, 1, false);
            EXPECT_EQ(st.gear.el(1), 1.0);
            for (int m = 2; m <= row.q + 1; ++m) expect_ulps(st.gear.el(m), row.el[m - 1], 8, "el");
            expect_ulps(st.gearfact.coef_err_q, -1.0 / ((row.q + 1) * row.el[1]), 16, "coef_err_q");
            // The step history alone enters xi and coef_d.
            EXPECT_EQ(st.gearfact.coef_xi, ref.gearfact.coef_xi);
            EXPECT_EQ(st.gearfact.coef_d, ref.gearfact.coef_d);
            const GearState<n_nuc> tab = calcel_equal_steps(row.q, h);
            EXPECT_EQ(std::memcmp(&ref.gear.el, &tab.gear.el, sizeof ref.gear.el), 0);
        }
    }
}

// Unequal steps: the current step is not part of T_i.
TEST(GearCalcel, UnequalStepsAtOrderTwo) {
    GearState<n_nuc> st{};
    st.gearint.order = 2;
    st.gear.h_hist(1) = 0.25;
    st.gear.h_hist(2) = 0.125;
    st.gearfact.coef_d = 1.0;
    calcel(st, 1.0, 1);
    // alpha = h / H1 = 4, xi = (h + H1) / H1 = 5, prod = 4.
    EXPECT_EQ(st.gear.el(2), 5.0);
    EXPECT_EQ(st.gear.el(3), 4.0);
    EXPECT_EQ(st.gearfact.coef_xi, 6.0);
    EXPECT_EQ(st.gearfact.coef_err_q, -1.0 / 30);
    EXPECT_EQ(st.gearfact.coef_d, 6.0 / 24);
    EXPECT_EQ(st.gearfact.coef_err_down, -1.0 / 5);              // -(4/4) / (1 x 5)
    EXPECT_EQ(st.gearfact.coef_err_up, -(1.375 / 1.0) / 360.0);  // (h + H1 + H2) / h over 4 x 3 x 5 x 6
    EXPECT_EQ(st.gearfact.coef_corr, 64.0 * 0.25);               // (h / H1)^3 coef_d / d_old
}

// The coefficients depend on the step history alone, not on the size of the
// system the state belongs to.
TEST(GearCalcel, SameCoefficientsForEverySystemSize) {
    GearState<n_nuc> st8{};
    GearState<1> st1{};
    GearState<13> st13{};
    const double hist[gear_n_hist] = {0.3, 0.7, 0.11, 1.9, 0.05, 2.385, 0.6};
    for (int i = 1; i <= gear_n_hist; ++i) {
        st8.gear.h_hist(i) = hist[i - 1];
        st1.gear.h_hist(i) = hist[i - 1];
        st13.gear.h_hist(i) = hist[i - 1];
    }
    for (int q = 1; q <= gear_max_order; ++q) {
        SCOPED_TRACE(q);
        st8.gearint.order = st1.gearint.order = st13.gearint.order = q;
        calcel(st8, 0.45, 1);
        calcel(st1, 0.45, 1);
        calcel(st13, 0.45, 1);
        EXPECT_EQ(std::memcmp(&st8.gearfact, &st1.gearfact, sizeof(Gearfact)), 0);
        EXPECT_EQ(std::memcmp(&st8.gearfact, &st13.gearfact, sizeof(Gearfact)), 0);
        EXPECT_EQ(std::memcmp(&st8.gear.el, &st1.gear.el, sizeof st8.gear.el), 0);
        EXPECT_EQ(std::memcmp(&st8.gear.el, &st13.gear.el, sizeof st8.gear.el), 0);
    }
}

// ------------------------------------------------- prediction, reduceord

TEST(GearPredict, PascalTriangleAndExactRetraction) {
    GearState<n_nuc> st{};
    st.gearint.order = 3;
    for (int j = 1; j <= 4; ++j) st.gear.zn(5, j) = 1.0;
    gearpredict(st);
    EXPECT_EQ(st.gear.zn(5, 1), 4.0);
    EXPECT_EQ(st.gear.zn(5, 2), 6.0);
    EXPECT_EQ(st.gear.zn(5, 3), 4.0);
    EXPECT_EQ(st.gear.zn(5, 4), 1.0);
    gearretract(st);
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(st.gear.zn(5, j), 1.0);
    // The other rows were zero and stay so.
    for (int k = 1; k <= n_nuc; ++k) {
        if (k == 5) continue;
        for (int j = 1; j <= gear_n_cols; ++j) EXPECT_EQ(st.gear.zn(k, j), 0.0) << k << "," << j;
    }
}

// Every row of an odd-sized state is predicted, the last one included.
TEST(GearPredict, EveryRowOfAnOddSizedSystem) {
    GearState<3> st{};
    st.gearint.order = 5;
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 6; ++j) st.gear.zn(k, j) = k;
    gearpredict(st);
    // Pascal's triangle: with equal columns, zn(., j) becomes k C(6, j).
    const double binomial[6] = {6.0, 15.0, 20.0, 15.0, 6.0, 1.0};
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(st.gear.zn(k, j), k * binomial[j - 1]) << k << "," << j;
    gearretract(st);
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(st.gear.zn(k, j), k) << k << "," << j;
}

// The prediction at every order and for even and odd sizes is, bit for
// bit, the plain column-by-column sums (including NaN, infinities and signed
// zeros); the columns above q + 1 are left alone.
// Every entry of the Nordsieck columns the same bits (any NaN matching any
// NaN); the first difference is a fatal failure naming order, trial and entry.
template <int N>
void expect_same_columns(const Mat<N, gear_n_cols>& got, const Mat<N, gear_n_cols>& want, int q, int trial) {
    for (int k = 1; k <= N; ++k)
        for (int j = 1; j <= gear_n_cols; ++j) {
            const double a = got(k, j);
            const double b = want(k, j);
            ASSERT_TRUE((std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0)
                << "q " << q << " trial " << trial << " (" << k << "," << j << ")";
        }
}

template <int N>
void prediction_equals_plain_sums(std::uint64_t seed) {
    SCOPED_TRACE(::testing::Message() << "N = " << N);
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double specials[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, 1e-310, 1e308};
    for (int q = 1; q <= gear_max_order; ++q)
        for (int trial = 0; trial < 20; ++trial) {
            GearState<N> st{};
            st.gearint.order = q;
            for (int k = 1; k <= N; ++k)
                for (int j = 1; j <= gear_n_cols; ++j)
                    st.gear.zn(k, j) = (k + j + trial) % 9 == 0 ? specials[(k * j + trial) % 7] : u(gen) * 1e3;
            Mat<N, gear_n_cols> plain = st.gear.zn;
            for (int i = 1; i <= q; ++i)
                for (int j = q; j >= i; --j)
                    for (int k = 1; k <= N; ++k) plain(k, j) = plain(k, j) + plain(k, j + 1);
            gearpredict(st);
            expect_same_columns(st.gear.zn, plain, q, trial);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

TEST(GearPredict, EqualsThePlainSumsAtEveryOrder) {
    prediction_equals_plain_sums<n_nuc>(61);
    prediction_equals_plain_sums<1>(62);
    prediction_equals_plain_sums<3>(63);
    prediction_equals_plain_sums<7>(64);
}

// The correction of an accepted step, two rows a pair, is bit for bit the
// plain zn(k, j) + el(j) corr(k) for the columns 1..q+1, for even and odd
// sizes. The error makes the step ratio exactly 1 (order 1 and 3 without a
// change of order: 0.25 (eps/err)^(1/(2(q+1))) with eps/err = 4^(2(q+1))),
// so the rescaling leaves the corrected values as they are.
template <int N>
void correction_equals_plain_sums(std::uint64_t seed) {
    SCOPED_TRACE(::testing::Message() << "N = " << N);
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double specials[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, 1e-310};
    for (int q : {1, 3})
        for (int trial = 0; trial < 20; ++trial) {
            GearState<N> st{};
            st.gearint.order = q;
            for (int k = 1; k <= N; ++k) {
                st.gear.corr(k) = (k + trial) % 5 == 0 ? specials[(k + trial) % 6] : u(gen);
                for (int j = 1; j <= gear_n_cols; ++j)
                    st.gear.zn(k, j) = (k * j + trial) % 11 == 0 ? specials[(j + trial) % 6] : 100.0 * u(gen);
            }
            for (int j = 1; j <= 8; ++j) st.gear.el(j) = j % 4 == 0 ? -0.0 : u(gen);
            Mat<N, gear_n_cols> plain = st.gear.zn;
            for (int j = 1; j <= q + 1; ++j)
                for (int k = 1; k <= N; ++k) plain(k, j) = plain(k, j) + st.gear.el(j) * st.gear.corr(k);
            const double eps = 1e-7;
            const Vec<double, 3> errs{{eps / std::ldexp(1.0, 4 * (q + 1)), 0.0, 0.0}};
            Vec<double, N> y{};
            const Vec<double, N> yc{};
            double h = 0.5;
            double dt_taken = 0.0;
            gear_detail::accept_step(st, y, yc, h, dt_taken, 0.0, 1e9, 0, errs, eps);
            ASSERT_EQ(h, 0.5) << "q " << q;
            ASSERT_EQ(st.gearint.order, q);
            expect_same_columns(st.gear.zn, plain, q, trial);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

TEST(GearAccept, CorrectionEqualsThePlainSums) {
    correction_equals_plain_sums<n_nuc>(71);
    correction_equals_plain_sums<1>(72);
    correction_equals_plain_sums<5>(73);
}

void fill_zn(GearState<n_nuc>& st) {
    for (int k = 1; k <= n_nuc; ++k)
        for (int j = 1; j <= gear_n_cols; ++j) st.gear.zn(k, j) = 0.125 * k + 0.5 * j;
}

TEST(GearReduceord, OrderTwoChangesNothing) {
    GearState<n_nuc> st{};
    st.gearint.order = 2;
    st.gear.h_hist(1) = 0.3;
    fill_zn(st);
    const Mat<n_nuc, gear_n_cols> before = st.gear.zn;
    reduceord(st, 0.7);
    for (int k = 1; k <= n_nuc; ++k)
        for (int j = 1; j <= gear_n_cols; ++j) EXPECT_EQ(st.gear.zn(k, j), before(k, j)) << k << "," << j;
    EXPECT_EQ(st.gearint.order, 2);
}

TEST(GearReduceord, OrderFourSubtractsTheProductCoefficients) {
    GearState<n_nuc> st{};
    st.gearint.order = 4;
    st.gear.h_hist(1) = 0.5;   // T_1 / h = 0.5
    st.gear.h_hist(2) = 0.25;  // T_2 / h = 0.75
    fill_zn(st);
    const Mat<n_nuc, gear_n_cols> before = st.gear.zn;
    reduceord(st, 1.0);
    // (x + 0.5)(x + 0.75) = x^2 + 1.25 x + 0.375
    for (int k = 1; k <= n_nuc; ++k) {
        EXPECT_EQ(st.gear.zn(k, 1), before(k, 1));
        EXPECT_EQ(st.gear.zn(k, 2), before(k, 2));
        EXPECT_EQ(st.gear.zn(k, 3), before(k, 3) - 0.375 * before(k, 5));
        EXPECT_EQ(st.gear.zn(k, 4), before(k, 4) - 1.25 * before(k, 5));
        EXPECT_EQ(st.gear.zn(k, 5), before(k, 5));
    }
    EXPECT_EQ(st.gearint.order, 4);  // lowering it is the caller's
}

// ------------------------------------------------------------ steplimiter

struct LimiterCase {
    double ratio_in, t, h, t_end;
    std::int32_t change_in;
    double ratio_out;
    std::int32_t change_out;
};

TEST(GearSteplimiter, BoundsAndEndOfRun) {
    const LimiterCase cases[] = {
        {3.5, 0.0, 1.0, 100.0, +1, 3.5, +1},
        {nan, 0.0, 1.0, 100.0, -1, 10.0, -1},
        {inf, 0.0, 1.0, 100.0, 0, 10.0, 0},
        {25.0, 0.0, 1.0, 100.0, +1, 10.0, +1},
        {0.05, 0.0, 1.0, 100.0, 0, 0.1, 0},
        {0.0, 0.0, 1.0, 100.0, 0, 0.1, 0},
        {-4.0, 0.0, 1.0, 100.0, -1, 0.1, -1},
        // the cut: 0.5 + 0.25 + 2 x 0.25 > 1, ratio = 0.25 / 0.25
        {2.0, 0.5, 0.25, 1.0, +1, 1.0, 0},
        // the cut can go far below 0.1: 1 - (0.5 + 0.5) = 0
        {0.05, 0.5, 0.5, 1.0, -1, 0.0, 0},
        {nan, 0.5, 0.25, 1.0, -1, 1.0, 0},
        // landing exactly on the end is not a cut
        {2.0, 0.25, 0.25, 1.0, +1, 2.0, +1},
    };
    for (const LimiterCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ratio " << c.ratio_in << " t " << c.t << " h " << c.h);
        double ratio = c.ratio_in;
        std::int32_t change = c.change_in;
        steplimiter(ratio, c.t, c.h, c.t_end, change);
        EXPECT_EQ(ratio, c.ratio_out);
        EXPECT_EQ(change, c.change_out);
    }
}

// ------------------------------------------------------------- gearstep

// What a run starts from, and what it inherits from the run before.
TEST(GearStep, InitGearResetsOnlyTheStartOfARun) {
    GearState<n_nuc> st{};
    for (int j = 1; j <= gear_n_hist; ++j) st.gear.h_hist(j) = 0.5 * j;
    for (int k = 1; k <= n_nuc; ++k) {
        st.gear.corr(k) = 1.5 * k;
        st.gear.corr_prev(k) = -2.5 * k;
        for (int j = 1; j <= gear_n_cols; ++j) st.gear.zn(k, j) = 3.0;
    }
    st.gearint = Gearint{4, 17, 6};
    st.gearfact = Gearfact{1.1, 2.2, 3.3, -4.4, -5.5, -6.6};
    Abund y = abund(0.25, 0.75);
    y(6) = 1e-3;
    init_gear(st, y, 2.385e-6);

    EXPECT_EQ(st.gearint.order, 1);
    EXPECT_EQ(st.gearint.steps_at_order, 17);
    EXPECT_EQ(st.gearint.fail_count, 6);
    EXPECT_EQ(st.gear.h_cur, 2.385e-6);
    EXPECT_EQ(st.gear.h_hist(1), 0.5);
    for (int j = 2; j <= gear_n_hist; ++j) EXPECT_EQ(st.gear.h_hist(j), 0.0);
    for (int k = 1; k <= n_nuc; ++k) {
        EXPECT_EQ(st.gear.zn(k, 1), y(k));
        for (int j = 2; j <= gear_n_cols; ++j) EXPECT_EQ(st.gear.zn(k, j), 0.0);
        EXPECT_EQ(st.gear.corr(k), 1.5 * k);
        EXPECT_EQ(st.gear.corr_prev(k), -2.5 * k);
    }
    EXPECT_EQ(st.gearfact.coef_xi, 1.1);
    EXPECT_EQ(st.gearfact.coef_d, 2.2);
    EXPECT_EQ(st.gearfact.coef_corr, 3.3);
    EXPECT_EQ(st.gearfact.coef_err_q, -4.4);
    EXPECT_EQ(st.gearfact.coef_err_down, -5.5);
    EXPECT_EQ(st.gearfact.coef_err_up, -6.6);
}

TEST(GearStep, FirstStepOfARunIsBackwardEuler) {
    NetworkBench b;
    const double f1 = 6.0, r1 = 4.0, h0 = 1e-6;
    b.sys.rates = weak_only(f1, r1);
    const Abund y0 = abund(0.3, 0.7);
    Abund y = y0;
    init_gear(b.st, y, h0);
    double h = h0, dt = 0.0;
    std::int32_t status = 0;
    const StepOutcome outcome = b.step(y, h, dt, 0.0, 1e3, status);

    ASSERT_EQ(outcome, StepOutcome::accepted);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(b.console.lines.empty());
    EXPECT_EQ(dt, h0);
    EXPECT_EQ(b.st.gearint.order, 1);
    EXPECT_EQ(b.st.gearint.steps_at_order, 1);
    EXPECT_EQ(b.st.gearint.fail_count, 0);
    EXPECT_EQ(b.st.gear.h_hist(1), h0);

    // yc = y + h dY/dt(yc), solved for the linear weak system.
    const double yn_be = (0.3 + h0 * f1 * (0.3 + 0.7)) / (1.0 + h0 * (f1 + r1));
    EXPECT_NEAR(y(1), yn_be, 1e-15);
    EXPECT_NEAR(y(2), 1.0 - yn_be, 1e-15);
    for (int k = 3; k <= n_nuc; ++k) EXPECT_EQ(y(k), 0.0);

    // zn(., 2) = yc - y, rescaled by the next ratio; err_q with weights
    // max(y, 1e-8) and coefficient 1/2.
    double sum = 0.0;
    for (int k = 1; k <= n_nuc; ++k) {
        const double w = y0(k) > 1e-8 ? y0(k) : 1e-8;
        const double e = (y(k) - y0(k)) / w;
        sum = sum + e * e;
    }
    const double err_q = 0.5 * sum;
    double ratio = 0.25 * bbn::cr::pow(1e-7 / err_q, 0.25);
    ASSERT_GT(ratio, 0.1);
    ASSERT_LT(ratio, 10.0);
    EXPECT_EQ(h, ratio * h0);
    EXPECT_EQ(b.st.gear.h_cur, h);
    for (int k = 1; k <= n_nuc; ++k) {
        EXPECT_EQ(b.st.gear.zn(k, 1), y(k));
        EXPECT_EQ(b.st.gear.zn(k, 2), (y(k) - y0(k)) * ratio);
        EXPECT_EQ(b.st.gear.corr_prev(k), y(k) - y0(k));
    }
}

// The corrector rejects corrected abundances below -1e-20; with no rates
// 7Be takes part in no reaction, so it keeps its start value through the
// iteration.
TEST(GearStep, NegativeAbundanceLimit) {
    struct Case {
        double y_be;
        StepOutcome outcome;
        std::int32_t status;
        std::int32_t fail_count;
        double h_factor;
    };
    const Case cases[] = {
        // fails, is retried at once, fails again: err_q = 0 gives the largest shrink
        {-2e-20, StepOutcome::rejected, -1, 2, 0.5},
        // not below the limit; zero error gives the largest growth
        {-1e-20, StepOutcome::accepted, 0, 0, 10.0},
        {-1e-21, StepOutcome::accepted, 0, 0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y_be);
        NetworkBench b;
        Abund y = abund(0.5, 0.5);
        y(8) = c.y_be;
        init_gear(b.st, y, 1e-3);
        double h = 1e-3, dt = -1.0;
        std::int32_t status = 0;
        EXPECT_EQ(b.step(y, h, dt, 0.0, 1e3, status), c.outcome);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(b.st.gearint.fail_count, c.fail_count);
        EXPECT_EQ(h, c.h_factor * 1e-3);
        EXPECT_EQ(y(8), c.y_be);
        EXPECT_EQ(dt, c.status == -1 ? h : 1e-3);
        EXPECT_TRUE(b.console.lines.empty());
    }
}

// A converged step with an enormous error estimate shrinks by the smallest
// ratio and keeps the start abundances.
TEST(GearStep, RejectionRatioHasALowerBound) {
    NetworkBench b;
    b.sys.rates = weak_only(4e3, 6e3);
    const Abund y0 = abund(0.0, 1.0);
    Abund y = y0;
    init_gear(b.st, y, 1.0);
    double h = 1.0, dt = 0.0;
    std::int32_t status = 0;
    EXPECT_EQ(b.step(y, h, dt, 0.0, 1e3, status), StepOutcome::rejected);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(b.st.gearint.fail_count, 1);  // converged, so no repeat within the call
    EXPECT_EQ(h, 1e-4);
    EXPECT_EQ(dt, 1e-4);
    EXPECT_EQ(b.st.gear.h_cur, 1e-4);
    for (int k = 1; k <= n_nuc; ++k) {
        EXPECT_EQ(y(k), y0(k));
        EXPECT_EQ(b.st.gear.zn(k, 1), y0(k));
    }
}

TEST(GearStep, EndOfRunCutsTheNextStep) {
    NetworkBench b;
    const double h0 = 1e-6, t = 0.5;
    const double t_end = t + h0 + 0.8e-6;  // shorter than the step the error would allow
    b.sys.rates = weak_only(6.0, 4.0);
    Abund y = abund(0.3, 0.7);
    init_gear(b.st, y, h0);
    double h = h0, dt = 0.0;
    std::int32_t status = 0;
    ASSERT_EQ(b.step(y, h, dt, t, t_end, status), StepOutcome::accepted);
    ASSERT_EQ(status, 0);
    // (t_end - (t + h0)) / h0 x h0: exact up to the rounding of that product
    EXPECT_NEAR(h, t_end - (t + h0), 1.0 * DBL_EPSILON * (t_end - (t + h0)));
    EXPECT_EQ(b.st.gearint.order, 1);

    // The same step with the end far away is not cut: the end of the run is
    // the one passed in, nothing else.
    NetworkBench far;
    far.sys.rates = weak_only(6.0, 4.0);
    Abund y2 = abund(0.3, 0.7);
    init_gear(far.st, y2, h0);
    double h2 = h0, dt2 = 0.0;
    std::int32_t status2 = 0;
    ASSERT_EQ(far.step(y2, h2, dt2, t, 1e3, status2), StepOutcome::accepted);
    EXPECT_GT(h2, 2.0 * (t_end - (t + h0)));
    for (int k = 1; k <= n_nuc; ++k) EXPECT_EQ(y2(k), y(k)) << k;
}

// Ten failures of one step: retry at once, shrink, fall back to order 1,
// shrink, then give up with the line and status 0, leaving the prediction in
// zn and h, dt_taken and y as they were.
TEST(GearStep, FailureSequenceAndGiveUp) {
    NetworkBench b;
    b.sys.rates = weak_only(nan, nan);
    // Dyadic values so that prediction and retraction are exact.
    Abund y0 = abund(0.5, 0.25);
    y0(6) = 0.0625;
    init_gear(b.st, y0, 0.5);
    b.st.gearint.order = 3;
    b.st.gearint.steps_at_order = 1;  // flag stays 0
    b.st.gear.h_hist(1) = 0.5;
    b.st.gear.h_hist(2) = 0.5;
    for (int j = 2; j <= 4; ++j) {
        b.st.gear.zn(1, j) = 0.125;
        b.st.gear.zn(2, j) = -0.0625;
    }
    Abund y = y0;
    double h = 0.5, dt = 0.0;
    std::int32_t status = 0;
    const double t_end = 1e3;

    // 1st and 2nd failure in the first call; NaN error gives ratio 0.5.
    EXPECT_EQ(b.step(y, h, dt, 0.0, t_end, status), StepOutcome::rejected);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(b.st.gearint.fail_count, 2);
    EXPECT_EQ(h, 0.25);
    EXPECT_EQ(dt, 0.25);
    EXPECT_EQ(b.st.gearint.order, 3);

    // 3rd: order 1, h unchanged.
    EXPECT_EQ(b.step(y, h, dt, 0.0, t_end, status), StepOutcome::rejected);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(b.st.gearint.fail_count, 3);
    EXPECT_EQ(b.st.gearint.order, 1);
    EXPECT_EQ(b.st.gearint.steps_at_order, 1);
    EXPECT_EQ(h, 0.25);
    EXPECT_EQ(dt, 0.25);

    // 4th to 9th: halving.
    double h_expected = 0.25;
    for (int n = 4; n <= 9; ++n) {
        EXPECT_EQ(b.step(y, h, dt, 0.0, t_end, status), StepOutcome::rejected);
        h_expected = 0.5 * h_expected;
        EXPECT_EQ(status, -1);
        EXPECT_EQ(b.st.gearint.fail_count, n);
        EXPECT_EQ(h, h_expected);
        EXPECT_EQ(dt, h_expected);
    }
    for (int k = 1; k <= n_nuc; ++k) EXPECT_EQ(y(k), y0(k)) << k;
    EXPECT_TRUE(b.console.lines.empty());

    // 10th: give up.
    Abund zn2;
    for (int k = 1; k <= n_nuc; ++k) zn2(k) = b.st.gear.zn(k, 2);
    dt = 2.385;
    EXPECT_EQ(b.step(y, h, dt, 0.0, t_end, status), StepOutcome::gave_up);
    EXPECT_EQ(b.console.lines, std::vector<std::string>{"NO CONVERGENCE     10 ITERATIONS"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(b.st.gearint.fail_count, 10);
    EXPECT_EQ(h, h_expected);
    EXPECT_EQ(dt, 2.385);
    for (int k = 1; k <= n_nuc; ++k) {
        EXPECT_EQ(y(k), y0(k)) << k;
        EXPECT_EQ(b.st.gear.zn(k, 1), y0(k) + zn2(k)) << k;  // the prediction stays
    }
}

// Mirrors the driver's loop with fixed rates: the weak system relaxing to
// y_n = f1 / (f1 + r1) at the rate f1 + r1 = 1e4 s^-1, over a hundred
// relaxation times.
TEST(GearStep, StiffRelaxationFollowsTheExponential) {
    const double f1 = 4e3, r1 = 6e3, lambda = f1 + r1, y_eq = f1 / lambda;
    const double t_end = 1e-2;
    NetworkBench b;
    b.sys.rates = weak_only(f1, r1);
    Abund y = abund(0.9, 0.1);
    int order_ups = 0, order_downs = 0;
    double worst = 0.0;
    const RunStats s = drive(b.st, b.nw, b.sys, y, 1e-6, t_end, b.console, [&](const Call& c) {
        const double ratio = c.h / c.h_in;
        const int q = b.st.gearint.order;
        if (c.outcome == StepOutcome::rejected) {
            if (b.st.gearint.fail_count == 3) {
                EXPECT_EQ(c.h, c.h_in);
                EXPECT_EQ(q, 1);
            } else {
                EXPECT_GE(ratio, 1e-4 * (1 - 1e-15));
                EXPECT_LE(ratio, 0.5 * (1 + 1e-15));
                EXPECT_EQ(q, c.q_in);
            }
            return;
        }
        EXPECT_EQ(c.outcome, StepOutcome::accepted);
        EXPECT_EQ(c.dt, c.h_in);
        EXPECT_LE(std::abs(q - c.q_in), 1);
        EXPECT_GE(q, 1);
        EXPECT_LE(q, 5);
        if (q > c.q_in) {
            ++order_ups;
            for (int k = 1; k <= n_nuc; ++k) EXPECT_EQ(b.st.gear.zn(k, q + 1), 0.0);
        }
        if (q < c.q_in) ++order_downs;
        if (c.t + c.h < t_end * (1 - 1e-12)) {  // not cut by the end of the run
            EXPECT_GE(ratio, 0.1 * (1 - 1e-15));
            EXPECT_LE(ratio, 10.0 * (1 + 1e-15));
        }
        const double exact = y_eq + (0.9 - y_eq) * bbn::cr::exp(-lambda * c.t);
        worst = std::fmax(worst, std::fabs(y(1) - exact));
        EXPECT_NEAR(y(1) + y(2), 1.0, 1e-13);  // rounding accumulates over the steps
    });
    EXPECT_EQ(s.status_mismatches, 0);
    EXPECT_EQ(s.give_ups, 0);
    EXPECT_NEAR(s.t, t_end, 1e-15);
    EXPECT_LT(worst, 5e-5);  // local error test at 1e-7 on weighted squares
    EXPECT_NEAR(y(1), y_eq, 1e-9);
    EXPECT_GT(s.rejected, 0);
    EXPECT_GT(order_ups, 0);
    EXPECT_GT(order_downs, 0);
    EXPECT_TRUE(b.console.lines.empty());
    RecordProperty("accepted", s.accepted);
    RecordProperty("rejected", s.rejected);
}

// Whole runs on the network equations, bit for bit: the weak relaxation
// above, and every slot active from free nucleons and from a mixture with
// all eight nuclides present (two-body terms make the corrector iterate on a
// Jacobian that changes with y). The expected values were recorded with the
// integrator as it was when it served the network alone, before its records
// became the caller's: step counts, final abundances and a digest of every
// call pin the arithmetic of each step.
TEST(GearStep, NetworkRunsAreReproducedBitForBit) {
    struct Case {
        const char* name;
        Gnurate rates;
        Abund y0;
        double t_end;
        int calls, accepted, rejected, final_order;
        double y_end[n_nuc];
        std::uint64_t digest;
    };
    Abund mix;
    const double mix_values[n_nuc] = {1e-3, 0.75, 1e-4, 1e-5, 1e-5, 0.06, 1e-9, 1e-9};
    for (int k = 1; k <= n_nuc; ++k) mix(k) = mix_values[k - 1];
    const Case cases[] = {
        {"weak relaxation", weak_only(4e3, 6e3), abund(0.9, 0.1), 1e-2, 91, 90, 1, 1,
         {0x1.99999999cf047p-2, 0x1.3333333318845p-1, 0, 0, 0, 0, 0, 0},
         0xc68d7ec7de31cd0bull},
        {"all slots from n, p", all_slots(), abund(0.15, 0.85), 100.0, 415, 395, 20, 2,
         {0x1.ea7c82516b3b6p-5, 0x1.cf1f6b8e124fap-1, 0x1.40491ec5d7901p-11, 0x1.f4bbd9ed55c1p-17,
          0x1.abb83e907684ep-24, 0x1.192bf7ba01384p-7, 0x1.09ecd179eb633p-33, 0x1.3f791523efd07p-54},
         0xa81f5b8ec0d761c4ull},
        {"all slots from a mixture", all_slots(), mix, 1e3, 477, 471, 6, 1,
         {0x1.5378626804279p-5, 0x1.3f0538091e6a5p-1, 0x1.32e37f8ab060dp-12, 0x1.e6981e9361fa2p-18,
          0x1.32fd5c50ddf33p-25, 0x1.4df433fd28404p-4, 0x1.bd34fffae5d15p-31, 0x1.810aab306d08ap-52},
         0x36d771c24069b47dull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkBench b;
        b.sys.rates = c.rates;
        Abund y = c.y0;
        double residual_start = 0.0, residual_end = 0.0;
        bconserv(y, residual_start);
        const RunStats s = drive(b.st, b.nw, b.sys, y, 1e-6, c.t_end, b.console);
        EXPECT_EQ(s.calls, c.calls);
        EXPECT_EQ(s.accepted, c.accepted);
        EXPECT_EQ(s.rejected, c.rejected);
        EXPECT_EQ(s.give_ups, 0);
        EXPECT_EQ(s.status_mismatches, 0);
        EXPECT_EQ(s.t, c.t_end);
        EXPECT_EQ(b.st.gearint.order, c.final_order);
        for (int k = 1; k <= n_nuc; ++k) EXPECT_TRUE(same_bits(y(k), c.y_end[k - 1])) << k << ": " << y(k);
        EXPECT_EQ(s.digest, c.digest);
        // The network conserves baryon number, the integrator only nearly:
        // the rounding of the corrections (differences of values near 1)
        // reaches the higher Nordsieck columns, which every growth of the
        // step scales up by ratio^(j-1), and the first steps grow by tens of
        // orders of magnitude. The drift stays below the driver's
        // tolerance of 1e-10.
        bconserv(y, residual_end);
        EXPECT_LT(std::fabs(residual_end - residual_start), 1e-10);
        for (int k = 1; k <= n_nuc; ++k) EXPECT_GE(y(k), 0.0) << k;
        EXPECT_TRUE(b.console.lines.empty());
    }
}

// ---------------------------------------------- systems other than the network

// The first step of a run is backward Euler whatever the size of the system.
template <int N>
void first_step_is_backward_euler() {
    SCOPED_TRACE(::testing::Message() << "N = " << N);
    Diagonal<N> sys;
    Vec<double, N> y0;
    for (int k = 1; k <= N; ++k) {
        sys.lambda(k) = 3.0 * k;
        sys.source(k) = k % 2 == 0 ? 0.0 : 1.5;
        y0(k) = 1.0 / k;
    }
    GearState<N> st{};
    NewtonWork<N> nw{};
    io::CaptureConsole console;
    const double h0 = 1e-6;
    Vec<double, N> y = y0;
    init_gear(st, y, h0);
    double h = h0, dt = 0.0;
    std::int32_t status = 0;
    ASSERT_EQ(gearstep(GearContext{st, nw, sys, console}, y, h, dt, 0.0, 1e3, status), StepOutcome::accepted);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dt, h0);
    EXPECT_EQ(st.gearint.order, 1);
    EXPECT_TRUE(console.lines.empty());
    double sum = 0.0;
    for (int k = 1; k <= N; ++k) {
        const double be = (y0(k) + h0 * sys.source(k)) / (1.0 + h0 * sys.lambda(k));
        EXPECT_NEAR(y(k), be, 1e-15) << k;
        const double w = y0(k) > 1e-8 ? y0(k) : 1e-8;
        const double e = (y(k) - y0(k)) / w;
        sum = sum + e * e;
    }
    const double ratio = 0.25 * bbn::cr::pow(1e-7 / (0.5 * sum), 0.25);
    ASSERT_GT(ratio, 0.1);
    ASSERT_LT(ratio, 10.0);
    EXPECT_EQ(h, ratio * h0);
    for (int k = 1; k <= N; ++k) {
        EXPECT_EQ(st.gear.zn(k, 1), y(k));
        EXPECT_EQ(st.gear.zn(k, 2), (y(k) - y0(k)) * ratio);
    }
}

TEST(GearGeneric, FirstStepIsBackwardEulerForAnySize) {
    first_step_is_backward_euler<1>();
    first_step_is_backward_euler<2>();
    first_step_is_backward_euler<3>();
    first_step_is_backward_euler<12>();
}

// A system that records what the integrator asks of it.
struct Recorder {
    Diagonal<2> inner;
    bool poison = false;  // right-hand side NaN: the corrector never converges
    int rhs_calls = 0;
    int matrix_calls = 0;
    std::vector<double> rhs_h;
    std::vector<double> gammas;
    std::vector<Vec<double, 2>> rhs_y;
    std::vector<Vec<double, 2>> matrix_y;
    void rhs(const Vec<double, 2>& y, Vec<double, 2>& f, double h) {
        ++rhs_calls;
        rhs_h.push_back(h);
        rhs_y.push_back(y);
        inner.rhs(y, f, h);
        if (poison) f(1) = nan;
    }
    void iteration_matrix(double gamma, const Vec<double, 2>& y, Mat<2, 2>& m) {
        ++matrix_calls;
        gammas.push_back(gamma);
        matrix_y.push_back(y);
        inner.iteration_matrix(gamma, y, m);
    }
};

// One iteration matrix per attempt, at the predicted values with gamma =
// h / el(2); the right-hand side with the trial step, starting from the
// prediction; the corrector stops at the second iteration at the earliest
// and after the fourth at the latest.
TEST(GearGeneric, WhatTheIntegratorAsksOfTheSystem) {
    {
        SCOPED_TRACE("linear system, accepted first step");
        Recorder sys;
        sys.inner.lambda = vec<2>({2.0, 5.0});
        sys.inner.source = vec<2>({0.0, 1.0});
        GearState<2> st{};
        NewtonWork<2> nw{};
        io::CaptureConsole console;
        Vec<double, 2> y = vec<2>({1.0, 0.5});
        init_gear(st, y, 1e-5);
        double h = 1e-5, dt = 0.0;
        std::int32_t status = 0;
        ASSERT_EQ(gearstep(GearContext{st, nw, sys, console}, y, h, dt, 0.0, 1.0, status), StepOutcome::accepted);
        EXPECT_EQ(sys.matrix_calls, 1);
        EXPECT_EQ(sys.rhs_calls, 2);  // Newton is exact on a linear system; the second iteration confirms it
        EXPECT_EQ(sys.gammas[0], 1e-5);  // el(2) = 1 at order 1
        EXPECT_EQ(sys.matrix_y[0](1), 1.0);
        EXPECT_EQ(sys.matrix_y[0](2), 0.5);
        EXPECT_EQ(sys.rhs_y[0](1), 1.0);
        EXPECT_EQ(sys.rhs_y[0](2), 0.5);
        for (double hh : sys.rhs_h) EXPECT_EQ(hh, 1e-5);

        // The next step predicts from the Nordsieck array.
        const Diagonal<2> inner = sys.inner;
        sys = Recorder{};
        sys.inner = inner;
        const double h1 = h;
        Vec<double, 2> yp;
        for (int k = 1; k <= 2; ++k) yp(k) = st.gear.zn(k, 1) + st.gear.zn(k, 2);
        ASSERT_EQ(gearstep(GearContext{st, nw, sys, console}, y, h, dt, dt, 1.0, status), StepOutcome::accepted);
        EXPECT_EQ(sys.matrix_calls, 1);
        EXPECT_EQ(sys.gammas[0], h1);
        EXPECT_EQ(sys.matrix_y[0](1), yp(1));
        EXPECT_EQ(sys.matrix_y[0](2), yp(2));
        for (double hh : sys.rhs_h) EXPECT_EQ(hh, h1);
        EXPECT_TRUE(console.lines.empty());

        // At every order, one matrix per attempt with gamma = h / el(2) of
        // that attempt, and the right-hand side with the trial step.
        double t = 2.0 * dt;
        int max_order = 1;
        for (int call = 0; call < 60 && t < 1.0; ++call) {
            SCOPED_TRACE(call);
            sys.gammas.clear();
            sys.rhs_h.clear();
            const double h_in = h;
            const StepOutcome outcome = gearstep(GearContext{st, nw, sys, console}, y, h, dt, t, 1.0, status);
            ASSERT_NE(outcome, StepOutcome::gave_up);
            ASSERT_GE(sys.gammas.size(), 1u);
            EXPECT_EQ(sys.gammas.back(), h_in * (1.0 / st.gear.el(2)));
            for (double hh : sys.rhs_h) EXPECT_EQ(hh, h_in);
            EXPECT_GE(sys.rhs_h.size(), 2 * sys.gammas.size());
            EXPECT_LE(sys.rhs_h.size(), 4 * sys.gammas.size());
            if (outcome == StepOutcome::accepted) t = t + dt;
            max_order = st.gearint.order > max_order ? st.gearint.order : max_order;
        }
        EXPECT_GE(max_order, 3);
    }
    {
        SCOPED_TRACE("non-converging corrector");
        Recorder sys;
        sys.inner.lambda = vec<2>({2.0, 5.0});
        sys.inner.source = vec<2>({0.0, 1.0});
        sys.poison = true;
        GearState<2> st{};
        NewtonWork<2> nw{};
        io::CaptureConsole console;
        Vec<double, 2> y = vec<2>({1.0, 0.5});
        init_gear(st, y, 1e-5);
        double h = 1e-5, dt = 0.0;
        std::int32_t status = 0;
        // First failure not converged: tried again at once in the same call.
        ASSERT_EQ(gearstep(GearContext{st, nw, sys, console}, y, h, dt, 0.0, 1.0, status), StepOutcome::rejected);
        EXPECT_EQ(sys.matrix_calls, 2);
        EXPECT_EQ(sys.rhs_calls, 8);
        EXPECT_EQ(st.gearint.fail_count, 2);
        EXPECT_EQ(h, 0.5e-5);
        // Later failures: one attempt per call.
        for (int n = 3; n <= 9; ++n) {
            ASSERT_EQ(gearstep(GearContext{st, nw, sys, console}, y, h, dt, 0.0, 1.0, status), StepOutcome::rejected);
            EXPECT_EQ(sys.matrix_calls, n);
            EXPECT_EQ(sys.rhs_calls, 4 * n);
        }
        ASSERT_EQ(gearstep(GearContext{st, nw, sys, console}, y, h, dt, 0.0, 1.0, status), StepOutcome::gave_up);
        EXPECT_EQ(sys.matrix_calls, 10);
        EXPECT_EQ(sys.rhs_calls, 40);
        EXPECT_EQ(console.lines, std::vector<std::string>{"NO CONVERGENCE     10 ITERATIONS"});
    }
}

// A stiff linear chain of three: the run follows the exact solution through
// the fast decay of A and the slow one of B, with changes of order and
// rejections, and keeps A + B + C.
TEST(GearGeneric, StiffDecayChainFollowsTheExactSolution) {
    DecayChain sys{1e3, 1.0};
    GearState<3> st{};
    NewtonWork<3> nw{};
    io::CaptureConsole console;
    Vec<double, 3> y = vec<3>({1.0, 0.0, 0.0});
    const double t_end = 10.0;
    int order_ups = 0, order_downs = 0, max_order = 1;
    double worst = 0.0;
    const RunStats s = drive(st, nw, sys, y, 1e-6, t_end, console, [&](const Call& c) {
        if (c.outcome != StepOutcome::accepted) return;
        const int q = st.gearint.order;
        if (q > c.q_in) ++order_ups;
        if (q < c.q_in) ++order_downs;
        max_order = q > max_order ? q : max_order;
        const Vec<double, 3> exact = sys.exact(c.t);
        for (int k = 1; k <= 3; ++k) worst = std::fmax(worst, std::fabs(y(k) - exact(k)));
        // Not to rounding: see the drift of baryon number in the network runs.
        EXPECT_NEAR(y(1) + y(2) + y(3), 1.0, 5e-11);
    });
    EXPECT_EQ(s.status_mismatches, 0);
    EXPECT_EQ(s.give_ups, 0);
    EXPECT_EQ(s.t, t_end);
    EXPECT_LT(worst, 3e-4);  // local error test at 1e-7 on weighted squares
    const Vec<double, 3> exact = sys.exact(t_end);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(y(k), exact(k), 5e-7) << k;
    EXPECT_GT(s.rejected, 0);
    EXPECT_GT(order_ups, 0);
    EXPECT_GT(order_downs, 0);
    EXPECT_GE(max_order, 4);
    EXPECT_LT(s.accepted, 1000);  // the stiff component does not hold the step down
    EXPECT_TRUE(console.lines.empty());
    RecordProperty("accepted", s.accepted);
    RecordProperty("rejected", s.rejected);
}

// The integrator's records are all in the objects passed in: runs advanced
// call by call in turn, of different sizes, give bit for bit what each gives
// alone.
TEST(GearGeneric, InterleavedRunsEqualRunsAlone) {
    NetworkBench net_alone;
    net_alone.sys.rates = all_slots();
    Abund y_net_alone = abund(0.15, 0.85);
    const RunStats net_ref = drive(net_alone.st, net_alone.nw, net_alone.sys, y_net_alone, 1e-6, 100.0,
                                   net_alone.console);

    DecayChain chain{1e3, 1.0};
    GearState<3> chain_st{};
    NewtonWork<3> chain_nw{};
    io::NullConsole null_console;
    Vec<double, 3> y_chain_alone = vec<3>({1.0, 0.0, 0.0});
    const RunStats chain_ref = drive(chain_st, chain_nw, chain, y_chain_alone, 1e-6, 10.0, null_console);

    NetworkBench net;
    net.sys.rates = all_slots();
    Abund y_net = abund(0.15, 0.85);
    GearState<3> st3{};
    NewtonWork<3> nw3{};
    Vec<double, 3> y3 = vec<3>({1.0, 0.0, 0.0});
    DriverRun<n_nuc, FixedRateNetwork> a(net.st, net.nw, net.sys, y_net, 1e-6, 100.0, net.console);
    DriverRun<3, DecayChain> c(st3, nw3, chain, y3, 1e-6, 10.0, null_console);
    while (!a.done() || !c.done()) {
        if (!a.done()) a.next();
        if (!c.done()) c.next();
    }
    EXPECT_EQ(a.stats().digest, net_ref.digest);
    EXPECT_EQ(a.stats().calls, net_ref.calls);
    EXPECT_EQ(c.stats().digest, chain_ref.digest);
    EXPECT_EQ(c.stats().calls, chain_ref.calls);
    EXPECT_EQ(std::memcmp(&y_net, &y_net_alone, sizeof y_net), 0);
    EXPECT_EQ(std::memcmp(&y3, &y_chain_alone, sizeof y3), 0);
    EXPECT_EQ(std::memcmp(&net.st, &net_alone.st, sizeof net.st), 0);
}

// Runs on several threads at once, each with its own records, give the
// single-threaded result.
TEST(GearGeneric, ConcurrentRunsEqualTheSequentialRun) {
    NetworkBench ref;
    ref.sys.rates = all_slots();
    Abund y_ref = abund(0.15, 0.85);
    const RunStats s_ref = drive(ref.st, ref.nw, ref.sys, y_ref, 1e-6, 100.0, ref.console);

    constexpr int n_threads = 4;
    std::vector<RunStats> stats(n_threads);
    std::vector<Abund> ys(n_threads, abund(0.15, 0.85));
    std::vector<std::thread> threads;
    for (int i = 0; i < n_threads; ++i) {
        threads.emplace_back([i, &stats, &ys] {
            NetworkBench b;
            b.sys.rates = all_slots();
            stats[i] = drive(b.st, b.nw, b.sys, ys[i], 1e-6, 100.0, b.console);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < n_threads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stats[i].digest, s_ref.digest);
        EXPECT_EQ(std::memcmp(&ys[i], &y_ref, sizeof y_ref), 0);
    }
}

}  // namespace

namespace {

// The order choice after an accepted step skips the powers of candidates
// that provably lose: it must give the ratio and change of the plain
// comparisons bit for bit, at every order and flag, on error estimates
// spread over many decades, near ties, and zeros, infinities, NaNs and
// negative values.
TEST(GearChooseOrder, EqualsThePlainComparisons) {
    std::mt19937_64 gen(20261231);
    std::uniform_real_distribution<double> decade(-30.0, 10.0);
    std::uniform_int_distribution<int> pick(0, 15);
    const double specials[] = {0.0, -0.0, inf, -inf, nan, -1e-9, 1e-300, 5e-324, 1e300};
    int checked = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        Vec<double, 3> errs;
        for (int i = 1; i <= 3; ++i) {
            const int p = pick(gen);
            errs(i) = p < 9 ? std::pow(10.0, decade(gen)) : specials[p - 9];
        }
        const double eps = trial % 2 == 0 ? 1e-7 : 1e-9;
        // Near ties: a candidate's ratio close to r_same - 0.001 (the bias)
        // or to the margin of the bound, at the order tried.
        const int q_tie = 1 + trial % gear_max_order;
        if (trial % 3 != 0) {
            const double r_same = 0.05 + 20.0 * std::ldexp(static_cast<double>(gen() >> 11), -53);
            const double offs[] = {0.001, 0.0011, 0.00109, 0.0010001};
            const double r_c = r_same - offs[pick(gen) % 4] * (1.0 + 1e-9 * (pick(gen) - 8));
            errs(1) = eps / std::pow(r_same / 0.25, 2.0 * (q_tie + 1));
            const int i = trial % 3 == 1 ? 2 : 3;
            const double n = i == 2 ? 2.0 * q_tie : 2.0 * (q_tie + 2);
            errs(i) = eps / std::pow(r_c / 0.25, n);
        }
        for (int q = 1; q <= gear_max_order; ++q) {
            for (std::int32_t flag = 0; flag <= 1; ++flag) {
                double r_plain = -1.0;
                double r_fast = -2.0;
                std::int32_t c_plain = 7;
                std::int32_t c_fast = 8;
                reference::choose_order_plain(q, flag, errs, eps, r_plain, c_plain);
                gear_detail::choose_order(q, flag, errs, eps, r_fast, c_fast);
                ASSERT_EQ(std::memcmp(&r_plain, &r_fast, sizeof r_plain), 0)
                    << "q " << q << " flag " << flag << " errs " << errs(1) << " " << errs(2) << " " << errs(3);
                ASSERT_EQ(c_plain, c_fast) << "q " << q << " flag " << flag;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 200000 * 10);
}

}  // namespace
