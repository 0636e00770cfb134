// Uncertainties of the inputs: the 1-sigma relative uncertainties of the
// thermonuclear rates (and optionally of the neutron lifetime) read from a
// small text file, and the random draws of a Monte Carlo over them.
//
// The file holds one entry per line, "CODE sigma", CODE one of the rate
// codes of network/rate_codes.hpp and sigma the 1-sigma uncertainty of the
// logarithm of that rate (0.05: about 5 %), or "tau_n sigma_s" with the
// 1-sigma uncertainty of tau_n in seconds. Blank lines are skipped and '#'
// starts a comment that runs to the end of the line; a CR before the line
// end is ignored. Each code at most once.
//
// The draws come from a generator of our own (splitmix64 and Marsaglia's
// polar method, on correctly rounded arithmetic only), so
// that a seed gives the same numbers on every machine and for every thread
// count: they are all drawn before any run starts, in a fixed order.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "run/api/records.hpp"

namespace bbn {

// The largest uncertainties accepted: a log-normal factor exp(sigma z) with
// sigma = 1 already spans e^-3 .. e^3 at three sigma; tau_n is known to
// about a second.
inline constexpr double rate_sigma_max = 1.0;
inline constexpr double tau_n_sigma_max = 20.0;

struct RateSigma {
    double sigma[reaction_slots] = {};  // 1-sigma of ln(rate) for slot r = 2..13 (0: the rate is not varied)
    bool given[reaction_slots] = {};    // slot r named in the file
    double tau_n_sigma = 0.0;  // 1-sigma of tau_n, s
    bool tau_n_given = false;
    // Slot r draws from the rate set's own 1-sigma factors: the curve
    // rate_r(T9) f_r(T9)^z (see draw_from_set); sigma[r] is then unused.
    bool from_set[reaction_slots] = {};
};

// The present world-average uncertainty of the neutron lifetime, s: the
// sigma of tau_n in a Monte Carlo that draws from a rate set, unless given.
inline constexpr double tau_n_sigma_default = 0.5;

// Makes sigma draw from the factors of set: every reaction that sigma does
// not name (sigma.given) and whose table has factors draws rate * f^z, and
// tau_n, unless named, takes tau_n_sigma_default once any reaction draws
// from the set. With require_all (no sigma file: the set is the only source
// of uncertainties), a reaction without factors is an error: returns one
// line naming the set and the reactions, else an empty text. A set without
// any factors and a file leave sigma as the file has it.
std::string draw_from_set(const RateSet& set, bool require_all, RateSigma& sigma);

// Reads the entries of in into out (reset first). Returns an empty text when
// every line is good, else one line "bbn: NAME: line L: ..." naming the line
// (counted from 1) and what was expected.
std::string read_rate_sigma(std::istream& in, const std::string& name, RateSigma& out);

// The generator: splitmix64 (Steele, Lea and Flood 2014), one 64-bit word per call.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A uniform number in (0, 1], from the top 53 bits.
    double uniform();
    // A standard normal number by the polar method: pairs of uniforms until
    // one falls inside the unit disc, of which only the first coordinate's
    // normal is used (so the sequence does not depend on how many were taken
    // before in pairs).
    double normal();

private:
    std::uint64_t state_;
};

// One draw of the Monte Carlo: the standard normals of the twelve rates
// (slots 2..13) and of tau_n.
struct NormalDraw {
    double z_rate[reaction_slots] = {};  // slots 2..13
    double z_tau_n = 0.0;
};

// count draws from seed, in the order draw 1 (slots 2, 3, ..., 13, then
// tau_n), draw 2, ...: thirteen normals per draw whether or not the file
// names the reaction, so that adding an entry changes no other factor.
std::vector<NormalDraw> normal_draws(std::uint64_t seed, std::size_t count);

// The parameters of one draw: base with every rate factor multiplied by
// exp(sigma_r z_r), the curves drawn from the set shifted by z_r (rate_shift),
// and tau_n moved by sigma_tau z_tau.
BbnParameters drawn_parameters(const BbnParameters& base, const RateSigma& sigma, const NormalDraw& z);

}  // namespace bbn
