#pragma once

#include "dsp/ModulationSources.h"

namespace rd
{
// Modulation numbering of the targets the colour stages read.
namespace ModTargetNo
{
    constexpr int bandFreq(int band) noexcept { return 3 * band; }
    constexpr int bandQ(int band) noexcept { return 3 * band + 2; }
    // Saturation band members in order: drive, dynamics, tone, feedback, mix, level.
    constexpr int satBandMember(int band, int member) noexcept { return 72 + 6 * band + member; }
    constexpr int crossover(int index) noexcept { return 108 + index; }
    constexpr int satMix = 113;
    // Echo slot members in order: time, feedback, echo level.
    constexpr int echoMember(int slot, int member) noexcept { return 115 + 3 * slot + member; }
    constexpr int echoMasterLevel = 190;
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
        return applyModAmount(ranges[target], amounts[target], plain);
    }
};
} // namespace rd
