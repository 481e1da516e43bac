#pragma once

#include <algorithm>

#include "dsp/FloatPair.h"

namespace rd
{
namespace detail
{
    // The rational fit itself, for a double or for both lanes of a DoublePair
    // (lane for lane the same operations).
    template <typename D>
    D tanhRatio(D c) noexcept
    {
        const D z = c * c;
        const D p = ((((3.87773260119760820408e-11 * z + 1.14597122840469575962e-07) * z + 4.28877785026899841353e-05) * z
                      + 0.00445011110455631956086) * z + 0.141174139351579879632) * z + 1.00000000009713646955;
        const D q = ((((3.07521274796272868905e-09 * z + 2.66018329543814083874e-06) * z + 0.000505457320343387812354) * z
                      + 0.0292859347960311507598) * z + 0.474507473335070181466) * z + 1.0;
        return c * p / q;
    }
} // namespace detail

// Hyperbolic tangent for the per-sample shapers. The C library's float tanh
// goes through a slow expm1 (about 28 ns a call here) and is only within about
// 2 ulp; this rational fit, evaluated in double, is within 0.51 ulp of the
// exact value for every float, about four times faster, branch-free, odd, and
// the same on every platform. Beyond +-9.1 the result rounds to +-1; NaN
// stays NaN.
inline float tanhFast(float x) noexcept
{
    return (float) detail::tanhRatio((double) std::clamp(x, -9.1f, 9.1f));
}

// tanhFast on both lanes at once (the clamp written as selects, so the loop
// around it needs no branch).
inline FloatPair tanhFastPair(FloatPair x) noexcept
{
    const FloatPair clamped = x < -9.1f ? splat(-9.1f) : (9.1f < x ? splat(9.1f) : x);
    return __builtin_convertvector(detail::tanhRatio(__builtin_convertvector(clamped, DoublePair)), FloatPair);
}
} // namespace rd
