// Checks shared by the fuzz targets: what an error message of bbn's input
// readers must look like, what a number they accepted must have been, and
// the way a target reports a broken rule (abort, which libFuzzer records as
// a crash together with the input).
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bbn::fuzz {

// The text with every byte outside printable ASCII written as \xHH, so that
// the report of a failure is itself one readable line.
inline std::string escaped(const std::string& s) {
    std::string t;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            t += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            t += buf;
        }
    }
    return t;
}

// Ends the process: rule names the broken rule, detail what broke it.
[[noreturn]] inline void fail(const char* rule, const std::string& detail) {
    std::fprintf(stderr, "fuzz check failed: %s\n  %s\n", rule, escaped(detail).c_str());
    std::fflush(stderr);
    std::abort();
}

inline void require(bool ok, const char* rule, const std::string& detail = "") {
    if (!ok) fail(rule, detail);
}

// An error message of a reader: not empty, starts with prefix, no control
// character (a line break or carriage return would split it on the terminal
// and in a log), at most max_size bytes however long the input was.
inline void check_message(const std::string& m, const std::string& prefix, std::size_t max_size) {
    require(!m.empty(), "a refusal has a message");
    require(m.rfind(prefix, 0) == 0, "the message starts with its prefix", m);
    require(m.size() <= max_size, "the message is short whatever the input", m.substr(0, 200) + "...");
    for (unsigned char c : m) require(c >= 0x20 && c != 0x7f, "the message is one line of printable text", m);
}

// A plain decimal number: optional sign, digits with at most one point (at
// least one digit), optional exponent e/E with optional sign and digits. No
// blanks, no hexadecimal form, no inf or nan.
inline bool plain_decimal(const std::string& s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto digits = [&] {
        const std::size_t start = i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
        return i - start;
    };
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < n && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == n;
}

}  // namespace bbn::fuzz
