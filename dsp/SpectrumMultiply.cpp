#include "dsp/SpectrumMultiply.h"

#include "dsp/CpuFeatures.h"
#include "dsp/InstructionSets.h"

#include <cstring>

namespace rd
{
namespace
{
// Eight floats as one value: one AVX register where the caller is compiled
// for AVX, two SSE registers otherwise.
typedef float Lanes __attribute__((vector_size(32)));
constexpr int lanes = 8;

// Eight bins at a time held in registers across all terms, so the
// accumulator is loaded and stored once per group instead of once per term.
__attribute__((always_inline)) inline void accumulateGroups(float* acc, const float* const* x, const float* const* h,
                                                           int numTerms, int stride) noexcept
{
    float* const accRe = acc;
    float* const accIm = acc + stride;

    for (int i = 0; i < stride; i += lanes)
    {
        // Copies in and out rather than casts: the arrays need not be
        // aligned to a whole group, and helpers returning a group would
        // change the calling convention between the two builds.
        Lanes re, im;
        std::memcpy(&re, accRe + i, sizeof re);
        std::memcpy(&im, accIm + i, sizeof im);

        for (int t = 0; t < numTerms; ++t)
        {
            Lanes xr, xi, hr, hi;
            std::memcpy(&xr, x[t] + i, sizeof xr);
            std::memcpy(&xi, x[t] + stride + i, sizeof xi);
            std::memcpy(&hr, h[t] + i, sizeof hr);
            std::memcpy(&hi, h[t] + stride + i, sizeof hi);
            re += xr * hr - xi * hi;
            im += xr * hi + xi * hr;
        }

        std::memcpy(accRe + i, &re, sizeof re);
        std::memcpy(accIm + i, &im, sizeof im);
    }
}

#if RD_HAS_X86_DISPATCH
__attribute__((target("avx2,fma"))) void accumulateFused(float* acc, const float* const* x, const float* const* h,
                                                         int numTerms, int stride) noexcept
{
    accumulateGroups(acc, x, h, numTerms, stride);
}
#else
void accumulateFused(float* acc, const float* const* x, const float* const* h, int numTerms, int stride) noexcept
{
    accumulateGroups(acc, x, h, numTerms, stride);
}
#endif

// Decided once when the library loads, so the audio thread never pays for it.
const bool hasFused = cpuHasAvx2AndFma();
} // namespace

void multiplyAccumulate(float* acc, const float* const* x, const float* const* h, int numTerms, int stride) noexcept
{
    if (hasFused)
        accumulateFused(acc, x, h, numTerms, stride);
    else
        accumulateGroups(acc, x, h, numTerms, stride);
}

void multiplyAccumulatePlain(float* acc, const float* const* x, const float* const* h, int numTerms,
                             int stride) noexcept
{
    for (int t = 0; t < numTerms; ++t)
        for (int i = 0; i < stride; ++i)
        {
            const float xr = x[t][i], xi = x[t][stride + i], hr = h[t][i], hi = h[t][stride + i];
            acc[i] += xr * hr - xi * hi;
            acc[stride + i] += xr * hi + xi * hr;
        }
}
} // namespace rd
