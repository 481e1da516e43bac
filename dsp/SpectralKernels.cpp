/*
 * Runs the per-bin loops of the spectral frame: the larger-magnitude reading, the weight of a
 * second-order section, and one envelope-follower step. Each exported function has two paths. The
 * plain one runs the shared scalar helper from the first bin. The vector one handles whole groups
 * of bins with SSE2, or AVX for the weights, and leaves j at the first bin it did not write, so
 * the scalar helper finishes from there. Because the helpers are shared, the tail of a vector run
 * and the plain path compute each bin the same way.
 */
#include "dsp/SpectralKernels.h"

#include "dsp/CpuFeatures.h"
#include "dsp/InstructionSets.h"

#include <algorithm>
#include <cmath>

#if RD_HAS_SSE2
 #include <emmintrin.h>
#endif

// The weights (a division and a square root in double per bin) are the
// costliest loop when band frequencies move; on processors with AVX they run
// four bins at a time, chosen at run time so the build needs no AVX.
#if RD_HAS_SSE2 && RD_HAS_X86_DISPATCH && defined(__x86_64__)
 #include <immintrin.h>
 // Set only when SSE2, x86 run-time dispatch and a 64-bit x86 target are all available. Otherwise
 // it is 0 and the AVX loop is not compiled at all.
 #define RD_SPECTRAL_AVX 1
#else
 #define RD_SPECTRAL_AVX 0
#endif

namespace rd::spectral
{
namespace
{
// Returns m below the ceiling and the ceiling at or above it. A NaN fails both comparisons and
// gives 0. With an infinite ceiling, an infinite m passes the >= test and stays infinite.
inline float capReading(float m, float ceiling) noexcept
{
    return m < ceiling ? m : (m >= ceiling ? ceiling : 0.0f);
}

// Starting from j lets the vector loops hand over their leftover bins. The magnitude is formed in
// double and rounded to float before it is scaled.
inline void maxMagnitudesFrom(int j, const float* real, const float* imag, int numBins, float scale, float ceiling,
                              float* out) noexcept
{
    for (; j < numBins; ++j)
    {
        const double re = real[j];
        const double im = imag[j];
        const float m = capReading(static_cast<float>(std::sqrt(re * re + im * im)) * scale, ceiling);
        out[j] = std::max(out[j], m);
    }
}

// The >= test is made on the value already rounded to float. A NaN ratio fails it and is stored as
// 0.
inline void weightMagnitudesFrom(int j, const WeightCoeffs& k, const double* c1, const double* s1, const double* c2,
                                 const double* s2, int to, double floor, float* w) noexcept
{
    for (; j < to; ++j)
    {
        const double nr = k.b0 + k.b1 * c1[j] + k.b2 * c2[j];
        const double ni = k.b1 * s1[j] + k.b2 * s2[j];
        const double dr = 1.0 + k.a1 * c1[j] + k.a2 * c2[j];
        const double di = k.a1 * s1[j] + k.a2 * s2[j];
        const float m = static_cast<float>(std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di)));
        w[j] = static_cast<double>(m) >= floor ? m : 0.0f;
    }
}

// Example: with env 1.0, det 0.5 and kr 0.9, e = (1.0 - 0.5) x 0.9 + 0.5 = 0.95. A factor of 1
// holds the envelope, and 0 jumps it straight to det.
inline void followEnvelopesFrom(int j, const float* det, const float* w, float ka, float kr, int to,
                                float* env) noexcept
{
    for (; j < to; ++j)
    {
        const float u = det[j], v = env[j];
        const float k = u > v ? ka : kr;
        const float e = (v - u) * k + u;
        env[j] = w[j] > 0.0f ? e : v;
    }
}

#if RD_SPECTRAL_AVX
// Decided while the library loads, so the audio thread only reads it.
const bool hasAvx = cpuHasAvx();

// Four bins per step; the same operations in the same order as the plain loop.
__attribute__((target("avx"))) int weightMagnitudesAvx(const WeightCoeffs& k, const double* c1, const double* s1,
                                                       const double* c2, const double* s2, int from, int to,
                                                       double floor, float* w) noexcept
{
    const __m256d b0 = _mm256_set1_pd(k.b0), b1 = _mm256_set1_pd(k.b1), b2 = _mm256_set1_pd(k.b2);
    const __m256d a1 = _mm256_set1_pd(k.a1), a2 = _mm256_set1_pd(k.a2);
    const __m256d one = _mm256_set1_pd(1.0), floorV = _mm256_set1_pd(floor);
    int j = from;
    // Only whole groups of four are done here. The returned j is where the SSE2 and scalar loops
    // carry on.
    for (; j + 4 <= to; j += 4)
    {
        const __m256d cos1 = _mm256_loadu_pd(c1 + j), sin1 = _mm256_loadu_pd(s1 + j);
        const __m256d cos2 = _mm256_loadu_pd(c2 + j), sin2 = _mm256_loadu_pd(s2 + j);
        const __m256d nr = _mm256_add_pd(_mm256_add_pd(b0, _mm256_mul_pd(b1, cos1)), _mm256_mul_pd(b2, cos2));
        const __m256d ni = _mm256_add_pd(_mm256_mul_pd(b1, sin1), _mm256_mul_pd(b2, sin2));
        const __m256d dr = _mm256_add_pd(_mm256_add_pd(one, _mm256_mul_pd(a1, cos1)), _mm256_mul_pd(a2, cos2));
        const __m256d di = _mm256_add_pd(_mm256_mul_pd(a1, sin1), _mm256_mul_pd(a2, sin2));
        const __m256d num = _mm256_add_pd(_mm256_mul_pd(nr, nr), _mm256_mul_pd(ni, ni));
        const __m256d den = _mm256_add_pd(_mm256_mul_pd(dr, dr), _mm256_mul_pd(di, di));

        // Rounding through float and back makes the floor test see the same value the scalar loop
        // tests.
        const __m256d m = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_div_pd(num, den))));
        // The ordered compare is false for NaN and below-floor lanes, so ANDing its mask zeroes
        // them. The four doubles then narrow into one vector of four floats.
        const __m128 kept = _mm256_cvtpd_ps(_mm256_and_pd(_mm256_cmp_pd(m, floorV, _CMP_GE_OQ), m));
        _mm_storeu_ps(w + j, kept);
    }
    return j;
}
#endif
} // namespace

void maxMagnitudesPlain(const float* real, const float* imag, int numBins, float scale, float ceiling,
                        float* out) noexcept
{
    maxMagnitudesFrom(0, real, imag, numBins, scale, ceiling, out);
}

void maxMagnitudes(const float* real, const float* imag, int numBins, float scale, float ceiling,
                   float* out) noexcept
{
    int j = 0;
#if RD_HAS_SSE2
    const __m128 scaleV = _mm_set1_ps(scale);
    const __m128 ceilingV = _mm_set1_ps(ceiling);
    // Each group of four floats is widened to double in two halves, movehl supplying the upper
    // pair, so the root matches the scalar double computation.
    for (; j + 4 <= numBins; j += 4)
    {
        const __m128 re = _mm_loadu_ps(real + j);
        const __m128 im = _mm_loadu_ps(imag + j);
        const __m128d reLow = _mm_cvtps_pd(re), reHigh = _mm_cvtps_pd(_mm_movehl_ps(re, re));
        const __m128d imLow = _mm_cvtps_pd(im), imHigh = _mm_cvtps_pd(_mm_movehl_ps(im, im));
        const __m128d powerLow = _mm_add_pd(_mm_mul_pd(reLow, reLow), _mm_mul_pd(imLow, imLow));
        const __m128d powerHigh = _mm_add_pd(_mm_mul_pd(reHigh, reHigh), _mm_mul_pd(imHigh, imHigh));
        const __m128 root = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sqrt_pd(powerLow)), _mm_cvtpd_ps(_mm_sqrt_pd(powerHigh)));
        const __m128 m = _mm_mul_ps(root, scaleV);

        // Lanes below the ceiling keep m and lanes at or above it take the ceiling. A NaN lane
        // matches neither mask and becomes 0, as capReading gives.
        const __m128 reading = _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(m, ceilingV), m),
                                         _mm_and_ps(_mm_cmpge_ps(m, ceilingV), ceilingV));
        // Readings are never NaN here and out starts at 0, so maxps picks what std::max picks.
        _mm_storeu_ps(out + j, _mm_max_ps(_mm_loadu_ps(out + j), reading));
    }
#endif
    maxMagnitudesFrom(j, real, imag, numBins, scale, ceiling, out);
}

void weightMagnitudesPlain(const WeightCoeffs& k, const double* c1, const double* s1, const double* c2,
                           const double* s2, int from, int to, double floor, float* w) noexcept
{
    weightMagnitudesFrom(from, k, c1, s1, c2, s2, to, floor, w);
}

void weightMagnitudes(const WeightCoeffs& k, const double* c1, const double* s1, const double* c2, const double* s2,
                      int from, int to, double floor, float* w) noexcept
{
    int j = from;
#if RD_SPECTRAL_AVX
    // Example with from 3 and to 14: AVX writes bins 3 to 10 and returns 11, SSE2 writes 11 and
    // 12, and the scalar loop writes 13. Without AVX, SSE2 takes pairs starting at 3.
    if (hasAvx)
        j = weightMagnitudesAvx(k, c1, s1, c2, s2, from, to, floor, w);
#endif
#if RD_HAS_SSE2
    const __m128d b0 = _mm_set1_pd(k.b0), b1 = _mm_set1_pd(k.b1), b2 = _mm_set1_pd(k.b2);
    const __m128d a1 = _mm_set1_pd(k.a1), a2 = _mm_set1_pd(k.a2);
    const __m128d one = _mm_set1_pd(1.0), floorV = _mm_set1_pd(floor);
    for (; j + 2 <= to; j += 2)
    {
        const __m128d cos1 = _mm_loadu_pd(c1 + j), sin1 = _mm_loadu_pd(s1 + j);
        const __m128d cos2 = _mm_loadu_pd(c2 + j), sin2 = _mm_loadu_pd(s2 + j);
        const __m128d nr = _mm_add_pd(_mm_add_pd(b0, _mm_mul_pd(b1, cos1)), _mm_mul_pd(b2, cos2));
        const __m128d ni = _mm_add_pd(_mm_mul_pd(b1, sin1), _mm_mul_pd(b2, sin2));
        const __m128d dr = _mm_add_pd(_mm_add_pd(one, _mm_mul_pd(a1, cos1)), _mm_mul_pd(a2, cos2));
        const __m128d di = _mm_add_pd(_mm_mul_pd(a1, sin1), _mm_mul_pd(a2, sin2));
        const __m128d num = _mm_add_pd(_mm_mul_pd(nr, nr), _mm_mul_pd(ni, ni));
        const __m128d den = _mm_add_pd(_mm_mul_pd(dr, dr), _mm_mul_pd(di, di));

        // Rounded to float first and that float tested, as the plain loop does.
        const __m128d m = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sqrt_pd(_mm_div_pd(num, den))));
        const __m128 kept = _mm_cvtpd_ps(_mm_and_pd(_mm_cmpge_pd(m, floorV), m));
        // The narrowed pair sits in the low 64 bits, so store_sd writes exactly w[j] and w[j+1]
        // and nothing past them.
        _mm_store_sd(reinterpret_cast<double*>(w + j), _mm_castps_pd(kept));
    }
#endif
    weightMagnitudesFrom(j, k, c1, s1, c2, s2, to, floor, w);
}

void followEnvelopesPlain(const float* det, const float* w, float ka, float kr, int from, int to,
                          float* env) noexcept
{
    followEnvelopesFrom(from, det, w, ka, kr, to, env);
}

void followEnvelopes(const float* det, const float* w, float ka, float kr, int from, int to, float* env) noexcept
{
    int j = from;
#if RD_HAS_SSE2
    const __m128 attack = _mm_set1_ps(ka), release = _mm_set1_ps(kr), zero = _mm_setzero_ps();
    for (; j + 4 <= to; j += 4)
    {
        const __m128 u = _mm_loadu_ps(det + j), v = _mm_loadu_ps(env + j);
        // The mask picks ka in lanes where det is above env, and kr elsewhere, including equal or
        // NaN lanes.
        const __m128 rising = _mm_cmpgt_ps(u, v);
        const __m128 k = _mm_or_ps(_mm_and_ps(rising, attack), _mm_andnot_ps(rising, release));
        const __m128 e = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, u), k), u);
        // Lanes whose weight is not above 0, NaN included, write back their old envelope
        // unchanged.
        const __m128 live = _mm_cmpgt_ps(_mm_loadu_ps(w + j), zero);
        _mm_storeu_ps(env + j, _mm_or_ps(_mm_and_ps(live, e), _mm_andnot_ps(live, v)));
    }
#endif
    followEnvelopesFrom(j, det, w, ka, kr, to, env);
}
} // namespace rd::spectral
