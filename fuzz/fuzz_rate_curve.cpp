// Fuzz target: one reaction's table of a rate folder (bbn::read_rate_curve,
// what --rates DIR reads from each CODE.txt).
//
// The input is the file. An accepted table has rows T9 rate [f] with T9
// rising strictly from 0.001 or below to 10 or above, every rate finite and
// above 0, and the factors either absent or one per row, finite and at least
// 1; each value was written as a plain decimal, and a rate set made with it
// takes its logarithms as finite numbers. A refused file gets one short
// printable line starting "bbn: dpg.txt: "; a fault in a field names its
// line and its column ("line L, column C (T9|rate|f)").
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "network/rate_set.hpp"
#include "network/rate_tables.hpp"
#include "run/api/rate_folder.hpp"

namespace {

using bbn::fuzz::require;

// The file name echoed at the start of every message; a message holds it,
// the line number and a cut-down copy of one field at most.
const std::string source_name = "dpg.txt";
constexpr std::size_t message_max = 512;

// The fields of the data rows read the plain way: each line, unless blank
// or a comment, split at blanks and tabs.
std::vector<std::string> values_of(const std::string& text) {
    std::vector<std::string> values;
    // A UTF-8 byte-order mark before the first line is not part of it.
    std::istringstream in(text.rfind("\xef\xbb\xbf", 0) == 0 ? text.substr(3) : text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::string cur;
        for (char c : line + ' ') {
            if (c == ' ' || c == '\t') {
                if (!cur.empty()) values.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    bbn::RateCurve c;
    const std::string message = bbn::read_rate_curve(in, source_name, c);
    if (!message.empty()) {
        const std::string prefix = "bbn: " + source_name + ": ";
        bbn::fuzz::check_message(message, prefix, message_max);
        const std::size_t col = message.find(", column ");
        if (col != std::string::npos) {
            require(message.compare(prefix.size(), 5, "line ") == 0, "a column is named with its line", message);
            const std::string rest = message.substr(col + 9, 12);
            require(rest.rfind("1 (T9)", 0) == 0 || rest.rfind("2 (rate)", 0) == 0 || rest.rfind("3 (f)", 0) == 0,
                    "the column is named by number and name", message);
        }
        return 0;
    }
    const std::size_t n = c.t9.size();
    require(n >= 2 && c.rate.size() == n, "an accepted table has a rate per temperature", text);
    require(c.factor.empty() || c.factor.size() == n, "factors are absent or one per temperature", text);
    require(c.t9.front() <= bbn::t9_tab(1) && c.t9.back() >= bbn::t9_tab(bbn::n_grid),
            "the grid covers the network's range", text);
    for (std::size_t i = 0; i < n; ++i) {
        require(std::isfinite(c.t9[i]) && c.t9[i] > 0.0, "a temperature is finite and above 0", text);
        if (i > 0) require(c.t9[i] > c.t9[i - 1], "the temperatures rise strictly", text);
        require(std::isfinite(c.rate[i]) && c.rate[i] > 0.0, "a rate is finite and above 0", text);
        if (!c.factor.empty()) require(std::isfinite(c.factor[i]) && c.factor[i] >= 1.0, "a factor is at least 1", text);
    }
    const std::vector<std::string> values = values_of(text);
    require(values.size() == n * (c.factor.empty() ? 2 : 3), "every field of a row was read", text);
    for (const std::string& v : values) require(bbn::fuzz::plain_decimal(v), "an accepted value is a plain decimal", v);
    // The table in a set (no physics run): its logarithms are finite.
    std::array<bbn::RateCurve, 12> curves;
    for (int r = 2; r <= 13; ++r) curves[r - 2] = bbn::reference_rate_set()->curve(r);
    curves[1] = c;
    const bbn::RateSet set("fuzz", curves);
    const bbn::RateCurve& d = set.curve(3);
    for (std::size_t i = 0; i < n; ++i) require(std::isfinite(d.ln_rate[i]), "ln rate is finite", text);
    for (std::size_t i = 0; i < d.ln_factor.size(); ++i)
        require(std::isfinite(d.ln_factor[i]) && d.ln_factor[i] >= 0.0, "ln f is finite and not negative", text);
    return 0;
}
