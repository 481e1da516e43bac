#pragma once

#include <juce_core/juce_core.h>

// Identifiers of the indexed parameter families. Indices are 0-based and are
// written 1-based, except echo slots, whose number is the equaliser band they
// belong to (slot 0 is the full-mix echo).
namespace rd
{
juce::String bandParamID(int index, const char* suffix);
juce::String satBandParamID(int index, const char* suffix);
juce::String modParamID(int index, const char* suffix);
juce::String routeParamID(int index, const char* suffix);
juce::String delaySlotParamID(int slot, const char* suffix);
} // namespace rd
