#pragma once

#include <cstddef>

namespace ruckig {

/// The real roots of c[0] x^n + c[1] x^(n-1) + ... + c[n] (n <= 6) that lie in
/// [low, high], in ascending order; returns their number. Written to `roots`,
/// which must hold n values.
///
/// No companion matrix and no closed forms: the roots of the derivative
/// (found the same way, down to a quadratic) cut the interval into pieces on
/// which the polynomial is monotone, and each piece whose ends differ in sign
/// holds exactly one root, found by Newton steps kept inside the bracket. So the
/// work is bounded and every simple root in the interval is found to full
/// precision. A derivative root at which the polynomial vanishes up to rounding
/// is reported as a (double) root.
std::size_t polynomialRoots(const double* c, std::size_t degree, double low, double high, double* roots);

}  // namespace ruckig
