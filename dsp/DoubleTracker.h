#pragma once

#include <juce_core/juce_core.h>

#include "dsp/LinkwitzRiley.h"
#include "dsp/RandomDrift.h"
#include "dsp/RotarySpeaker.h"

#include <atomic>
#include <vector>

namespace rd
{
// Double tracker settings for one sub-block; fractions are the parameter / 100.
struct AdtSettings
{
    bool on = false;
    bool bandOnly = false;   // copy only the band between lowHz and highHz
    bool flip = false;       // invert the copy
    float lowHz = 300.0f;
    float highHz = 8000.0f;
    float delayMs = 18.0f;
    float depth = 0.3f;      // sine modulation depth, 0..1
    float rateHz = 0.6f;
    float drift = 0.25f;     // random drift share, 0..1
    float feedback = 0.0f;   // -0.9..1
    float spread = 0.6f;     // left/right difference, 0..1
    float tone = -0.15f;     // -1 dark .. +1 thin
    float levelDb = -3.0f;   // copy level
    bool rotaryOn = false;
    bool rotaryAll = false;  // rotary on the whole output instead of the copy
    RotarySettings rotary;
};

// Adds a late, wavering copy of the signal (optionally band-limited, fed back,
// tone-filtered, inverted) and hosts the rotary cabinet, which treats the copy,
// the whole output, or the whole signal while the doubler is off.
class DoubleTracker
{
public:
    void prepare(double newSampleRate, int newNumChannels);

    // One sub-block in place; numChannels is the block's main channel count.
    void process(const AdtSettings& settings, float* const* channelData, int numChannels, int numSamples) noexcept;

    struct Channel
    {
        std::vector<float> line;
        float toneLp = 0.0f;
        float lastOut = 0.0f; // last delayed sample before the tone filter: the feedback source
    };

    double sampleRate = 44100.0;
    int numChannels = 2;
    int lineSize = 0;
    int writePos = 0;
    Channel channels[2];
    LinkwitzRiley highPass; // band low edge (its high output)
    LinkwitzRiley lowPass;  // band high edge (its low output)
    double lfoPhase = 0.0;
    RandomDrift drift;
    float smoothedDelayMs = -1.0f;
    juce::Random random;
    bool wasOn = false;
    bool rotaryWasOn = false;
    std::atomic<float> delayMs { 0.0f }; // current delay of the copy, for display
    RotarySpeaker rotary;

private:
    static constexpr int chunk = 64;

    void processChunk(const AdtSettings& settings, float* const* data, int nc, int start, int n) noexcept;
    void rotaryOnWholeSignal(const AdtSettings& settings, float* const* data, int nc, int start, int n) noexcept;

    float copy[2][chunk] {};
    float mono[chunk] {}, left[chunk] {}, right[chunk] {};
};
} // namespace rd
