// Writes numlib/cheb_tables.cpp on standard output: the abscissae and
// weights of the nested Clenshaw-Curtis quadrature, each evaluated from its
// closed form in binary128 and rounded once to the nearest double, printed
// as hex-float literals so that the compiler reads back exactly that double.
//
//   kisqj, level m = 1..9, pair j = 1..2^(m-1):  sin((2j - 1) pi / 2^(m+1)),
//     the positive zeros of T_N, N = 2^m.
//   betqj, same positions: Fejer's first-rule weight of that zero,
//     (2/N) [1 - 2 sum_{l=1}^{N/2} cos(2 l theta) / (4 l^2 - 1)],
//     theta = pi/2 - (2j - 1) pi / (2N); one weight serves the pair.
//   alfqj, block i = 1..9 at 1-based position 2^i + i - 2, entries j = 0..2^i:
//     Clenshaw-Curtis weight of cos(k pi / M) = sin(j pi / M), M = 2^(i+1),
//     k = M/2 - j: (c_k / M) [1 - sum_{l=1}^{M/2} b_l cos(2 l k pi / M) / (4 l^2 - 1)],
//     c_k = 1 at the ends and 2 inside, b_l = 1 for l = M/2 and 2 otherwise;
//     the centre entry (j = 0) is halved because it multiplies twice the
//     centre value.
//
// The generator fails if a value lies so close to the midpoint of two
// doubles that the binary128 error could decide the rounding.
#include <quadmath.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using quad = __float128;

double round_checked(quad v) {
    const double d = static_cast<double>(v);
    // Distance to the nearest rounding boundary, relative to the spacing.
    const double up = std::nextafter(d, HUGE_VAL);
    const double down = std::nextafter(d, -HUGE_VAL);
    const quad mid_up = (static_cast<quad>(d) + static_cast<quad>(up)) / 2;
    const quad mid_down = (static_cast<quad>(d) + static_cast<quad>(down)) / 2;
    const quad ulp = static_cast<quad>(up) - static_cast<quad>(d);
    const quad margin = fminq(fabsq(mid_up - v), fabsq(v - mid_down)) / ulp;
    if (margin < static_cast<quad>(1e-12)) {
        std::fprintf(stderr, "gen_cheb_tables: value too close to a rounding boundary\n");
        std::exit(1);
    }
    return d;
}

void print_table(const char* name, const std::vector<double>& v) {
    std::printf("const double %s[%zu] = {\n", name, v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i % 4 == 0) std::printf("   ");
        std::printf(" %a,", v[i]);
        if (i % 4 == 3 || i + 1 == v.size()) std::printf("\n");
    }
    std::printf("};\n");
}

}  // namespace

int main() {
    // M_PIq needs GNU literal suffixes; the decimal string rounds to the same binary128 pi.
    const quad pi = strtoflt128("3.14159265358979323846264338327950288419716939937510", nullptr);
    std::vector<double> kisqj;
    std::vector<double> betqj;
    for (int m = 1; m <= 9; ++m) {
        const int n = 1 << m;
        for (int j = 1; j <= n / 2; ++j) {
            kisqj.push_back(round_checked(sinq((2 * j - 1) * pi / (2 * n))));
            const quad theta = pi / 2 - (2 * j - 1) * pi / (2 * n);
            quad sum = 0;
            for (int l = 1; l <= n / 2; ++l) sum += cosq(2 * l * theta) / (4 * static_cast<quad>(l) * l - 1);
            betqj.push_back(round_checked((2 / static_cast<quad>(n)) * (1 - 2 * sum)));
        }
    }
    std::vector<double> alfqj;
    for (int i = 1; i <= 9; ++i) {
        const int n = 1 << i;
        const int mm = 2 * n;
        for (int j = 0; j <= n; ++j) {
            const int k = n - j;
            const quad ck = (k == 0 || k == mm) ? 1 : 2;
            quad sum = 0;
            for (int l = 1; l <= mm / 2; ++l) {
                const quad bl = (l == mm / 2) ? 1 : 2;
                // cos(2 l k pi / M) with the angle reduced exactly: 2 l k mod 2M.
                const int num = (2 * l * k) % (2 * mm);
                sum += bl * cosq(num * pi / mm) / (4 * static_cast<quad>(l) * l - 1);
            }
            quad wk = (ck / mm) * (1 - sum);
            if (j == 0) wk = wk / 2;
            alfqj.push_back(round_checked(wk));
        }
    }
    if (kisqj.size() != 511 || betqj.size() != 511 || alfqj.size() != 1031) {
        std::fprintf(stderr, "gen_cheb_tables: wrong table sizes\n");
        return 1;
    }

    std::printf("// Written by tools/gen_cheb_tables: abscissae and weights of the nested\n");
    std::printf("// Clenshaw-Curtis quadrature, each the double nearest to the exact value of\n");
    std::printf("// its closed form (evaluated in binary128). Regenerate, do not edit.\n");
    std::printf("#include \"numlib/cheb_tables.hpp\"\n\n");
    std::printf("namespace bbn::cheb_tables {\n\n");
    print_table("betqj", betqj);
    std::printf("\n");
    print_table("kisqj", kisqj);
    std::printf("\n");
    print_table("alfqj", alfqj);
    std::printf("\n}  // namespace bbn::cheb_tables\n");
    return 0;
}
