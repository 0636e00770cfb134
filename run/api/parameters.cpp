/*
 * Looks up entries of parameter_table by option or by column name and fills the placeholders in
 * their texts. Both lookups scan the table in order and return a pointer into it, or nullptr, so
 * the caller has nothing to free. parameter_text takes its numbers from the entry it is given,
 * which keeps messages and help in step with the table's ranges and defaults.
 */
#include "run/api/parameters.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "network/rate_codes.hpp"
#include "run/api/text_fields.hpp"

namespace bbn {

namespace {

// v as %g prints it, with more digits when %g's six do not read back as v
// (20190327, not 2.01903e+07).
std::string plain_number(double v) {
    char buf[40];
    for (int digits = 6; digits <= 17; ++digits) {
        // Seventeen significant digits bring back any finite double, so the loop ends on an exact
        // text: 0.02225 stops at six digits, 20190327 at eight.
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

std::string g_number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

const Parameter* parameter_of_option(std::string_view option) {
    for (const Parameter& p : parameter_table)
        if (p.option != nullptr && option == p.option) return &p;
    return nullptr;
}

const Parameter* parameter_of_column(std::string_view column) {
    for (const Parameter& p : parameter_table)
        if (p.column != nullptr && std::strcmp(p.column, "CODE") != 0 && column == p.column) return &p;
    const std::string code(column);
    // slot_of_code gets a C string, which a NUL inside the name would cut short, letting a longer
    // name pass as a code.
    if (code.find('\0') == std::string::npos && slot_of_code(code.c_str()) != 0) return &parameter(Param::rate_factor);
    return nullptr;
}

std::string parameter_text(const Parameter& p, const char* text) {
    std::string out;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '{') {
            const char* end = std::strchr(c, '}');
            if (end != nullptr) {
                const std::string key(c + 1, end);
                bool known = true;
                if (key == "lo") out += g_number(p.lo);
                else if (key == "hi") out += g_number(p.hi);
                else if (key == "count") out += std::to_string(p.count_max);
                else if (key == "codes") out += rate_code_list();
                else if (key == "def") out += *p.default_text != '\0' ? std::string(p.default_text)
                                              : std::isnan(p.def)   ? std::string()
                                                                    : plain_number(p.def);
                else known = false;
                if (known) {
                    // The loop's ++c then steps past the closing brace; an unknown key is copied
                    // as it stands, braces included.
                    c = end;
                    continue;
                }
            }
        }
        out += *c;
    }
    return out;
}

}  // namespace bbn
