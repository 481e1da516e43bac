#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace rd
{
// One factory preset. Plain data: identifiers are text and values are in the
// parameter's own units (choice values as item indices, switches as 0 or 1),
// so a preset can be built before any processor exists.
struct Preset
{
    juce::String category; // empty for the uncategorised "Default"
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

// The factory presets in program order, built on first use and never changed.
const std::vector<Preset>& factoryPresets();

// Builds the factory preset list; factoryPresets() keeps the one copy in use.
std::vector<Preset> makePresets();

// Sets every parameter except "analyzer" to the preset's value, or to its
// default when the preset does not name it; the band "_used" switches go last
// so that a band is switched in only once its settings are in place. Unchanged
// parameters are left alone; each changed one gets its own change gesture.
void applyPreset(juce::AudioProcessorValueTreeState& state, const Preset& preset);

// True when setting the normalised value would leave the parameter where it
// is. A float parameter stores the plain value of what it is given and reports
// that back through its range, which on a skewed range may come out an ulp
// away; such a round trip is not a change. NaN is never current.
bool isCurrentValue(const juce::RangedAudioParameter& parameter, float normalised);
} // namespace rd
