#include "run/api/points.hpp"

#include "run/api/text_fields.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bbn {

namespace {

enum class Column { eta10, omega_b_h2, n_nu, tau_n, accuracy, rates, rate_factor };

struct ColumnInfo {
    char name[12];
    Column column;
    double lo;  // smallest value (for a rate factor: values must lie above it)
    double hi;  // largest value
    int slot;   // reaction slot of a rate factor column (2..13), else 0
};

// The parameters a row may give; the rate factors carry the names of their
// reaction codes.
constexpr double factor_max = 1000.0;
const ColumnInfo columns[] = {
    {"eta10", Column::eta10, eta10_min, eta10_max, 0},
    {"omega_b_h2", Column::omega_b_h2, omega_b_h2_cmb_min, omega_b_h2_cmb_max, 0},
    {"N_nu", Column::n_nu, n_nu_min, n_nu_max, 0},
    {"tau_n_s", Column::tau_n, tau_n_min, tau_n_max, 0},
    {"accuracy", Column::accuracy, 0.0, 0.0, 0},
    {"rates", Column::rates, 0.0, 0.0, 0},
    {"npg", Column::rate_factor, 0.0, factor_max, 2},
    {"dpg", Column::rate_factor, 0.0, factor_max, 3},
    {"ddn", Column::rate_factor, 0.0, factor_max, 4},
    {"ddp", Column::rate_factor, 0.0, factor_max, 5},
    {"tdn", Column::rate_factor, 0.0, factor_max, 6},
    {"tag", Column::rate_factor, 0.0, factor_max, 7},
    {"hnp", Column::rate_factor, 0.0, factor_max, 8},
    {"hdp", Column::rate_factor, 0.0, factor_max, 9},
    {"hag", Column::rate_factor, 0.0, factor_max, 10},
    {"lpa", Column::rate_factor, 0.0, factor_max, 11},
    {"bnp", Column::rate_factor, 0.0, factor_max, 12},
    {"tpg", Column::rate_factor, 0.0, factor_max, 13},
};
constexpr std::size_t n_columns = sizeof columns / sizeof columns[0];
const char* const header_names = "eta10, omega_b_h2, N_nu, tau_n_s, accuracy, rates and the rate codes npg .. tpg";

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        f.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return f;
        start = comma + 1;
    }
}

// Blanks around a field are allowed.
std::string trimmed(const std::string& s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

std::string where(const std::string& name, long row) { return "bbn: " + name + ": row " + std::to_string(row); }

}  // namespace

std::string read_points(std::istream& in, const std::string& source, const BbnParameters& base,
                        std::vector<BbnParameters>& points) {
    const std::string name = printable_text(source);
    points.clear();
    std::string line;
    long row = 0;
    // The header: the first line that is not empty.
    bool have_header = false;
    std::vector<const ColumnInfo*> layout;
    // The built-in sets the rates column names, one object per name for all rows.
    std::shared_ptr<const RateSet> named[2];
    auto fail = [&points](std::string text) {
        points.clear();
        return text;
    };
    while (std::getline(in, line)) {
        row = row + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trimmed(line).empty()) continue;
        const std::vector<std::string> fields = split(line);
        if (!have_header) {
            have_header = true;
            bool seen[n_columns] = {};
            for (std::size_t c = 0; c < fields.size(); ++c) {
                const std::string f = trimmed(fields[c]);
                const ColumnInfo* info = nullptr;
                for (const ColumnInfo& k : columns)
                    if (f == k.name) info = &k;
                if (info == nullptr)
                    return fail(where(name, row) + ", column " + std::to_string(c + 1) + ": unknown column " +
                                shown_text(f) + " (the header names some of " + header_names + ")");
                const std::size_t k = static_cast<std::size_t>(info - columns);
                if (seen[k])
                    return fail(where(name, row) + ", column " + std::to_string(c + 1) + ": " + f + " named twice");
                seen[k] = true;
                layout.push_back(info);
            }
            if (seen[0] && seen[1])
                return fail(where(name, row) + ": eta10 and omega_b_h2 both give the baryon density; name one");
            continue;
        }
        if (fields.size() != layout.size())
            return fail(where(name, row) + ": " + std::to_string(fields.size()) + " fields, the header names " +
                        std::to_string(layout.size()));
        BbnParameters p = base;
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const ColumnInfo& k = *layout[c];
            const std::string f = trimmed(fields[c]);
            if (k.column == Column::accuracy) {
                // A NUL inside the field would end the name early for accuracy_of.
                if (f.find('\0') != std::string::npos || !accuracy_of(f.c_str(), p.accuracy))
                    return fail(where(name, row) + ", column accuracy: expects reference or high, got " + shown_text(f));
                continue;
            }
            if (k.column == Column::rates) {
                const int which = f == "reference" ? 0 : f == "primat-2023" ? 1 : -1;
                if (which < 0)
                    return fail(where(name, row) + ", column rates: expects the name of a built-in rate set (" +
                                builtin_rate_set_names() + "), got " + shown_text(f));
                if (!named[which]) named[which] = builtin_rate_set(f);
                // The reference set is the built-in tables: the same run as none.
                p.rates = which == 0 ? nullptr : named[which];
                continue;
            }
            double v = 0.0;
            if (k.column == Column::rate_factor) {
                if (!read_decimal(f, v) || !(v > k.lo && v <= k.hi))
                    return fail(where(name, row) + ", column " + k.name +
                                ": expects a factor above 0 and at most 1000, got " + shown_text(f));
                p.rate_factor[k.slot] = v;
                continue;
            }
            if (!read_decimal(f, v) || !(v >= k.lo && v <= k.hi))
                return fail(where(name, row) + ", column " + k.name + ": expects " + range_text(k.lo, k.hi) +
                            ", got " + shown_text(f));
            switch (k.column) {
                case Column::eta10: p.baryon_quote = BaryonQuote::eta10; p.baryon = v; break;
                case Column::omega_b_h2: p.baryon_quote = BaryonQuote::omega_b_h2_cmb; p.baryon = v; break;
                case Column::n_nu: p.n_nu = v; break;
                case Column::tau_n: p.tau_n = v; break;
                case Column::accuracy:
                case Column::rates:
                case Column::rate_factor: break;
            }
        }
        points.push_back(p);
    }
    if (in.bad()) return fail("bbn: " + name + ": could not be read");
    if (!have_header) return fail("bbn: " + name + ": no header row (it names some of " + header_names + ")");
    if (points.empty()) return fail("bbn: " + name + ": no points after the header");
    return "";
}

}  // namespace bbn
