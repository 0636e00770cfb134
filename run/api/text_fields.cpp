#include "run/api/text_fields.hpp"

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
