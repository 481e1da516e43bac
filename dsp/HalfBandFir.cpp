#include "dsp/HalfBandFir.h"

#include "dsp/CpuFeatures.h"
#include "dsp/InstructionSets.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>

namespace rd
{
namespace
{
    // The framework's maximum-quality first stage: transition widths 0.10 and
    // 0.12 halved, stop bands at -90 dB (up) and -75 dB (down).
    std::vector<float> design(float transitionWidth, float stopbandDb)
    {
        const auto coefficients =
            juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod(transitionWidth, stopbandDb);
        const auto* raw = coefficients->getRawCoefficients();
        return std::vector<float>(raw, raw + coefficients->getFilterOrder() + 1);
    }

    // Eight outputs as one value: one AVX register where the caller is
    // compiled for AVX, two SSE registers otherwise.
    typedef float Group __attribute__((vector_size(32)));
    constexpr int groupSize = 8;

    // acc[i] = sum over the even taps k < half, in rising k, of
    // (history[i + k/2] + history[half + i - k/2]) * fir[k]: the framework's
    // convolution, whose shift register holds at even index 2j the value
    // written half - j samples ago (odd entries stay zero). Eight outputs
    // stay in a register across all taps; each output still sums its terms
    // in the same order, so the values are the framework's to the bit.
    __attribute__((always_inline)) inline void convolveGroups(const float* fir, int half, const float* history,
                                                             float* acc, int n) noexcept
    {
        int i = 0;
        for (; i + groupSize <= n; i += groupSize)
        {
            Group sum {};
            for (int k = 0; k < half; k += 2)
            {
                const float c = fir[k];
                Group older, newer;
                std::memcpy(&older, history + i + k / 2, sizeof older);
                std::memcpy(&newer, history + half + i - k / 2, sizeof newer);
                sum += (older + newer) * c;
            }
            std::memcpy(acc + i, &sum, sizeof sum);
        }

        for (; i < n; ++i)
        {
            float sum = 0.0f;
            for (int k = 0; k < half; k += 2)
                sum += (history[i + k / 2] + history[half + i - k / 2]) * fir[k];
            acc[i] = sum;
        }
    }

    // No fused multiply-add here: it would round differently from the framework.
#if RD_HAS_X86_DISPATCH
    __attribute__((target("avx"))) void convolveWide(const float* fir, int half, const float* history, float* acc,
                                                     int n) noexcept
    {
        convolveGroups(fir, half, history, acc, n);
    }
#else
    void convolveWide(const float* fir, int half, const float* history, float* acc, int n) noexcept
    {
        convolveGroups(fir, half, history, acc, n);
    }
#endif

    void convolveNarrow(const float* fir, int half, const float* history, float* acc, int n) noexcept
    {
        convolveGroups(fir, half, history, acc, n);
    }

    // Decided once when the library loads, so the audio thread never pays for it.
    const bool hasAvx = cpuHasAvx();

    void convolve(const std::vector<float>& fir, int half, const float* history, float* acc, int n) noexcept
    {
        if (hasAvx)
            convolveWide(fir.data(), half, history, acc, n);
        else
            convolveNarrow(fir.data(), half, history, acc, n);
    }

    void keepTail(std::vector<float>& history, int length, int n) noexcept
    {
        std::copy(history.begin() + n, history.begin() + n + length, history.begin());
    }
} // namespace

void HalfBandFirOversampler::prepare(int newNumChannels, int maxBlockSize)
{
    numChannels = std::clamp(newNumChannels, 1, maxChannels);
    maxBlock = std::max(1, maxBlockSize);
    upFir = design(0.10f * 0.5f, -90.0f);
    downFir = design(0.12f * 0.5f, -75.0f);

    // The shift-register form needs an odd length; the half-band designs have one.
    jassert(upFir.size() % 2 == 1 && downFir.size() % 2 == 1);
    upHalf = (int) upFir.size() / 2;
    downHalf = (int) downFir.size() / 2;
    oddDelay = downHalf / 2 + 1;

    const auto orders = (float) (upFir.size() - 1 + downFir.size() - 1);
    latency = orders * 0.5f / 2.0f;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& c = channelState[(size_t) ch];
        c.upHistory.assign((size_t) (upHalf + maxBlock), 0.0f);
        c.evenHistory.assign((size_t) (downHalf + maxBlock), 0.0f);
        c.oddHistory.assign((size_t) (oddDelay + maxBlock), 0.0f);
        c.oversampled.assign((size_t) (2 * maxBlock), 0.0f);
        c.sums.assign((size_t) maxBlock, 0.0f);
        rows[(size_t) ch] = c.oversampled.data();
    }
}

void HalfBandFirOversampler::reset() noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& c = channelState[(size_t) ch];
        std::fill(c.upHistory.begin(), c.upHistory.end(), 0.0f);
        std::fill(c.evenHistory.begin(), c.evenHistory.end(), 0.0f);
        std::fill(c.oddHistory.begin(), c.oddHistory.end(), 0.0f);
    }
}

float* const* HalfBandFirOversampler::processUp(const float* const* input, int channels, int n) noexcept
{
    jassert(n <= maxBlock && channels <= numChannels);
    // The odd outputs read the register's entry half + 1: even, so a past
    // input, when half is odd; an entry that stays zero otherwise.
    const bool oddTapReadsInput = (upHalf + 1) % 2 == 0;
    const int oddTapAge = upHalf - (upHalf + 1) / 2;
    const float centre = upFir[(size_t) upHalf];

    for (int ch = 0; ch < std::min(channels, numChannels); ++ch)
    {
        auto& c = channelState[(size_t) ch];
        float* history = c.upHistory.data();
        for (int i = 0; i < n; ++i)
            history[upHalf + i] = 2.0f * input[ch][i];

        convolve(upFir, upHalf, history, c.sums.data(), n);
        float* out = c.oversampled.data();
        for (int i = 0; i < n; ++i)
        {
            out[2 * i] = c.sums[(size_t) i];
            out[2 * i + 1] = (oddTapReadsInput ? history[upHalf + i - oddTapAge] : 0.0f) * centre;
        }
        keepTail(c.upHistory, upHalf, n);
    }
    return rows.data();
}

void HalfBandFirOversampler::processDown(float* const* output, int channels, int n) noexcept
{
    jassert(n <= maxBlock && channels <= numChannels);
    const float centre = downFir[(size_t) downHalf];
    for (int ch = 0; ch < std::min(channels, numChannels); ++ch)
    {
        auto& c = channelState[(size_t) ch];
        const float* in = c.oversampled.data();
        float* even = c.evenHistory.data();
        float* odd = c.oddHistory.data();
        for (int i = 0; i < n; ++i)
        {
            even[downHalf + i] = in[2 * i];
            odd[oddDelay + i] = in[2 * i + 1];
        }

        // The odd values pass a circular delay of oddDelay samples onto the centre tap.
        convolve(downFir, downHalf, even, c.sums.data(), n);
        for (int i = 0; i < n; ++i)
            output[ch][i] = c.sums[(size_t) i] + odd[i] * centre;

        keepTail(c.evenHistory, downHalf, n);
        keepTail(c.oddHistory, oddDelay, n);
    }
}
} // namespace rd
