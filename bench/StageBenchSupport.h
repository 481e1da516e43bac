#pragma once

#include "BenchSupport.h"

#include <algorithm>

// Frame of the single-stage benchmarks: 48 kHz stereo noise, host blocks of
// state.range(0) samples cut into sub-blocks of at most 64 samples as the
// block function does, denormals flushed as in processBlock.
namespace stagebench
{
constexpr double sampleRate = 48000.0;
constexpr int subBlock = 64;

// Runs fn(float* const* channels, int numChannels, const float* const* sidechain, int numSamples)
// for each sub-block of every host block until the benchmark stops.
template <typename Fn>
void runStage(benchmark::State& state, Fn&& fn)
{
    const int blockSize = (int) state.range(0);
    const int totalSamples = 48000;
    const auto noise = benchsupport::makeNoise(2, totalSamples);
    const auto sidechainNoise = benchsupport::makeNoise(2, totalSamples, 99);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::ScopedNoDenormals noDenormals;

    int position = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, noise, ch, position, blockSize);
        for (int start = 0; start < blockSize; start += subBlock)
        {
            const int n = std::min(subBlock, blockSize - start);
            float* channels[2] = { buffer.getWritePointer(0, start), buffer.getWritePointer(1, start) };
            const float* sidechain[2] = { sidechainNoise.getReadPointer(0, position + start),
                                          sidechainNoise.getReadPointer(1, position + start) };
            fn(channels, 2, sidechain, n);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
        position = (position + blockSize) % (totalSamples - blockSize);
    }
    benchsupport::reportRealtimeCost(state, sampleRate, blockSize);
}

inline void blockSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(64)->Arg(256)->Arg(512);
}
} // namespace stagebench
