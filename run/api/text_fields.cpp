#include "run/api/text_fields.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "network/rate_codes.hpp"

namespace bbn {

namespace {

// Whether the decimal a .. b (sign already taken) is below 1 in magnitude
// as written: its first nonzero digit after the point, or an exponent that
// takes it there. Only asked of a number from_chars found out of range,
// which is then either too small (below 1) or too large.
bool below_one(const char* a, const char* b) {
    long lead = 0;          // digits before the point, from the first nonzero one
    long zeros_after = 0;   // zeros after the point before the first nonzero digit
    bool point = false;
    bool nonzero = false;
    const char* c = a;
    for (; c < b && *c != 'e' && *c != 'E'; ++c) {
        if (*c == '.') {
            point = true;
        } else if (*c != '0' || nonzero) {
            if (!point) ++lead;
            nonzero = true;
        } else if (point) {
            ++zeros_after;
        }
    }
    long exp = 0;
    if (c < b) {
        bool neg = false;
        ++c;
        if (c < b && (*c == '+' || *c == '-')) neg = *c++ == '-';
        for (; c < b; ++c) exp = exp < 100000 ? exp * 10 + (*c - '0') : exp;
        if (neg) exp = -exp;
    }
    return (lead > 0 ? lead : -zeros_after) + exp <= 0;
}

}  // namespace

bool read_decimal(const std::string& s, double& v) {
    if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    const char* a = s.data();
    const char* const b = s.data() + s.size();
    // from_chars takes no '+'; strtod took one sign, and so do we.
    bool neg = false;
    if (*a == '+' || *a == '-') neg = *a++ == '-';
    if (a == b || *a == '+' || *a == '-') return false;
    double x = 0.0;
    const auto res = std::from_chars(a, b, x, std::chars_format::general);
    if (res.ptr != b) return false;
    if (res.ec == std::errc::result_out_of_range) {
        if (!below_one(a, b)) return false;
        x = 0.0;
    } else if (res.ec != std::errc()) {
        return false;
    }
    if (!std::isfinite(x)) return false;
    v = neg && x != 0.0 ? -x : x;
    return true;
}

LineRead read_line(std::istream& in, std::string& line, bool first_line) {
    line.clear();
    std::streambuf* sb = in.rdbuf();
    bool any = false;
    for (;;) {
        const int c = sb->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            break;
        }
        any = true;
        if (c == '\n') break;
        if (line.size() >= line_length_max) return LineRead::too_long;
        line.push_back(static_cast<char>(c));
    }
    if (first_line && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    return any ? LineRead::line : LineRead::end;
}

std::string shown_text(const std::string& s) {
    std::string t;
    for (unsigned char c : s) {
        if (t.size() >= 40) {
            t += "...";
            break;
        }
        t += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    return "'" + t + "'";
}

std::string printable_text(const std::string& s) {
    std::string t;
    for (unsigned char c : s) t += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    return t;
}

void append_number(std::string& line, double v) {
    if (std::isnan(v)) {
        line += "nan";
        return;
    }
    if (std::isinf(v)) {
        line += v < 0.0 ? "-inf" : "inf";
        return;
    }
    if (v == 0.0) v = 0.0;  // -0 is shown as 0
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, res.ptr);
}

std::string number_text(double v) {
    std::string s;
    append_number(s, v);
    return s;
}

std::string range_text(double lo, double hi) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "a number from %g to %g", lo, hi);
    return buf;
}

std::string rate_code_list() {
    std::string s;
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
        if (r > 2) s += ' ';
        s += rate_codes[r];
    }
    return s;
}

}  // namespace bbn
