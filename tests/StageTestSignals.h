#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// Small helpers for the stage tests: a stereo signal held as two vectors and
// run through a stage in sub-blocks of at most 64 samples, as the block
// function does.
namespace stagetest
{
constexpr double pi = 3.141592653589793;

struct Signal
{
    std::vector<float> channel[2];

    Signal(int numSamples, int numChannels = 2)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            channel[ch].assign((size_t) numSamples, 0.0f);
    }

    int size() const { return (int) channel[0].size(); }
    int channels() const { return channel[1].empty() ? 1 : 2; }

    static Signal sine(int numSamples, double hz, double sampleRate, float amplitude, int numChannels = 2)
    {
        Signal s(numSamples, numChannels);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                s.channel[ch][(size_t) i] = amplitude * (float) std::sin(2.0 * pi * hz * i / sampleRate);
        return s;
    }

    static Signal noise(int numSamples, unsigned seed, float amplitude, int numChannels = 2)
    {
        Signal s(numSamples, numChannels);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(-amplitude, amplitude);
        for (int ch = 0; ch < numChannels; ++ch)
            for (auto& x : s.channel[ch])
                x = dist(rng);
        return s;
    }
};

// Calls fn(float* const* channels, int numChannels, int offset, int n) for
// each sub-block of at most 64 samples.
template <typename Fn>
void runInSubBlocks(Signal& s, Fn&& fn, int subBlock = 64)
{
    for (int start = 0; start < s.size(); start += subBlock)
    {
        const int n = std::min(subBlock, s.size() - start);
        float* ptrs[2] = { s.channel[0].data() + start, s.channels() > 1 ? s.channel[1].data() + start : nullptr };
        fn(ptrs, s.channels(), start, n);
    }
}

inline float peak(const std::vector<float>& x, int from, int to)
{
    float p = 0.0f;
    for (int i = from; i < to; ++i)
        p = std::max(p, std::abs(x[(size_t) i]));
    return p;
}

inline bool allFinite(const std::vector<float>& x, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (! std::isfinite(x[(size_t) i]))
            return false;
    return true;
}

inline double toDb(double linear)
{
    return 20.0 * std::log10(std::max(linear, 1.0e-12));
}
} // namespace stagetest
