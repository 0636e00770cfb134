#include "run/api/text_fields.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "network/rate_codes.hpp"

namespace bbn {

bool read_decimal(const std::string& s, double& v) {
    if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(v);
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
    for (int r = 2; r <= 13; ++r) {
        if (r > 2) s += ' ';
        s += rate_codes[r];
    }
    return s;
}

}  // namespace bbn
