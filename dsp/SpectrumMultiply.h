#pragma once

namespace rd
{
// Frequency-domain convolution in split complex form: a spectrum is
// `stride` real parts followed by `stride` imaginary parts, stride a
// multiple of 8.
//
// acc += sum over t < numTerms of x[t] * h[t], bin by bin.
void multiplyAccumulate(float* acc, const float* const* x, const float* const* h, int numTerms, int stride) noexcept;

// The same with plain scalar loops, as the reference for tests.
void multiplyAccumulatePlain(float* acc, const float* const* x, const float* const* h, int numTerms,
                             int stride) noexcept;
} // namespace rd
