#include "numlib/divdif.hpp"

#include <cmath>
#include <string>

#include "numlib/kermtr.hpp"
#include "platform/array.hpp"
#include "platform/fortran_format.hpp"
#include "platform/errors.hpp"
#include "platform/io.hpp"

namespace bbn {
namespace {

// Most points d_polint takes.
constexpr std::int32_t polint_max_points = 20;

// Cold path of d_polint for fewer than two points. The monitor does not know
// the lower-case code "e100.1", so in practice it stops the run itself
// before the message below.
void polint_too_few(ErrorMonitor& mon, std::int32_t k) {
    std::int32_t lgfile = 0;
    std::int32_t mflag = 0;
    std::int32_t rflag = 0;
    kermtr(mon, "e100.1", lgfile, mflag, rflag);
    if (mflag != 0) {
        std::string line;
        fmt::put_x(line, 7);
        fmt::put_text(line, "subroutine polint ... k =");
        fmt::put_i(line, k, 6);
        fmt::put_text(line, " is less than 2");
        mon.console->line(line);
    }
    if (rflag == 0) throw StopError("ABEND in divdif");
}

// Index (1-based) of the first entry of a(1..n) that is not before x in the
// direction of the table: not below x for an increasing table, not above it
// for a decreasing one; n + 1 if there is none. Bisection, so it assumes a
// monotonic table without NaN.
std::int32_t first_not_before(const double* a, std::int32_t n, double x, bool increasing) {
    std::int32_t lo = 0;  // 0-based start of the remaining range
    std::int32_t count = n;
    while (count > 0) {
        const std::int32_t step = count / 2;
        const std::int32_t i = lo + step;
        const bool before = increasing ? a[i] < x : a[i] > x;
        if (before) {
            lo = i + 1;
            count = count - (step + 1);
        } else {
            count = step;
        }
    }
    return lo + 1;
}

// first_not_before with a guess l_guess (1-based) at the answer: on a
// monotonic table "before x" holds for a leading run of entries, so l is the
// answer exactly when entry l - 1 is before x and entry l is not; the guess
// and its two neighbours are tried before the bisection.
std::int32_t first_not_before_near(const double* a, std::int32_t n, double x, bool increasing, std::int32_t l_guess) {
    auto before = [a, x, increasing](std::int32_t l) { return increasing ? a[l - 1] < x : a[l - 1] > x; };
    for (std::int32_t l : {l_guess, l_guess + 1, l_guess - 1}) {
        if (l < 1 || l > n + 1) continue;
        if ((l == 1 || before(l - 1)) && (l == n + 1 || !before(l))) return l;
    }
    return first_not_before(a, n, x, increasing);
}

// divdif_bracket; l_guess > 0 is a guess at first_not_before.
std::int32_t bracket(const double* a, std::int32_t n, double x, std::int32_t l_guess) {
    if (x != x) return n;
    if (n < 3) return divdif_bracket_scan(a, n, x);
    const double a1 = a[0];
    const double a2 = a[1];
    bool increasing;
    if (a1 < a2) {
        increasing = true;
    } else if (a1 > a2) {
        increasing = false;
    } else {
        return divdif_bracket_scan(a, n, x);
    }
    if (increasing ? x < a1 : x > a1) return 0;
    const std::int32_t l =
        l_guess > 0 ? first_not_before_near(a, n, x, increasing, l_guess) : first_not_before(a, n, x, increasing);
    if (l > n) return n;
    if (a[l - 1] == x) return l;
    // a(l - 1) is before x and a(l) after it (l >= 2, since x is not before a(1)).
    const double d = x - a[l - 1];
    const double e = x - a[l - 2];
    if (d * e < 0.0) return l - 1;
    return divdif_bracket_scan(a, n, x);
}

// Two tables side by side: each lane gets the operations of d_polint.
typedef double Pair __attribute__((vector_size(16)));

void polint_pair(const double* f1, const double* f2, const double* a, std::int32_t k, double x, double& r1,
                 double& r2) {
    auto A = [a](std::int32_t i) { return a[i - 1]; };
    if (k == 3) {
        // The quadratic of every lookup in the program, written out.
        Pair c1 = {f1[0], f2[0]};
        Pair c2 = {f1[1], f2[1]};
        Pair c3 = {f1[2], f2[2]};
        c3 = (c3 - c2) / (A(3) - A(2));
        c2 = (c2 - c1) / (A(2) - A(1));
        c3 = (c3 - c2) / (A(3) - A(1));
        Pair rr = c3;
        rr = rr * (x - A(2)) + c2;
        rr = rr * (x - A(1)) + c1;
        r1 = rr[0];
        r2 = rr[1];
        return;
    }
    const std::int32_t n = k < polint_max_points ? k : polint_max_points;
    Pair c[polint_max_points + 1] = {};  // c[1..n]
    for (std::int32_t j = 1; j <= n; ++j) c[j] = Pair{f1[j - 1], f2[j - 1]};
    for (std::int32_t i = 1; i <= n - 1; ++i) {
        for (std::int32_t j = i; j <= n - 1; ++j) {
            const std::int32_t q = n - j;
            const std::int32_t l = q + i;
            c[l] = (c[l] - c[l - 1]) / (A(l) - A(q));
        }
    }
    Pair rr = c[n];
    for (std::int32_t i = 1; i <= n - 1; ++i) {
        const std::int32_t q = n - i;
        rr = rr * (x - A(q)) + c[q];
    }
    r1 = rr[0];
    r2 = rr[1];
}

}  // namespace

double divdif_on_stencil(const double* f, const double* a, const DivdifStencil& s, double x, ErrorMonitor& mon) {
    double p1 = 0.0;
    d_polint(f + (s.lo - 1), a + (s.lo - 1), s.k, x, p1, mon);
    if (!s.average) return p1;
    double p2 = 0.0;
    d_polint(f + s.lo, a + s.lo, s.k, x, p2, mon);
    return 0.5 * (p1 + p2);
}

void divdif_pair_on_stencil(const double* f1, const double* f2, const double* a, const DivdifStencil& s, double x,
                            double& r1, double& r2, ErrorMonitor& mon) {
    if (s.k < 2) {
        // d_polint's error path, table by table.
        r1 = divdif_on_stencil(f1, a, s, x, mon);
        r2 = divdif_on_stencil(f2, a, s, x, mon);
        return;
    }
    const std::int32_t o = s.lo - 1;
    double p1 = 0.0;
    double q1 = 0.0;
    polint_pair(f1 + o, f2 + o, a + o, s.k, x, p1, q1);
    if (!s.average) {
        r1 = p1;
        r2 = q1;
        return;
    }
    double p2 = 0.0;
    double q2 = 0.0;
    polint_pair(f1 + o + 1, f2 + o + 1, a + o + 1, s.k, x, p2, q2);
    const Pair avg = 0.5 * (Pair{p1, q1} + Pair{p2, q2});
    r1 = avg[0];
    r2 = avg[1];
}

void d_divdif_pair(const double* f1, const double* f2, const double* a, std::int32_t n, double x, std::int32_t m,
                   std::int32_t& ix_hint, double& r1, double& r2, ErrorMonitor& mon) {
    ix_hint = divdif_bracket_near(a, n, x, ix_hint);
    divdif_pair_on_stencil(f1, f2, a, divdif_stencil(ix_hint, n, m), x, r1, r2, mon);
}

std::int32_t divdif_bracket_near(const double* a, std::int32_t n, double x, std::int32_t ix_hint) {
    // The bracket ix is first_not_before - 1, or first_not_before itself on an entry.
    const std::int32_t l_guess = ix_hint < 0 ? 1 : (ix_hint > n ? n + 1 : ix_hint + 1);
    return bracket(a, n, x, l_guess);
}

std::int32_t divdif_bracket_scan(const double* a, std::int32_t n, double x) {
    // e carries the sign of the previous difference; a sign change (or a
    // previous difference of exactly 0) ends the search. The first step
    // compares against the direction of the table instead.
    const double sgn = std::signbit(a[1] - a[0]) ? -1.0 : 1.0;
    std::int32_t ix = 0;
    double e = sgn;
    for (;;) {
        const double d = x - a[ix];  // X - A(ix + 1)
        if (e == 0.0) break;
        if (d * e < 0.0) break;
        e = d;
        ix = ix + 1;
        if (ix == n) break;
    }
    return ix;
}

// Same result as the scan, for a table without NaN that is monotonic (not
// necessarily strictly) in the direction of its first two entries, which
// must differ. The sign of x - A(k) is exactly that of the comparison, so
// the scan runs past every entry before x, stops on the first entry equal to
// x (ix = that entry), and otherwise stops between the last entry before x
// and the first one after it, where d e is negative. The exception is a
// product d e that underflows to -0 (entries below about 1e-162): the scan
// then runs on; that case, equal first entries (the direction then comes
// from the sign bit of +0) and tables of fewer than three entries are left
// to the scan itself. A NaN argument never stops the scan, since every
// product is NaN, whatever the table holds.
std::int32_t divdif_bracket(const double* a, std::int32_t n, double x) { return bracket(a, n, x, 0); }

double d_divdif(const double* f, const double* a, std::int32_t n, double x, std::int32_t m, ErrorMonitor& mon) {
    return divdif_on_stencil(f, a, divdif_stencil(divdif_bracket(a, n, x), n, m), x, mon);
}

void d_polint(const double* f, const double* a, std::int32_t k, double x, double& r, ErrorMonitor& mon) {
    if (k < 2) {
        polint_too_few(mon, k);
        return;
    }
    const std::int32_t n = k < polint_max_points ? k : polint_max_points;
    auto A = [a](std::int32_t i) { return a[i - 1]; };
    Vec<double, polint_max_points> c;
    for (std::int32_t j = 1; j <= n; ++j) c(j) = f[j - 1];
    // Newton's divided differences in place, top entry first within a column.
    for (std::int32_t i = 1; i <= n - 1; ++i) {
        for (std::int32_t j = i; j <= n - 1; ++j) {
            const std::int32_t q = n - j;
            const std::int32_t l = q + i;
            c(l) = (c(l) - c(l - 1)) / (A(l) - A(q));
        }
    }
    double rr = c(n);
    for (std::int32_t i = 1; i <= n - 1; ++i) {
        const std::int32_t q = n - i;
        rr = rr * (x - A(q)) + c(q);
    }
    r = rr;
}

}  // namespace bbn
