// Fuzz target: the point lists of --points (bbn::read_points).
//
// The input is the csv file, read with the defaults as the base
// parameters. An accepted list has at least one point, every point passes
// bbn::parameter_error, every accuracy is exactly reference or high and
// every other value is written as a plain decimal. A
// refused one leaves no points and gets one short printable line starting
// "bbn: p.csv: ".
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "run/api/bbn_api.hpp"
#include "run/api/points.hpp"

namespace {

using bbn::fuzz::require;

const std::string source_name = "p.csv";
constexpr std::size_t message_max = 512;

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// A field of a row and the header name of its column.
struct Field {
    std::string column;  // as the header names it, trimmed
    std::string value;   // trimmed
};

// A line split at commas, each field trimmed.

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        f.push_back(trimmed(line.substr(start, comma - start)));
    f.push_back(trimmed(line.substr(start)));
    return f;
}

// The fields of the rows after the header, read the plain way: a leading
// byte-order mark dropped (as the reader drops it), lines with one CR
// before the LF dropped, blank lines skipped, fields split at commas and
// trimmed of blanks and tabs.
std::vector<Field> fields_of(const std::string& text) {
    std::vector<Field> fields;
    std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
    std::vector<std::string> header;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trimmed(line).empty()) continue;
        const std::vector<std::string> f = split(line);
        if (header.empty()) {
            header = f;
            continue;
        }
        for (std::size_t c = 0; c < f.size() && c < header.size(); ++c) fields.push_back(Field{header[c], f[c]});
    }
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::vector<bbn::BbnParameters> points;
    const std::string message = bbn::read_points(in, source_name, bbn::default_parameters(), points);
    if (!message.empty()) {
        bbn::fuzz::check_message(message, "bbn: " + source_name + ": ", message_max);
        require(points.empty(), "a refused list leaves no points", text);
        return 0;
    }
    require(!points.empty(), "an accepted list has a point", text);
    for (const bbn::BbnParameters& p : points) {
        const std::string e = bbn::parameter_error(p);
        require(e.empty(), "every accepted point is in range", e + " in " + text);
    }
    for (const Field& f : fields_of(text)) {
        if (f.column == "accuracy")
            require(f.value == "reference" || f.value == "high", "an accepted accuracy is reference or high", f.value);
        else
            require(bbn::fuzz::plain_decimal(f.value), "an accepted number is a plain decimal", f.value);
    }
    return 0;
}
