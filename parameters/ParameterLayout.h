#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace rd
{
// Every host parameter, in host order, with its groups.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace rd
