/*
 * Reads the 1-sigma uncertainties of the rates and of tau_n, and turns them into random variations
 * of a run's parameters. The entries of a file fill a RateSigma, and draw_from_set can then mark
 * the reactions the file does not name to use the rate set's own factors. The standard normals are
 * made separately from a seed, knowing nothing of the uncertainties. Each draw is combined with
 * the RateSigma and the base parameters last, so any marking from the set must come before that.
 */
#include "run/api/rate_sigma.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crmath/crmath.hpp"
#include "network/rate_codes.hpp"
#include "network/rate_set.hpp"
#include "run/api/text_fields.hpp"

namespace bbn {

namespace {

// The fields of a line up to a '#', split at blanks and tabs.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        // Ends the line even inside a field: "npg 0.05#note" gives "npg" and "0.05".
        if (c == '#') break;
        if (c == ' ' || c == '\t') {
            if (!cur.empty()) f.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) f.push_back(cur);
    return f;
}

std::string bound_text(double hi) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "a number from 0 to %g", hi);
    return buf;
}

}  // namespace

// Every fault found after an entry was stored resets out again, so a caller never sees half a
// file. The return for no entries needs no reset, as nothing has been stored by then.
std::string read_rate_sigma(std::istream& in, const std::string& source, RateSigma& out) {
    const std::string name = printable_text(source);
    out = RateSigma{};
    std::string line;
    long no = 0;
    int entries = 0;
    const std::string codes = rate_code_list() + " or tau_n";
    for (;;) {
        const LineRead got = read_line(in, line, no == 0);
        if (got == LineRead::end) break;
        no = no + 1;
        const std::string where = "bbn: " + name + ": line " + std::to_string(no) + ": ";
        if (got == LineRead::too_long) {
            out = RateSigma{};
            return where + "longer than " + std::to_string(line_length_max) + " bytes (lines are CODE SIGMA)";
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> f = fields_of(line);
        if (f.empty()) continue;
        if (f.size() != 2) {
            out = RateSigma{};
            return where + "expects CODE SIGMA (CODE one of " + codes + "), got " + std::to_string(f.size()) +
                   (f.size() == 1 ? " field" : " fields");
        }
        const bool tau = f[0] == "tau_n";
        // A NUL inside the field would end the code early for slot_of_code.
        const int slot = tau || f[0].find('\0') != std::string::npos ? 0 : slot_of_code(f[0].c_str());
        if (!tau && slot == 0) {
            out = RateSigma{};
            return where + "unknown code " + shown_text(f[0]) + " (expects one of " + codes + ")";
        }
        // Asks the flags and not the values, because 0 is a valid entry: "npg 0" followed by "npg
        // 0.05" is still a repeat.
        if (tau ? out.tau_n_given : out.given[slot]) {
            out = RateSigma{};
            return where + f[0] + " given twice";
        }
        const double hi = tau ? tau_n_sigma_max : rate_sigma_max;
        double v = 0.0;
        if (!read_decimal(f[1], v) || !(v >= 0.0 && v <= hi)) {
            out = RateSigma{};
            return where + f[0] + " expects " + bound_text(hi) + (tau ? " (seconds)" : " (1-sigma of ln rate)") +
                   ", got " + shown_text(f[1]);
        }
        if (tau) {
            out.tau_n_given = true;
            out.tau_n_sigma = v;
        } else {
            out.given[slot] = true;
            out.sigma[slot] = v;
        }
        entries = entries + 1;
    }
    if (in.bad()) {
        out = RateSigma{};
        return "bbn: " + name + ": could not be read";
    }
    if (entries == 0) return "bbn: " + name + ": no entries (lines CODE SIGMA)";
    return "";
}

std::uint64_t SplitMix64::next() {
    // Unsigned arithmetic wraps modulo 2^64, which the generator relies on. The step is odd, so
    // the state takes all 2^64 values before it repeats.
    state_ += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double SplitMix64::uniform() {
    // (k + 1) / 2^53 for k = 0 .. 2^53 - 1: never 0, so the logarithm below is finite.
    return static_cast<double>((next() >> 11) + 1) * 0x1.0p-53;
}

double SplitMix64::normal() {
    // Marsaglia's polar method: a point drawn uniformly in the square
    // (-1, 1]^2 and kept when it falls inside the unit disc (about 79 % of
    // the tries). It needs only a logarithm, a division and a square root,
    // all correctly rounded, so the numbers are the same on every machine;
    // a cosine would bring in the C library's own rounding.
    for (;;) {
        // Two statements fix which uniform becomes u; within a single expression the compiler
        // could choose the order of the calls.
        const double u = 2.0 * uniform() - 1.0;
        const double v = 2.0 * uniform() - 1.0;
        const double s = u * u + v * v;
        // s = 0 would divide by zero. For u = 0.6, v = 0: s = 0.36, the root is about 2.382 and
        // the result about 1.429.
        if (s < 1.0 && s > 0.0) return u * std::sqrt(-2.0 * cr::log(s) / s);
    }
}

std::vector<NormalDraw> normal_draws(std::uint64_t seed, std::size_t count) {
    SplitMix64 g(seed);
    std::vector<NormalDraw> draws(count);
    for (NormalDraw& d : draws) {
        // A normal uses up a varying number of words, so draw n can be reached only through the
        // draws before it. A longer list from the same seed begins with the shorter one.
        for (int r = rate_slot_first; r <= rate_slot_last; ++r) d.z_rate[r] = g.normal();
        d.z_tau_n = g.normal();
    }
    return draws;
}

std::string draw_from_set(const RateSet& set, bool require_all, RateSigma& sigma) {
    std::string missing;
    bool any = false;
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
        // A reaction named with sigma 0 counts as given, so the file can hold a rate fixed even
        // when the set has factors for it.
        if (sigma.given[r]) continue;
        if (set.curve(r).factor.empty()) {
            if (!missing.empty()) missing += ' ';
            missing += rate_codes[r];
            continue;
        }
        sigma.from_set[r] = true;
        any = true;
    }
    if (require_all && !missing.empty()) {
        // Takes back the marks made in the loop above; tau_n has not been touched yet.
        for (bool& b : sigma.from_set) b = false;
        return "bbn: --mc without --rate-sigma draws from the 1-sigma factors of the rate set, and the set '" +
               printable_text(set.name()) + "' has none for " + missing +
               " (give them as a third column, use --rates primat-2023, or give --rate-sigma FILE)";
    }
    if (any && !sigma.tau_n_given) sigma.tau_n_sigma = tau_n_sigma_default;
    return "";
}

BbnParameters drawn_parameters(const BbnParameters& base, const RateSigma& sigma, const NormalDraw& z) {
    BbnParameters p = base;
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
        if (sigma.from_set[r]) {
            // The draw goes in as a shift of the curve, because f depends on T9 and no single
            // factor could express it. The base's rate_factor stays and applies on top.
            p.rate_shift[r] = z.z_rate[r];
            continue;
        }
        // With sigma 0.05 and z = 2 the base factor is multiplied by exp(0.1), about 1.105. The
        // exponential keeps the factor above 0 for any z.
        if (sigma.sigma[r] != 0.0) p.rate_factor[r] = base.rate_factor[r] * cr::exp(sigma.sigma[r] * z.z_rate[r]);
    }
    // Added rather than multiplied, as this sigma is in seconds: 879.5 with sigma 0.5 and z = -1.2
    // becomes 878.9.
    if (sigma.tau_n_sigma != 0.0) p.tau_n = base.tau_n + sigma.tau_n_sigma * z.z_tau_n;
    return p;
}

}  // namespace bbn
