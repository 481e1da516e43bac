#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The modulation sources (LFO, envelope follower, random generator) and the
// route arithmetic, as plain functions of settings and state so they can run
// and be tested without a processor. Everything here is real-time safe.
namespace rd
{
enum class ModType : int { lfo = 0, follower = 1, random = 2 };
enum class LfoShape : int { sine = 0, triangle = 1, sawUp = 2, sawDown = 3, square = 4 };

// Length of one cycle in quarter notes per "sync" index; index 0 runs free.
inline constexpr std::array<double, 14> syncBeats { 0.0, 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 0.125,
                                                    2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0, 1.5, 0.75 };

// One source's settings, read once per block.
struct ModSourceSettings
{
    int type = 0;
    int shape = 0;
    int sync = 0;
    int input = 0;            // follower input: 0 main, 1 sidechain
    double rateHz = 1.0;      // free rate
    double phase = 0.0;       // offset in cycles
    double attackMs = 10.0;
    double releaseMs = 150.0;
    double sensitivityDb = 0.0;
    double smooth = 0.0;      // random glide as a fraction of a step
};

// One source's running state; all zero is the reset state.
struct ModSourceState
{
    double lfoPhase = 0.0;    // free-running phase in cycles, 0 <= phase < 1
    double envelope = 0.0;    // follower envelope, linear amplitude
    double randomPhase = 0.0; // position within the current random step, cycles
    float randomFrom = 0.0f;
    float randomTo = 0.0f;
    float value = 0.0f;       // current output
};

// What one sub-block hands the sources. Channel pointers already point at the
// sub-block's first sample.
struct ModSubBlock
{
    int numSamples = 0;
    double tempoBpm = 120.0;
    bool hasSongPosition = false;      // host playing and reporting a position
    double songPositionQuarters = 0.0; // at the sub-block's first sample
    const float* const* mainChannels = nullptr;
    int numMainChannels = 0;
    const float* const* sidechainChannels = nullptr;
    int numSidechainChannels = 0;
};

// Fractional part, always in [0, 1) for finite input.
inline double wrapPhase(double x) noexcept { return x - std::floor(x); }

// LFO waveform at phase p (cycles, 0..1): values in -1..1.
float lfoShapeValue(int shape, double p) noexcept;

// Cycle rate in Hz: the tempo-derived rate for synced settings, else the free
// rate. Non-finite or negative rates give 0 so a broken host tempo cannot
// poison the phase.
double modSourceRate(const ModSourceSettings& settings, double tempoBpm) noexcept;

// Advances one source over a sub-block and returns its new output (also
// stored in state.value).
float advanceModSource(const ModSourceSettings& settings, ModSourceState& state, const ModSubBlock& block,
                       double sampleRate, juce::Random& random) noexcept;

// Follower envelope level (linear) to the source's 0..1 output.
float followerValue(double envelope, double sensitivityDb) noexcept;

// Plain value with a normalised amount added on the parameter's own scale.
// An amount of exactly 0 returns the plain value untouched.
float applyModAmount(const juce::NormalisableRange<float>& range, float amount, float plain) noexcept;

// One-pole step of the smoothed amounts towards the route sums; settled
// amounts whose sum is exactly 0 snap to 0 so the plain value comes back
// bit-identical.
void smoothModAmounts(float* amounts, const float* sums, int count, float coefficient) noexcept;
} // namespace rd
