// Writes crmath/crmath_tables.hpp on standard output: the constant tables
// of the correctly rounded exp and log (crmath/crmath.cpp), each entry
// computed with GNU MPFR at 300 bits and rounded once, printed as hex-float
// literals so that the compiler reads back exactly those doubles.
//
//   exp_t1[i], i = 0..63:  2^(i/64) as a double-double (hi = RN(v),
//                          lo = RN(v - hi)).
//   exp_t2[i], i = 0..63:  2^(i/4096), the same way.
//   ln2/4096 in three pieces: hi and mid with 30 significant bits each (so
//   that k * piece is exact for |k| < 2^23), lo = RN(rest).
//   4096/ln2 rounded to a double (only a guess of k: any error there is
//   taken up by the reduction, which is exact whatever k is).
//   ln 2 in two pieces for log: hi with 42 significant bits (E * hi exact
//   for |E| < 2^11), lo = RN(ln2 - hi).
//   log_r[j], j = 0..256: 1/(1 + j/256) rounded to 20 significant bits
//   (r_0 = 1, r_256 = 1/2 exactly).
//   log_l[j]: -log(r_j), less ln 2 for j >= 107 (where the reduction counts
//   one more power of two), as a double-double.
#include <mpfr.h>

#include <cstdio>

namespace {

constexpr int work_bits = 300;

// v rounded to `bits` significant bits, then to a double (exact).
double round_bits(const mpfr_t v, int bits) {
    mpfr_t t;
    mpfr_init2(t, bits);
    mpfr_set(t, v, MPFR_RNDN);
    const double d = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    return d;
}

// v as hi + lo, hi = RN(v), lo = RN(v - hi).
void split_dd(const mpfr_t v, double& hi, double& lo) {
    mpfr_t t;
    mpfr_init2(t, work_bits);
    hi = mpfr_get_d(v, MPFR_RNDN);
    mpfr_sub_d(t, v, hi, MPFR_RNDN);
    lo = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    // A zero entry is +0 (-log(1) would print as -0).
    hi = hi + 0.0;
    lo = lo + 0.0;
}

void print_dd_table(const char* name, const char* what, int n, void (*value)(mpfr_t, int)) {
    std::printf("\n// %s\ninline constexpr DoubleDouble %s[%d] = {\n", what, name, n);
    mpfr_t v;
    mpfr_init2(v, work_bits);
    for (int i = 0; i < n; ++i) {
        value(v, i);
        double hi, lo;
        split_dd(v, hi, lo);
        std::printf("    {%a, %a},\n", hi, lo);
    }
    mpfr_clear(v);
    std::printf("};\n");
}

void pow2_64(mpfr_t v, int i) {
    mpfr_set_si(v, i, MPFR_RNDN);
    mpfr_div_ui(v, v, 64, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
}

void pow2_4096(mpfr_t v, int i) {
    mpfr_set_si(v, i, MPFR_RNDN);
    mpfr_div_ui(v, v, 4096, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
}

}  // namespace

int main() {
    std::printf(
        "// Written by crmath/gen_crmath_tables: constant tables of the correctly\n"
        "// rounded exp and log, each entry computed with GNU MPFR at 300 bits and\n"
        "// rounded once. Regenerate, do not edit.\n"
        "#pragma once\n\n"
        "namespace bbn::cr::tables {\n\n"
        "// A value hi + lo with |lo| <= ulp(hi) / 2.\n"
        "struct DoubleDouble {\n"
        "    double hi;  // leading part\n"
        "    double lo;  // trailing part\n"
        "};\n");

    mpfr_t ln2, v, t;
    mpfr_inits2(work_bits, ln2, v, t, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_log2(ln2, MPFR_RNDN);

    // ln2 / 4096 in three pieces.
    mpfr_div_ui(v, ln2, 4096, MPFR_RNDN);
    const double c_hi = round_bits(v, 30);
    mpfr_sub_d(v, v, c_hi, MPFR_RNDN);
    const double c_mid = round_bits(v, 30);
    mpfr_sub_d(v, v, c_mid, MPFR_RNDN);
    const double c_lo = mpfr_get_d(v, MPFR_RNDN);
    mpfr_ui_div(t, 4096, ln2, MPFR_RNDN);
    const double inv = mpfr_get_d(t, MPFR_RNDN);
    std::printf("\n// ln2 / 4096 = hi + mid + lo (hi, mid: 30 significant bits).\n");
    std::printf("inline constexpr double exp_c_hi = %a;\n", c_hi);
    std::printf("inline constexpr double exp_c_mid = %a;\n", c_mid);
    std::printf("inline constexpr double exp_c_lo = %a;\n", c_lo);
    std::printf("// 4096 / ln2, rounded.\ninline constexpr double exp_inv_c = %a;\n", inv);

    // ln2 in two pieces.
    const double l_hi = round_bits(ln2, 42);
    mpfr_sub_d(v, ln2, l_hi, MPFR_RNDN);
    const double l_lo = mpfr_get_d(v, MPFR_RNDN);
    std::printf("\n// ln2 = hi + lo (hi: 42 significant bits).\n");
    std::printf("inline constexpr double ln2_hi = %a;\n", l_hi);
    std::printf("inline constexpr double ln2_lo = %a;\n", l_lo);

    print_dd_table("exp_t1", "2^(i/64), i = 0..63.", 64, pow2_64);
    print_dd_table("exp_t2", "2^(i/4096), i = 0..63.", 64, pow2_4096);

    // The log reduction: r_j and -log(r_j) (- ln2 from j = 107 on).
    constexpr int log_split = 107;
    std::printf("\n// First index whose reduction counts one more power of two.\n");
    std::printf("inline constexpr int log_split = %d;\n", log_split);
    double r[257];
    for (int j = 0; j <= 256; ++j) {
        mpfr_set_ui(v, 256 + j, MPFR_RNDN);
        mpfr_ui_div(v, 256, v, MPFR_RNDN);
        r[j] = round_bits(v, 20);
    }
    std::printf("\n// 1 / (1 + j/256) to 20 significant bits, j = 0..256.\n");
    std::printf("inline constexpr double log_r[257] = {\n");
    for (int j = 0; j <= 256; ++j) std::printf("    %a,\n", r[j]);
    std::printf("};\n");
    std::printf("\n// -log(log_r[j]) (less ln2 from j = log_split on), j = 0..256.\n");
    std::printf("inline constexpr DoubleDouble log_l[257] = {\n");
    for (int j = 0; j <= 256; ++j) {
        mpfr_set_d(v, r[j], MPFR_RNDN);
        mpfr_log(v, v, MPFR_RNDN);
        mpfr_neg(v, v, MPFR_RNDN);
        if (j >= log_split) mpfr_sub(v, v, ln2, MPFR_RNDN);
        double hi, lo;
        split_dd(v, hi, lo);
        std::printf("    {%a, %a},\n", hi, lo);
    }
    std::printf("};\n\n}  // namespace bbn::cr::tables\n");
    mpfr_clears(ln2, v, t, static_cast<mpfr_ptr>(nullptr));
    mpfr_free_cache();
    return 0;
}
