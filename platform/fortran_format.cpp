#include "platform/fortran_format.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

namespace bbn::fmt {
namespace {

void pad_right_aligned(std::string& line, std::string_view s, int w) {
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
        std::string_view s;
        if (w >= 9 || (w >= 8 && !neg))
            s = neg ? "-Infinity" : "Infinity";
        else
            s = neg ? "-Inf" : "Inf";
        pad_right_aligned(line, s, w);
        return true;
    }
    return false;
}

// The digits come from std::to_chars: the exact decimal value of the double
// rounded to the digits asked for, an exact tie (a 5 just past the last digit
// and nothing after it) to the even digit. The C library's printf rounds the
// same way in the default rounding mode, which the programs never change, so
// the fields keep the bytes they had when printf wrote them.

// Room for one conversion: on the stack for every digit count the programs
// use, on the heap for longer ones.
class Digits {
public:
    explicit Digits(std::size_t need) {
        if (need > sizeof small_) {
            big_.resize(need);
            buf_ = big_.data();
            cap_ = need;
        }
    }
    char* begin() { return buf_; }
    char* end() { return buf_ + cap_; }

private:
    char small_[512];
    std::vector<char> big_;
    char* buf_ = small_;
    std::size_t cap_ = sizeof small_;
};

// Characters std::to_chars needs for a scientific form with d digits after
// the point: sign, leading digit, point, digits, e, sign, three digits. A
// negative d stands for 6, as in printf.
std::size_t scientific_room(int d) { return static_cast<std::size_t>(d < 0 ? 6 : d) + 8; }

struct Significand {
    char* end;     // where the exponent of to_chars starts
    int exponent;  // decimal exponent of the rounded value
};

// The scientific form "[-]d[.ddd]e±dd[d]" of a finite v, written from first
// on (last leaves room for it).
Significand scientific(char* first, char* last, double v, int d) {
    char* const end = std::to_chars(first, last, v, std::chars_format::scientific, d).ptr;
    // The exponent has two digits, or three from 1e100 on and below 1e-99.
    char* e = end - 4;
    if (*e != 'e') --e;
    int a = 0;
    for (const char* p = e + 2; p != end; ++p) a = 10 * a + (*p - '0');
    return {e, e[1] == '-' ? -a : a};
}

// Exponent part of a scientific field at out: letter, sign, two digits;
// with three digits the letter is dropped. Returns the end, or nullptr for an
// exponent that cannot be shown (the caller fills the field with stars).
char* exponent_part(char* out, int e, char letter) {
    const char sign = e < 0 ? '-' : '+';
    const int a = e < 0 ? -e : e;
    if (a <= 99) {
        *out++ = letter;
        *out++ = sign;
    } else if (a <= 999) {
        *out++ = sign;
        *out++ = static_cast<char>('0' + a / 100);
    } else {
        return nullptr;
    }
    *out++ = static_cast<char>('0' + a / 10 % 10);
    *out++ = static_cast<char>('0' + a % 10);
    return out;
}

void put_scientific_1p(std::string& line, double v, int w, int d, char letter) {
    if (put_special(line, v, w)) return;
    Digits buf(scientific_room(d));
    const Significand m = scientific(buf.begin(), buf.end(), v, d);
    // The exponent part replaces that of to_chars, which is at least as long.
    char* const end = exponent_part(m.end, m.exponent, letter);
    if (!end) {
        line.append(static_cast<std::size_t>(w), '*');
        return;
    }
    pad_right_aligned(line, std::string_view(buf.begin(), static_cast<std::size_t>(end - buf.begin())), w);
}

}  // namespace

void put_e(std::string& line, double v, int w, int d) { put_scientific_1p(line, v, w, d, 'E'); }
void put_d(std::string& line, double v, int w, int d) { put_scientific_1p(line, v, w, d, 'D'); }

void put_d0(std::string& line, double v, int w, int d) {
    if (put_special(line, v, w)) return;
    // d significant digits, mantissa in [0.1, 1): the decimal exponent is one
    // above that of the 1P form. The 1P form is converted two places in,
    // leaving room for "0." before its leading digit; the digits after that
    // one move one place to the left over its point.
    const std::size_t room = scientific_room(d - 1) + 2;
    Digits buf(room);
    char* const out = buf.begin();
    char* const conv = out + 2;
    const Significand m = scientific(conv, conv + (room - 2), v, d - 1);
    const char* const mant_end = m.end;
    int e = m.exponent;
    const bool neg = conv[0] == '-';
    const char* src = conv + (neg ? 1 : 0);
    char* p = out;
    if (neg) *p++ = '-';
    *p++ = '0';
    *p++ = '.';
    // p stays at or before src: the copy runs forwards over its own source.
    for (; src != mant_end; ++src)
        if (*src != '.') *p++ = *src;
    if (v != 0.0) e += 1;
    char* const end = exponent_part(p, e, 'D');
    if (!end) {
        line.append(static_cast<std::size_t>(w), '*');
        return;
    }
    pad_right_aligned(line, std::string_view(out, static_cast<std::size_t>(end - out)), w);
}

void put_f(std::string& line, double v, int w, int d) {
    if (put_special(line, v, w)) return;
    // Sign, up to 309 digits before the point, the point and d digits.
    Digits buf(static_cast<std::size_t>(d < 0 ? 6 : d) + 312);
    const char* const end = std::to_chars(buf.begin(), buf.end(), v, std::chars_format::fixed, d).ptr;
    std::string_view s(buf.begin(), static_cast<std::size_t>(end - buf.begin()));
    // The field shows at most the first 511 characters, as the 512-byte
    // buffer of the printf formulation did (only a field that wide shows the
    // cut).
    if (s.size() > 511) s = s.substr(0, 511);
    // Fortran drops the optional zero before the point when the field is
    // too narrow for it (the sign moves onto the zero's place).
    if (static_cast<int>(s.size()) > w) {
        if (s.starts_with("0.")) {
            s.remove_prefix(1);
        } else if (s.starts_with("-0.")) {
            buf.begin()[1] = '-';
            s.remove_prefix(1);
        }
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
