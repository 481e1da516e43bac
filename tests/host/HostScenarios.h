#pragma once

// What the reference program renders with the processor linked in, and what
// the host tests then render through the loaded bundles: both sides build the
// same scenarios, input signals and parameter values from this header.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace hostcheck
{
constexpr int scenarioSamples = 16384;
constexpr double playHeadBpm = 120.0;

struct Scenario
{
    juce::String name;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;          // main input and output
    int sidechainChannels = 0; // 0: the sidechain bus is disabled
    int program = -1;          // a factory program to select, or -1 for the defaults
    unsigned automationSeed = 0; // non-zero: every parameter set to seeded random values
};

// Before a scenario plays, both sides run silent blocks at about real time, as
// a host does between loading a session and pressing play: background work
// (the linear-phase designer) catches up with the settings, so what is
// rendered depends far less on how busy the machine is.
inline void settleBeforePlaying(juce::AudioProcessor& processor, int bufferChannels, int blockSize)
{
    constexpr int settleBlocks = 8;
    constexpr auto pauseAfterEachBlock = std::chrono::milliseconds(10);
    juce::AudioBuffer<float> buffer(bufferChannels, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < settleBlocks; ++i)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
        std::this_thread::sleep_for(pauseAfterEachBlock);
    }
}

// The defaults in each layout, every parameter at a random value, and each
// factory program; the list grows with the processor's programs.
inline std::vector<Scenario> makeScenarios(int numPrograms)
{
    std::vector<Scenario> result {
        { "defaults, stereo", 48000.0, 512, 2, 0, -1, 0 },
        { "defaults, mono", 44100.0, 100, 1, 0, -1, 0 },
        { "defaults, stereo with stereo sidechain", 48000.0, 256, 2, 2, -1, 0 },
        { "defaults, mono with mono sidechain", 96000.0, 333, 1, 1, -1, 0 },
        { "random parameters, stereo", 48000.0, 512, 2, 0, -1, 17u },
        { "random parameters, stereo with stereo sidechain", 44100.0, 64, 2, 2, -1, 29u },
    };
    for (int program = 0; program < numPrograms; ++program)
        result.push_back({ "program " + juce::String(program), 48000.0, 512, 2, 0, program, 0 });
    return result;
}

// Tempo known, transport stopped: both sides give the processor this play head.
struct StoppedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(playHeadBpm);
        info.setIsPlaying(false);
        info.setTimeInSamples(0);
        info.setPpqPosition(0.0);
        return info;
    }
};

inline juce::AudioChannelSet channelSet(int channels)
{
    return channels == 0   ? juce::AudioChannelSet::disabled()
           : channels == 1 ? juce::AudioChannelSet::mono()
                           : juce::AudioChannelSet::stereo();
}

// Deterministic input: noise with a slow tone under it, different on every
// channel; sidechain channels follow the main ones.
inline float inputSample(int channel, int index)
{
    auto x = (uint32_t) (channel + 1) * 0x9E3779B9u ^ (uint32_t) index * 0x85EBCA6Bu;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    const float noise = (float) (x & 0xFFFFFF) / (float) 0x800000 - 1.0f;
    const float tone = std::sin(0.0173f * (float) index * (float) (channel + 1));
    return 0.2f * noise + 0.3f * tone;
}

// Fills `numSamples` frames from `start` into the first `channels` channels.
inline void fillInput(juce::AudioBuffer<float>& buffer, int channels, int start, int numSamples)
{
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(ch, i, inputSample(ch, start + i));
}

// Normalised values for every parameter of the automation scenarios (the
// reference program moves each to the nearest value its parameter can hold).
inline std::vector<float> randomNormalisedValues(unsigned seed, int count)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> values((size_t) count);
    for (auto& v : values)
        v = unit(rng);
    return values;
}

// Names in the reference file.
namespace ids
{
inline const juce::Identifier reference { "Reference" };
inline const juce::Identifier parameter { "Parameter" };
inline const juce::Identifier program { "Program" };
inline const juce::Identifier scenario { "Scenario" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier name { "name" };
inline const juce::Identifier start { "start" };
inline const juce::Identifier end { "end" };
inline const juce::Identifier values { "values" };   // normalised parameter values, float per parameter
inline const juce::Identifier plain { "plain" };     // the same values in the parameters' own units
inline const juce::Identifier audio { "audio" };     // output, float per sample, channel after channel
inline const juce::Identifier latency { "latency" };
inline const juce::Identifier tail { "tail" };
inline const juce::Identifier reproducible { "reproducible" };
inline const juce::Identifier levelDb { "levelDb" };     // RMS of the output
inline const juce::Identifier levelSpreadDb { "levelSpreadDb" }; // how far the renders' levels spread
} // namespace ids

inline double rmsDb(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float x : samples)
        sum += (double) x * x;
    return 10.0 * std::log10(sum / (double) juce::jmax((size_t) 1, samples.size()) + 1.0e-30);
}

inline juce::MemoryBlock toBlock(const float* data, size_t count)
{
    return juce::MemoryBlock(data, count * sizeof(float));
}

inline std::vector<float> fromBlock(const juce::var& v)
{
    std::vector<float> result;
    if (const auto* block = v.getBinaryData())
    {
        result.resize(block->getSize() / sizeof(float));
        block->copyTo(result.data(), 0, result.size() * sizeof(float));
    }
    return result;
}
} // namespace hostcheck
