/*
 * Advances one modulation source per sub-block and applies route amounts to parameter values.
 * advanceModSource gets the cycle rate from modSourceRate and hands it, with the sub-block's
 * length in seconds, to the LFO, follower or random step chosen by the type. Each step updates
 * only its own fields of ModSourceState, and the result is also kept in state.value. Non-finite
 * phases, envelopes and amounts are reset rather than carried forward.
 */
#include "dsp/ModulationSources.h"

#include <algorithm>
#include <cmath>

namespace rd
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // Caps the follower's input at +80 dBFS: far beyond full scale for any
    // sensitivity, yet an infinite sample cannot turn the envelope into NaN.
    constexpr float maxFollowerPeak = 1.0e4f;

    // An out-of-range sync index falls back to the nearest valid one, so syncBeats is never read
    // out of bounds.
    int clampedSync(int sync) noexcept { return std::clamp(sync, 0, static_cast<int>(syncBeats.size()) - 1); }

    // Rounding can make y - floor(y) land on 1.0 for tiny negative y.
    double wrapBelowOne(double x) noexcept
    {
        const double w = wrapPhase(x);
        return w < 1.0 ? w : 0.0;
    }

    float lfoValue(const ModSourceSettings& s, ModSourceState& state, const ModSubBlock& block, double rate,
                   double dt) noexcept
    {
        const int sync = clampedSync(s.sync);
        const bool followHost = sync > 0 && block.hasSongPosition && std::isfinite(block.songPositionQuarters);

        double x;
        if (followHost)
        {
            // Cycles since song start: sync index 3 (4 quarters per cycle) at quarter 6 gives 1.5,
            // of which only the fraction counts. The free-running phase is not advanced meanwhile.
            x = block.songPositionQuarters / syncBeats[(size_t) sync];
        }
        else
        {
            state.lfoPhase = wrapBelowOne(state.lfoPhase + rate * dt);
            x = state.lfoPhase;
        }
        return lfoShapeValue(s.shape, wrapBelowOne(x + s.phase));
    }

    float followerStep(const ModSourceSettings& s, ModSourceState& state, const ModSubBlock& block,
                       double sampleRate) noexcept
    {
        // The sidechain is followed only when it is selected and actually supplied; otherwise the
        // main input is followed.
        const bool useSidechain = s.input == 1 && block.numSidechainChannels > 0 && block.sidechainChannels != nullptr;
        const float* const* channels = useSidechain ? block.sidechainChannels : block.mainChannels;
        int numChannels = useSidechain ? block.numSidechainChannels : block.numMainChannels;
        if (channels == nullptr)
            numChannels = 0;
        numChannels = std::min(numChannels, 2);

        // Per-sample one-pole coefficients: 10 ms at 48 kHz is 480 samples, which gives
        // exp(-1/480), about 0.998.
        const double attack = std::exp(-1.0 / (s.attackMs * 0.001 * sampleRate));
        const double release = std::exp(-1.0 / (s.releaseMs * 0.001 * sampleRate));

        double envelope = std::isfinite(state.envelope) ? state.envelope : 0.0;
        const float* left = numChannels > 0 ? channels[0] : nullptr;
        const float* right = numChannels > 1 ? channels[1] : left;

        for (int i = 0; i < block.numSamples; ++i)
        {
            // std::max keeps its first argument when the second is NaN, so a
            // NaN sample counts as silence.
            float peak = 0.0f;
            if (left != nullptr)
                peak = std::max(std::max(peak, std::abs(left[i])), std::abs(right[i]));
            const double p = std::min(peak, maxFollowerPeak);
            // A rising peak pulls the envelope up with the attack coefficient, and a falling one
            // lets it go with the release coefficient; with no channels the peak stays 0, so the
            // envelope only releases.
            envelope = p + (envelope - p) * (envelope < p ? attack : release);
        }

        state.envelope = envelope;
        return followerValue(envelope, s.sensitivityDb);
    }

    float randomStep(const ModSourceSettings& s, ModSourceState& state, double rate, double dt,
                     juce::Random& random) noexcept
    {
        double phase = std::isfinite(state.randomPhase) ? state.randomPhase + rate * dt : 0.0;
        if (phase >= 1.0)
        {
            // Only the last two draws of the steps that ended matter, so a
            // very fast source costs at most two draws per sub-block.
            const double steps = std::floor(phase);
            phase -= steps;
            // After one ended step the new segment starts at the old target. After two or more,
            // the skipped targets were never heard, so the segment's start is a fresh draw as
            // well.
            state.randomFrom = steps >= 2.0 ? 2.0f * random.nextFloat() - 1.0f : state.randomTo;
            state.randomTo = 2.0f * random.nextFloat() - 1.0f;
        }
        state.randomPhase = phase;

        // Smooth 0.25 at phase 0.1 gives t 0.4; smooth 0 or less jumps straight to the target.
        const double t = s.smooth <= 0.0 ? 1.0 : std::min(phase / s.smooth, 1.0);
        return static_cast<float>(state.randomFrom + (state.randomTo - state.randomFrom) * t);
    }
} // namespace

float lfoShapeValue(int shape, double p) noexcept
{
    switch (static_cast<LfoShape>(shape))
    {
        case LfoShape::sine: return static_cast<float>(std::sin(twoPi * p));
        // The quarter-cycle offset makes the triangle start at 0 and peak at p 0.25, like the
        // sine.
        case LfoShape::triangle: return static_cast<float>(1.0 - 4.0 * std::abs(wrapPhase(p + 0.25) - 0.5));
        case LfoShape::sawUp: return static_cast<float>(2.0 * p - 1.0);
        case LfoShape::sawDown: return static_cast<float>(1.0 - 2.0 * p);
        case LfoShape::square: return p < 0.5 ? 1.0f : -1.0f;
    }
    return 0.0f;
}

double modSourceRate(const ModSourceSettings& settings, double tempoBpm) noexcept
{
    const int sync = clampedSync(settings.sync);
    // Beats per second over quarters per cycle: 120 BPM at sync index 5 (1 quarter) gives 2 Hz.
    const double rate = sync > 0 ? (tempoBpm / 60.0) / syncBeats[(size_t) sync] : settings.rateHz;
    return std::isfinite(rate) && rate > 0.0 ? rate : 0.0;
}

float followerValue(double envelope, double sensitivityDb) noexcept
{
    // The 1e-6 floor (-120 dB) keeps silence finite. After the sensitivity is added, -48 dB maps
    // to 0 and 0 dB to 1, so an envelope of 0.5 (about -6 dB) gives about 0.87.
    const double db = 20.0 * std::log10(std::max(envelope, 1.0e-6));
    return static_cast<float>(std::clamp((db + sensitivityDb + 48.0) / 48.0, 0.0, 1.0));
}

float advanceModSource(const ModSourceSettings& settings, ModSourceState& state, const ModSubBlock& block,
                       double sampleRate, juce::Random& random) noexcept
{
    const double rate = modSourceRate(settings, block.tempoBpm);
    const double dt = block.numSamples / sampleRate;

    // An unknown type yields 0.
    float value = 0.0f;
    switch (static_cast<ModType>(settings.type))
    {
        case ModType::lfo: value = lfoValue(settings, state, block, rate, dt); break;
        case ModType::follower: value = followerStep(settings, state, block, sampleRate); break;
        case ModType::random: value = randomStep(settings, state, rate, dt, random); break;
    }
    state.value = value;
    return value;
}

float applyModAmount(const juce::NormalisableRange<float>& range, float amount, float plain) noexcept
{
    if (amount == 0.0f)
        return plain;

    // Working in normalised space moves the parameter along its control's curve. The sum is
    // clamped, so u 0.8 plus 0.3 gives 1.
    const float u = std::clamp(range.convertTo0to1(plain), 0.0f, 1.0f);
    return range.convertFrom0to1(std::clamp(u + amount, 0.0f, 1.0f));
}

void smoothModAmounts(float* amounts, const float* sums, int count, float coefficient) noexcept
{
    for (int i = 0; i < count; ++i)
        amounts[i] += (sums[i] - amounts[i]) * coefficient;

    // A non-finite amount (from a broken parameter value) would never decay
    // on its own; restart it so the next clean sum takes over.
    for (int i = 0; i < count; ++i)
        if ((sums[i] == 0.0f && std::abs(amounts[i]) < 1.0e-5f) || ! std::isfinite(amounts[i]))
            amounts[i] = 0.0f;
}
} // namespace rd
