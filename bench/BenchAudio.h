#pragma once

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

// Shared frame for the stage benchmarks: 48 kHz stereo noise at about
// -16.8 dBFS RMS (the signal of the peer measurements), host blocks of 256
// samples cut into the block function's 64-sample sub-blocks, and a counter
// of CPU seconds per second of audio.
namespace benchaudio
{
constexpr double sampleRate = 48000.0;
constexpr int hostBlock = 256;
constexpr int subBlock = 64;

class NoiseSource
{
public:
    NoiseSource()
    {
        std::uint32_t rng = 12345u;
        for (auto& channel : noise)
        {
            channel.resize((size_t) sampleRate);
            for (auto& v : channel)
            {
                rng = rng * 1664525u + 1013904223u;
                v = 0.25f * ((float) (rng >> 8) / 8388608.0f - 1.0f);
            }
        }
    }

    // Copies the next host block into the work buffer.
    juce::dsp::AudioBlock<float> next()
    {
        if (position + hostBlock > noise[0].size())
            position = 0;
        for (size_t ch = 0; ch < 2; ++ch)
            std::copy_n(noise[ch].data() + position, hostBlock, work[ch].data());
        position += hostBlock;
        return juce::dsp::AudioBlock<float>(pointers.data(), 2, (size_t) hostBlock);
    }

private:
    std::array<std::vector<float>, 2> noise;
    std::array<std::array<float, hostBlock>, 2> work {};
    std::array<float*, 2> pointers { work[0].data(), work[1].data() };
    size_t position = 0;
};

// Runs processSubBlock over host blocks until the benchmark has enough samples.
template <typename ProcessSubBlock>
void runAudio(benchmark::State& state, ProcessSubBlock&& processSubBlock)
{
    const juce::ScopedNoDenormals noDenormals;  // as the processor's block does
    NoiseSource source;
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        auto block = source.next();
        for (size_t start = 0; start < (size_t) hostBlock; start += subBlock)
            processSubBlock(block.getSubBlock(start, subBlock));
        benchmark::DoNotOptimize(block.getChannelPointer(0)[0]);
        samples += hostBlock;
    }
    state.counters["cpu_per_audio_s"] =
        benchmark::Counter((double) samples / sampleRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace benchaudio
