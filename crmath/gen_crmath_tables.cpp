// Writes crmath/crmath_tables.hpp on standard output: the constant tables
// of the correctly rounded exp and log (crmath/crmath_fast.hpp), each entry
// computed with GNU MPFR at 300 bits and rounded once, printed as hex-float
// literals so that the compiler reads back exactly those doubles.
//
//   exp_t[j], j = 0..511:  2^(j/512) as hi + lo, hi = 2^(j/512) rounded to
//                          27 significant bits (so that hi times a number of
//                          26 bits is exact), lo = RN(v - hi).
//   ln2/512 in three pieces: hi and mid with 33 significant bits each (so
//   that k * piece is exact for |k| < 2^20), lo = RN(rest); and in two,
//   the same hi and q = RN(ln2/512 - hi), for the quick stage of exp.
//   512/ln2 rounded to a double (only a guess of k: any error there is
//   taken up by the reduction, which is exact whatever k is).
//   ln 2 in two pieces for log: hi with 42 significant bits (E * hi exact
//   for |E| < 2^11), lo = RN(ln2 - hi).
//   log_r[j], j = 0..256: 1/(1 + j/256) rounded to 9 significant bits
//   (r_0 = 1, r_256 = 1/2 exactly).
//   log_l[j]: -log(r_j), less ln 2 for j >= 107 (where the reduction counts
//   one more power of two), as hi + lo with hi a multiple of 2^-42 (so that
//   E ln2_hi + hi is exact) and lo = RN(v - hi).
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

// v as hi + lo, hi = v rounded to a multiple of 2^-42, lo = RN(v - hi).
void split_grid42(const mpfr_t v, double& hi, double& lo) {
    mpfr_t t;
    mpfr_init2(t, work_bits);
    mpfr_mul_2si(t, v, 42, MPFR_RNDN);
    mpfr_rint(t, t, MPFR_RNDN);
    mpfr_mul_2si(t, t, -42, MPFR_RNDN);
    hi = mpfr_get_d(t, MPFR_RNDN);
    mpfr_sub(t, v, t, MPFR_RNDN);
    lo = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    // A zero entry is +0 (-log(1) would print as -0).
    hi = hi + 0.0;
    lo = lo + 0.0;
}

}  // namespace

int main() {
    std::printf(
        "// Written by crmath/gen_crmath_tables: constant tables of the correctly\n"
        "// rounded exp and log, each entry computed with GNU MPFR at 300 bits and\n"
        "// rounded once. Regenerate, do not edit.\n"
        "#pragma once\n\n"
        "namespace bbn::cr::tables {\n\n"
        "// A value hi + lo (the tables below say how it is split).\n"
        "struct DoubleDouble {\n"
        "    double hi;  // leading part\n"
        "    double lo;  // trailing part\n"
        "};\n");

    mpfr_t ln2, v, t;
    mpfr_inits2(work_bits, ln2, v, t, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_log2(ln2, MPFR_RNDN);

    // ln2 / 512 in three pieces.
    mpfr_div_ui(v, ln2, 512, MPFR_RNDN);
    const double c_hi = round_bits(v, 33);
    mpfr_sub_d(v, v, c_hi, MPFR_RNDN);
    const double c_mid = round_bits(v, 33);
    mpfr_sub_d(v, v, c_mid, MPFR_RNDN);
    const double c_lo = mpfr_get_d(v, MPFR_RNDN);
    mpfr_div_ui(v, ln2, 512, MPFR_RNDN);
    mpfr_sub_d(v, v, c_hi, MPFR_RNDN);
    const double c_q = mpfr_get_d(v, MPFR_RNDN);
    mpfr_ui_div(t, 512, ln2, MPFR_RNDN);
    const double inv = mpfr_get_d(t, MPFR_RNDN);
    std::printf("\n// ln2 / 512 = hi + mid + lo (hi, mid: 33 significant bits).\n");
    std::printf("inline constexpr double exp_c_hi = %a;\n", c_hi);
    std::printf("inline constexpr double exp_c_mid = %a;\n", c_mid);
    std::printf("inline constexpr double exp_c_lo = %a;\n", c_lo);
    std::printf("// ln2 / 512 = hi + q, q = RN(ln2 / 512 - hi).\n");
    std::printf("inline constexpr double exp_c_q = %a;\n", c_q);
    std::printf("// 512 / ln2, rounded.\ninline constexpr double exp_inv_c = %a;\n", inv);

    // ln2 in two pieces.
    const double l_hi = round_bits(ln2, 42);
    mpfr_sub_d(v, ln2, l_hi, MPFR_RNDN);
    const double l_lo = mpfr_get_d(v, MPFR_RNDN);
    std::printf("\n// ln2 = hi + lo (hi: 42 significant bits).\n");
    std::printf("inline constexpr double ln2_hi = %a;\n", l_hi);
    std::printf("inline constexpr double ln2_lo = %a;\n", l_lo);

    // 2^(j/512): hi to 27 bits, lo = RN(v - hi).
    std::printf("\n// 2^(j/512) = hi + lo, hi of 27 significant bits, j = 0..511.\n");
    std::printf("inline constexpr DoubleDouble exp_t[512] = {\n");
    for (int j = 0; j < 512; ++j) {
        mpfr_set_si(v, j, MPFR_RNDN);
        mpfr_div_ui(v, v, 512, MPFR_RNDN);
        mpfr_exp2(v, v, MPFR_RNDN);
        const double hi = round_bits(v, 27);
        mpfr_sub_d(v, v, hi, MPFR_RNDN);
        const double lo = mpfr_get_d(v, MPFR_RNDN) + 0.0;
        std::printf("    {%a, %a},\n", hi, lo);
    }
    std::printf("};\n");

    // The log reduction: r_j and -log(r_j) (- ln2 from j = 107 on).
    constexpr int log_split = 107;
    std::printf("\n// First index whose reduction counts one more power of two.\n");
    std::printf("inline constexpr int log_split = %d;\n", log_split);
    double r[257];
    for (int j = 0; j <= 256; ++j) {
        mpfr_set_ui(v, 256 + j, MPFR_RNDN);
        mpfr_ui_div(v, 256, v, MPFR_RNDN);
        r[j] = round_bits(v, 9);
    }
    std::printf("\n// 1 / (1 + j/256) to 9 significant bits, j = 0..256.\n");
    std::printf("inline constexpr double log_r[257] = {\n");
    for (int j = 0; j <= 256; ++j) std::printf("    %a,\n", r[j]);
    std::printf("};\n");
    std::printf("\n// -log(log_r[j]) (less ln2 from j = log_split on), j = 0..256:\n// hi a multiple of 2^-42, lo = RN(v - hi).\n");
    std::printf("inline constexpr DoubleDouble log_l[257] = {\n");
    for (int j = 0; j <= 256; ++j) {
        mpfr_set_d(v, r[j], MPFR_RNDN);
        mpfr_log(v, v, MPFR_RNDN);
        mpfr_neg(v, v, MPFR_RNDN);
        if (j >= log_split) mpfr_sub(v, v, ln2, MPFR_RNDN);
        double hi, lo;
        split_grid42(v, hi, lo);
        std::printf("    {%a, %a},\n", hi, lo);
    }
    std::printf("};\n\n}  // namespace bbn::cr::tables\n");
    mpfr_clears(ln2, v, t, static_cast<mpfr_ptr>(nullptr));
    mpfr_free_cache();
    return 0;
}
