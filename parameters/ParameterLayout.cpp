#include "parameters/ParameterLayout.h"

namespace rd
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"output", 1}, "Output",
                                                           juce::NormalisableRange<float>(-24.0f, 24.0f), 0.0f));
    return layout;
}
} // namespace rd
