#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/BandDesign.h"
#include "dsp/HalfBandFir.h"
#include "dsp/RandomDrift.h"
#include "parameters/ChoiceLists.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace rd
{
// Tape settings for one sub-block; fractions are the parameter / 100.
struct TapeSettings
{
    bool on = false;
    int speed = 1;          // 0 = 7.5 ips, 1 = 15 ips, 2 = 30 ips
    float driveDb = 0.0f;   // -12..24
    float bias = 0.0f;      // -1..1; negative = under-biased
    float bump = 0.5f;      // head-bump amount 0..1
    float hfLoss = 0.4f;    // high-frequency loss 0..1
    float wow = 0.15f;      // wow and flutter 0..1
    float hiss = 0.0f;      // 0..1
    float mix = 1.0f;       // wet share 0..1
};

// Per-speed tables, indexed by the speed clamped to 0..2.
inline constexpr std::array<double, 3> bumpHzForSpeed { 40.0, 60.0, 95.0 };
inline constexpr std::array<double, 3> topHzForSpeed { 9000.0, 15000.0, 21000.0 };
inline constexpr std::array<float, 3> emphasisDbForSpeed { 8.0f, 6.0f, 4.0f };
inline constexpr std::array<double, 3> wowRateForSpeed { 0.45, 0.6, 0.8 };

struct TapeFilterSet
{
    BiquadCascade bump;     // head-bump bell
    BiquadCascade lowCut;   // low cut below the bump
    BiquadCascade highCut;  // speed- and loss-dependent high cut
    double bumpHz = 0.0;
    double highCutHz = 0.0; // before the limit to 0.45 x the sample rate
};

// The tape's three filters; pure, callable from any thread (the tape page draws
// the same response the stage uses).
TapeFilterSet designTapeFilters(const TapeSettings& settings, double sampleRate) noexcept;

// Tape machine: emphasis and drive into a 2x oversampled soft saturator that
// grows asymmetric with under-bias, de-emphasis, DC blocker, head bump, low
// and high cuts, wow and flutter, hiss, and a dry/wet mix with the dry signal
// delayed by the stage's latency.
class TapeProcessor
{
public:
    TapeProcessor();
    ~TapeProcessor();

    void prepare(double newSampleRate, int newNumChannels);

    // One sub-block in place; numChannels is the block's main channel count.
    void process(const TapeSettings& settings, float* const* channelData, int numChannels, int numSamples) noexcept;

    struct Section
    {
        BiquadCoeffs coeffs {};
        double z1 = 0.0, z2 = 0.0;
    };

    struct Channel
    {
        float emphasisLp = 0.0f, deemphasisLp = 0.0f;
        float dcIn = 0.0f, dcOut = 0.0f;
        float hissLp = 0.0f;
        Section bumpFilter, lowCutFilter, highCutFilter;
        std::vector<float> wowLine, dryLine;
    };

    double sampleRate = 44100.0;
    int numChannels = 2;
    int latencySamples = 0;     // oversampler latency (rounded) + baseDelaySamples
    int baseDelaySamples = 0;   // centre of the wow delay, 3 ms
    int wowWritePos = 0;
    int dryWritePos = 0;
    Channel channels[2];
    std::unique_ptr<HalfBandFirOversampler> oversampler;  // the framework's 2x FIR stage, block-wise
    double wowPhase = 0.0, flutterPhase = 0.0;
    RandomDrift drift;
    juce::Random random;
    float emphasisCoeff = 0.0f;
    float dcCoeff = 0.0f;
    float hissCoeff = 0.0f;
    bool wasOn = false;
    std::atomic<float> outputPeak { 0.0f }; // largest output magnitude of the last sub-block

private:
    static constexpr int chunk = 64;

    void clearState() noexcept;
    float processChunk(const TapeSettings& settings, float* const* data, int nc, int start, int n) noexcept;

    // Host-rate work buffer the oversampler runs on, one row per prepared channel.
    float work[2][chunk] {};
};
} // namespace rd
