#pragma once

#include "dsp/ModulationSources.h"
#include "parameters/ModulationTargets.h"

namespace rd
{
// Modulation numbering of the targets the stages read, from the target
// table's families.
namespace ModTargetNo
{
    // Band members in order: frequency, gain, Q.
    constexpr int bandFreq(int band) noexcept { return firstBandTarget + 3 * band; }
    constexpr int bandGain(int band) noexcept { return firstBandTarget + 3 * band + 1; }
    constexpr int bandQ(int band) noexcept { return firstBandTarget + 3 * band + 2; }
    // Saturation band members in order: drive, dynamics, tone, feedback, mix, level.
    constexpr int satBandMember(int band, int member) noexcept { return firstSatBandTarget + 6 * band + member; }
    constexpr int crossover(int index) noexcept { return firstCrossoverTarget + index; }
    constexpr int satMix = satMixTarget;
    // Echo slot members in order: time, feedback, echo level.
    constexpr int echoMember(int slot, int member) noexcept { return firstDelayTarget + 3 * slot + member; }
    constexpr int echoMasterLevel = delayMasterTarget;
    constexpr int tapeDrive = firstTapeTarget;
    constexpr int tapeWow = firstTapeTarget + 1;
    constexpr int tapeMix = firstTapeTarget + 2;
    constexpr int compThreshold = firstCompTarget;
    constexpr int compDrive = firstCompTarget + 1;
    constexpr int compMix = firstCompTarget + 2;
    constexpr int adtDelay = firstAdtTarget;
    constexpr int adtDepth = firstAdtTarget + 1;
    constexpr int adtLevel = firstAdtTarget + 2;
} // namespace ModTargetNo

// Settings readers take a callable float(int target, float plain). These are
// the two the processor needs: plain values for the editor, and the smoothed
// amounts applied in normalised space for the audio thread.
struct PlainValues
{
    float operator()(int, float plain) const noexcept { return plain; }
};

// amounts and ranges are indexed by target number (numModTargets entries each).
// The ranges' conversion functions make frequency, Q and time targets move on
// the same curve as their controls.
struct ModulationView
{
    const float* amounts = nullptr;
    const juce::NormalisableRange<float>* ranges = nullptr;

    float operator()(int target, float plain) const noexcept
    {
        const float amount = amounts[target];
        return amount == 0.0f ? plain : applyModAmount(ranges[target], amount, plain);
    }
};
} // namespace rd
