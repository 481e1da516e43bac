#pragma once

#include <juce_core/juce_core.h>

// Identifiers of the indexed parameter families. Indices are 0-based and
// written 1-based; nothing is range-checked, so an index outside the family
// simply names no parameter. Every call allocates, so the audio thread resolves
// identifiers once up front instead of calling these.
namespace rd
{
// "b" + (index + 1) + "_" + suffix, equaliser bands 0..23.
juce::String bandParamID(int index, const char* suffix);

// "s" + (index + 1) + "_" + suffix, saturation bands 0..5.
juce::String satBandParamID(int index, const char* suffix);

// "m" + (index + 1) + "_" + suffix, modulators 0..3.
juce::String modParamID(int index, const char* suffix);

// "r" + (index + 1) + "_" + suffix, routes 0..7.
juce::String routeParamID(int index, const char* suffix);

// Echo slots 0..24. Slot 0 is the full-mix echo ("dlf_" + suffix); slot k is the
// echo of equaliser band k and lives under that band's prefix ("b" + k + "_dl" +
// suffix), so the slot number is written as is.
juce::String delaySlotParamID(int slot, const char* suffix);
} // namespace rd
