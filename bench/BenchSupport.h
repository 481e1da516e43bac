#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

// Shared pieces of the benchmarks: deterministic noise at about -16.8 dBFS RMS
// (the level the peer measurements use) and the CPU-time-per-audio-second counter.
namespace benchsupport
{
inline juce::AudioBuffer<float> makeNoise(int channels, int samples, unsigned seed = 1234)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.25f, 0.25f);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(ch, i, dist(rng));
    return buffer;
}

// Reports CPU seconds spent per second of audio processed.
inline void reportRealtimeCost(benchmark::State& state, double sampleRate, int samplesPerIteration)
{
    state.counters["cpu_s_per_s"] = benchmark::Counter(
        static_cast<double>(samplesPerIteration) / sampleRate,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace benchsupport
