#include "platform/fortran_format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bbn::fmt {
namespace {

void pad_right_aligned(std::string& line, const std::string& s, int w) {
    if (static_cast<int>(s.size()) > w) {
        line.append(static_cast<std::size_t>(w), '*');
        return;
    }
    line.append(static_cast<std::size_t>(w) - s.size(), ' ');
    line += s;
}

// NaN and infinities, shared by every real descriptor. Returns false for a
// finite value.
bool put_special(std::string& line, double v, int w) {
    if (std::isnan(v)) {
        pad_right_aligned(line, "NaN", w);
        return true;
    }
    if (std::isinf(v)) {
        const bool neg = v < 0;
        std::string s;
        if (w >= 9 || (w >= 8 && !neg))
            s = neg ? "-Infinity" : "Infinity";
        else
            s = neg ? "-Inf" : "Inf";
        pad_right_aligned(line, s, w);
        return true;
    }
    return false;
}

// Exponent part of a scientific field: letter, sign, two digits; with three
// digits the letter is dropped.
std::string exponent_part(int e, char letter) {
    char buf[16];
    const int a = std::abs(e);
    if (a <= 99)
        std::snprintf(buf, sizeof buf, "%c%c%02d", letter, e < 0 ? '-' : '+', a);
    else if (a <= 999)
        std::snprintf(buf, sizeof buf, "%c%03d", e < 0 ? '-' : '+', a);
    else
        return std::string();  // cannot be shown: caller fills with stars
    return buf;
}

void put_scientific_1p(std::string& line, double v, int w, int d, char letter) {
    if (put_special(line, v, w)) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", d, v);
    char* epos = std::strchr(buf, 'E');
    const int e = std::atoi(epos + 1);
    *epos = '\0';
    const std::string ex = exponent_part(e, letter);
    if (ex.empty()) {
        line.append(static_cast<std::size_t>(w), '*');
        return;
    }
    pad_right_aligned(line, std::string(buf) + ex, w);
}

}  // namespace

void put_e(std::string& line, double v, int w, int d) { put_scientific_1p(line, v, w, d, 'E'); }
void put_d(std::string& line, double v, int w, int d) { put_scientific_1p(line, v, w, d, 'D'); }

void put_d0(std::string& line, double v, int w, int d) {
    if (put_special(line, v, w)) return;
    // d significant digits, mantissa in [0.1, 1): the decimal exponent is one
    // above that of the 1P form.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*E", d - 1, v);
    char* epos = std::strchr(buf, 'E');
    int e = std::atoi(epos + 1);
    *epos = '\0';
    std::string digits;
    bool neg = false;
    for (const char* p = buf; *p; ++p) {
        if (*p == '-') neg = true;
        else if (*p >= '0' && *p <= '9') digits += *p;
    }
    if (v != 0.0) e += 1;
    const std::string ex = exponent_part(e, 'D');
    if (ex.empty()) {
        line.append(static_cast<std::size_t>(w), '*');
        return;
    }
    std::string s = neg ? "-0." : "0.";
    s += digits;
    s += ex;
    pad_right_aligned(line, s, w);
}

void put_f(std::string& line, double v, int w, int d) {
    if (put_special(line, v, w)) return;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    std::string s(buf);
    // Fortran drops the optional zero before the point when the field is
    // too narrow for it.
    if (static_cast<int>(s.size()) > w) {
        if (s.rfind("0.", 0) == 0) s.erase(0, 1);
        else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    }
    pad_right_aligned(line, s, w);
}

void put_i(std::string& line, std::int64_t v, int w) {
    pad_right_aligned(line, std::to_string(v), w);
}

void put_x(std::string& line, int n) { line.append(static_cast<std::size_t>(n), ' '); }

void put_text(std::string& line, const char* text) { line += text; }

void put_free_start(std::string& line) { line += ' '; }

void put_free_int(std::string& line, std::int64_t v) { put_i(line, v, 12); }

}  // namespace bbn::fmt
