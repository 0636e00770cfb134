#include "tests/support/reference_gear.hpp"

namespace bbn::reference {

// Rows are never exchanged and no pivot is tested: a zero pivot yields
// infinities or NaNs, which the caller receives as they are. A multiplier of
// exactly zero skips its row, which the structural zeros of a reaction
// network's matrix make common. The rows are independent of each other in
// the equilibration and, for one pivot, in the elimination; there they are
// taken two at a time. The 8 x 8 systems of the nuclide network get a
// compile-time size, with the same operations.
void leqs(double* a, double* b, std::int32_t n, std::int32_t ndim) {
    if (n == 8 && ndim == 8) {
        leqs_detail::eliminate<8>(a, b, n, ndim);
    } else {
        leqs_detail::eliminate<0>(a, b, n, ndim);
    }
    leqs_detail::back_substitute(a, b, n, ndim);
}

}  // namespace bbn::reference
