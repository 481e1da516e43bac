#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/LinkwitzRiley.h"
#include "dsp/SatSettings.h"

#include <array>
#include <memory>

namespace rd
{
// Multiband saturation: up to six Linkwitz-Riley bands, each driven into one
// of the waveshaper styles, summed and blended with the unsplit signal, at the
// host rate or oversampled 2x, 4x or 8x.
//
// There is one complete engine per oversampling choice, so switching the
// choice on the audio thread needs no preparation: the engine switched to is
// cleared and its smoothers snapped, and the others keep stale state until
// they are chosen again. Everything is built in prepare(); process() neither
// allocates nor locks.
class SaturationProcessor
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int numCrossovers = numSatBands - 1;
    static constexpr int numOversamplingChoices = 4;

    struct ChannelState
    {
        float envelope = 0.0f;  // level follower of the band signal
        float feedback = 0.0f;  // last DC-blocked shaper output, fed back
        float toneLp = 0.0f;    // tilt split low-pass
        float dcIn = 0.0f;
        float dcOut = 0.0f;
        float colourLowLp = 0.0f;
        float colourHighLp = 0.0f;
    };

    struct BandState
    {
        juce::SmoothedValue<float> drive { 0.0f };  // linear gain
        juce::SmoothedValue<float> mix { 0.0f };
        juce::SmoothedValue<float> level { 0.0f };  // linear gain
        float toneLowGain = 1.0f;
        float toneHighGain = 1.0f;
        bool colourOn = false;
        float colourLowHz = 100.0f;
        float colourLowDb = 0.0f;
        float colourHighHz = 8000.0f;
        float colourHighDb = 0.0f;
        float colourLowCoef = 0.0f;
        float colourHighCoef = 0.0f;
        float colourLowGain = 1.0f;
        float colourHighGain = 1.0f;
        std::array<ChannelState, maxChannels> channels {};
    };

    // One complete saturation engine for one sample rate.
    struct Engine
    {
        double sampleRate = 44100.0;
        std::array<LinkwitzRiley, numCrossovers> crossovers;  // crossover m splits band m from the bands above
        // allpasses[j][m] carries crossover m's cutoff, so band j can see every crossover once.
        std::array<std::array<LinkwitzRiley, numCrossovers>, numSatBands> allpasses;
        std::array<BandState, numSatBands> bands;
        juce::SmoothedValue<float> mix { 0.0f };
        float attackCoef = 0.0f;
        float releaseCoef = 0.0f;
        float toneCoef = 0.0f;
        float dcCoef = 0.0f;
    };

    // Sets one engine's rate and coefficients and clears its state. The
    // channel count is fixed at two slots of state; the last argument is unused.
    static void prepareEngine(Engine& engine, double sampleRate, int numChannels, int unused = 0);

    // Runs the crossover tree and band chains over the block in place, at the
    // engine's rate, on at most its first two channels. The smoother targets,
    // crossover frequencies and band coefficients must already be set (process()
    // does that once per sub-block).
    static void runEngine(Engine& engine, juce::dsp::AudioBlock<float>& block, const SatSettings& settings) noexcept;

    //==============================================================================
    // Builds the 2x/4x/8x oversamplers and prepares the four engines. Not
    // real-time safe; call while no block is processed.
    void prepare(double hostSampleRate, int numChannels, int maximumBlockSize);

    // One sub-block at the host rate, in place (the block's first
    // min(channels, 2) channels). While settings.on is false the audio passes
    // untouched; the first sub-block after that, after prepare(), or after an
    // oversampling change clears the engine it uses.
    void process(juce::dsp::AudioBlock<float> block, const SatSettings& settings) noexcept;

    // Latency in whole host samples that the stage adds with these settings:
    // 0 when off or not oversampling.
    int getLatencySamples(const SatSettings& settings) const noexcept;
    int getLatencySamples(bool on, int oversamplingIndex) const noexcept;

    //==============================================================================
    std::array<Engine, numOversamplingChoices> engines;  // engine k runs at 2^k times the host rate
    // Entry 0 stays empty; 1..3 are the 2x, 4x and 8x oversamplers.
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, numOversamplingChoices> oversamplers;
    int lastOversampling = -1;
    int channels = 0;  // 0 until prepared
    double sampleRate = 44100.0;
    int maxBlockSize = 0;

private:
    void resetEngine(Engine& engine, int index, const SatSettings& settings) noexcept;
    void updateEngine(Engine& engine, const SatSettings& settings) const noexcept;
};
} // namespace rd
