#include "run/pipeline/ratios.hpp"

namespace bbn {

Ratios ratios_of(const Abund& y) {
    // Tritium decays to helium-3 and beryllium-7 to lithium-7 long after
    // nucleosynthesis: both are counted with their daughters.
    Ratios r;
    r.yp = 4.0 * y(6);
    r.d_h = y(3) / y(2);
    r.he3_h = (y(4) + y(5)) / y(2);
    r.li7_h = (y(7) + y(8)) / y(2);
    return r;
}

}  // namespace bbn
