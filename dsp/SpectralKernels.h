#pragma once

namespace rd::spectral
{
// Per-bin loops of the spectral dynamics' frame. Each has a plain version and
// the one the engine runs, which works on several bins at once with SSE2 (and
// AVX for the weights, where the processor has it). std::sqrt keeps the
// compiler from vectorising the plain loops (it may have to set errno); the
// vector versions do the same operations in the same order, and their square
// roots and conversions round exactly as the scalar ones, so both give
// bit-identical results.

// out[j] = max(out[j], r) for bins 0..numBins-1, where r is |X[j]| x scale
// (the magnitude formed in double, which rounds to the same float as a
// correctly rounded hypot) if below ceiling, ceiling if at or above it, and 0
// if not a number. The spectrum is split: real[j] + i imag[j].
void maxMagnitudes(const float* real, const float* imag, int numBins, float scale, float ceiling,
                   float* out) noexcept;
void maxMagnitudesPlain(const float* real, const float* imag, int numBins, float scale, float ceiling,
                        float* out) noexcept;

// A second-order section normalised by a0.
struct WeightCoeffs
{
    double b0, b1, b2, a1, a2;
};

// w[j] for j in [from, to): |N(z)| / |D(z)| of the section at the bin whose
// e^-jw is (c1[j], s1[j]) and e^-2jw (c2[j], s2[j]), rounded to float, or 0
// where that float is below floor (or not a number).
void weightMagnitudes(const WeightCoeffs& k, const double* c1, const double* s1, const double* c2, const double* s2,
                      int from, int to, double floor, float* w) noexcept;
void weightMagnitudesPlain(const WeightCoeffs& k, const double* c1, const double* s1, const double* c2,
                           const double* s2, int from, int to, double floor, float* w) noexcept;

// One detector step for bins [from, to): env[j] moves towards det[j] by the
// factor ka when det[j] is above it and kr otherwise (env = (env - det) x k +
// det), where w[j] is above 0; elsewhere env[j] stays.
void followEnvelopes(const float* det, const float* w, float ka, float kr, int from, int to, float* env) noexcept;
void followEnvelopesPlain(const float* det, const float* w, float ka, float kr, int from, int to,
                          float* env) noexcept;
} // namespace rd::spectral
