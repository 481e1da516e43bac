#pragma once

#include <juce_core/juce_core.h>

#include "dsp/Compressor.h"
#include "dsp/DoubleTracker.h"
#include "dsp/ParamTables.h"
#include "dsp/TapeProcessor.h"

#include <array>
#include <vector>

// Settings records of the last stages, read from the cached raw-value tables.
// The one-argument forms give the plain values (editor pages); the others
// apply the smoothed modulation amounts (normalised units, by target number)
// through each target's range (audio thread). Nothing here locks or allocates.
namespace rd
{
using ModAmounts = std::array<float, numModTargets>;
using ModRanges = std::vector<juce::NormalisableRange<float>>;

// Modulation in normalised space: an amount of exactly 0 leaves the value as it is.
float applyModAmount(float amount, const juce::NormalisableRange<float>& range, float plainValue) noexcept;

AdtSettings readAdtSettings(const AdtParamTable& params) noexcept;
AdtSettings readAdtSettings(const AdtParamTable& params, const ModAmounts& amounts, const ModRanges& ranges) noexcept;

TapeSettings readTapeSettings(const TapeParamTable& params) noexcept;
TapeSettings readTapeSettings(const TapeParamTable& params, const ModAmounts& amounts, const ModRanges& ranges) noexcept;

// The test-signal fields keep their defaults: they come from the processor's
// own atomics, not from parameters.
CompSettings readCompSettings(const CompParamTable& params) noexcept;
CompSettings readCompSettings(const CompParamTable& params, const ModAmounts& amounts, const ModRanges& ranges) noexcept;

// Modulation target numbers of these stages.
namespace ModTargetNum
{
    enum : int { tapeDrive = 191, tapeWow, tapeMix, compThresh, compDrive, compMix, adtDelay, adtDepth, adtLevel };
}
} // namespace rd
