// Fuzz target: the rate-uncertainty file of --mc (bbn::read_rate_sigma).
//
// The input is the file. An accepted file has at least one entry, every
// sigma of ln rate in [0, rate_sigma_max] and the sigma of tau_n in
// [0, tau_n_sigma_max], nothing set for a code the file does not name, and
// each value written as a plain decimal. A refused one gets one short
// printable line starting "bbn: s.txt: ".
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "params/rate_slots.hpp"
#include "run/api/rate_sigma.hpp"

namespace {

using bbn::fuzz::require;

// The file name echoed at the start of every message; a message holds it,
// the line number and a cut-down copy of one field at most.
const std::string source_name = "s.txt";
constexpr std::size_t message_max = 512;

// The values of the file read the plain way: each line up to '#', split
// at blanks and tabs, the second field of every line that has fields.
std::vector<std::string> values_of(const std::string& text) {
    std::vector<std::string> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f;
        std::string cur;
        for (char c : line + ' ') {
            if (c == ' ' || c == '\t') {
                if (!cur.empty()) f.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (f.size() == 2) values.push_back(f[1]);
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    bbn::RateSigma s;
    const std::string message = bbn::read_rate_sigma(in, source_name, s);
    if (!message.empty()) {
        bbn::fuzz::check_message(message, "bbn: " + source_name + ": ", message_max);
        return 0;
    }
    int entries = s.tau_n_given ? 1 : 0;
    require(!s.given[0] && !s.given[1] && s.sigma[0] == 0.0 && s.sigma[1] == 0.0, "slots 0 and 1 are never set",
            text);
    for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) {
        if (s.given[r]) {
            entries = entries + 1;
            require(s.sigma[r] >= 0.0 && s.sigma[r] <= bbn::rate_sigma_max, "a rate sigma is in range", text);
        } else {
            require(s.sigma[r] == 0.0, "a rate not named is not varied", text);
        }
    }
    if (s.tau_n_given)
        require(s.tau_n_sigma >= 0.0 && s.tau_n_sigma <= bbn::tau_n_sigma_max, "the tau_n sigma is in range", text);
    else
        require(s.tau_n_sigma == 0.0, "tau_n not named is not varied", text);
    require(entries >= 1, "an accepted file has an entry", text);
    for (const std::string& v : values_of(text))
        require(bbn::fuzz::plain_decimal(v), "an accepted sigma is a plain decimal", v);
    return 0;
}
