#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Ranges and text conversions shared by the parameter layout's sections.
namespace rd
{
// Logarithmic travel from minimum to maximum (both > 0), continuous: the value
// at normalised position p is minimum * (maximum / minimum)^p.
juce::NormalisableRange<float> logRange(float minimum, float maximum);

// Linear travel (skew 1) or, with skew k, the framework's non-symmetric skew.
juce::NormalisableRange<float> steppedRange(float minimum, float maximum, float step, float skew = 1.0f);

// minimum to 100 in steps of 0.1.
juce::NormalisableRange<float> percentRange(float minimum);

juce::AudioParameterFloatAttributes frequencyAttributes();
juce::AudioParameterFloatAttributes decibelAttributes();
juce::AudioParameterFloatAttributes millisecondAttributes();
juce::AudioParameterFloatAttributes percentAttributes();
juce::AudioParameterFloatAttributes qAttributes();
juce::AudioParameterFloatAttributes ratioAttributes();
juce::AudioParameterFloatAttributes rateAttributes();
juce::AudioParameterFloatAttributes phaseAttributes();
} // namespace rd
