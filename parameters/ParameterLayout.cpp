/*
 * Builds the plug-in's host parameter layout. The make* helpers create float, switch and choice
 * parameters. createParameterLayout calls the section builders in a fixed order and adds the
 * global parameters last, through addGlobals.
 */
#include "parameters/ParameterLayout.h"

#include "parameters/LayoutSections.h"
#include "parameters/ParameterAttributes.h"

namespace rd
{
namespace layout
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat(const juce::String& id,
                                                     const juce::String& name,
                                                     juce::NormalisableRange<float> range,
                                                     float defaultValue,
                                                     const juce::AudioParameterFloatAttributes& attributes)
{
    // All three helpers pass version hint 1 in the ParameterID, so every parameter is tagged with
    // the same version.
    return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{ id, 1 }, name, std::move(range),
                                                       defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterBool> makeSwitch(const juce::String& id, const juce::String& name, bool defaultOn)
{
    return std::make_unique<juce::AudioParameterBool>(juce::ParameterID{ id, 1 }, name, defaultOn);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice(const juce::String& id,
                                                       const juce::String& name,
                                                       const juce::StringArray& items,
                                                       int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{ id, 1 }, name, items, defaultIndex);
}

std::unique_ptr<Group> makeGroup(const juce::String& id, const juce::String& name)
{
    return std::make_unique<Group>(id, name, " ");
}

void addGlobals(Layout& layout)
{
    // Item 0 is "Off" and items 1 to 24 are the band numbers, so the choice index equals the
    // 1-based band number: index 5 solos band 5.
    juce::StringArray soloItems { "Off" };

    for (int band = 1; band <= 24; ++band)
        soloItems.add(juce::String(band));

    layout.add(makeFloat("output", "Output Gain", steppedRange(-24.0f, 24.0f, 0.01f), 0.0f, decibelAttributes()));
    layout.add(makeSwitch("analyzer", "Analyzer", true));
    layout.add(makeChoice("solo_band", "Solo Band", soloItems, 0));
    layout.add(makeSwitch("auto_gain", "Auto Gain", false));
    // Gain Scale runs from -200 to 200 in whole steps, starts at 100 and is shown with the percent
    // formatter.
    layout.add(makeFloat("gain_scale", "Gain Scale", steppedRange(-200.0f, 200.0f, 1.0f), 100.0f,
                         percentAttributes()));
    layout.add(makeChoice("character", "Character", { "Clean", "Subtle", "Warm" }, 0));
    layout.add(makeChoice("eq_mode", "Processing Mode", { "Zero Latency", "Natural Phase", "Linear Phase" }, 0));
    // Default index 1 selects "Medium".
    layout.add(makeChoice("lp_res", "Linear Phase Resolution", { "Low", "Medium", "High", "Very High" }, 1));
}
} // namespace layout

// Declaration order is the order in which hosts list the parameters.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Each section builder adds its parameters to the same layout, so the call order fixes the
    // host order, and moving a call moves that whole section.
    layout::addEqBands(layout);
    layout::addSaturation(layout);
    layout::addModulation(layout);
    layout::addEchoes(layout);
    layout::addTape(layout);
    layout::addDoubleTracker(layout);
    layout::addCompressor(layout);
    layout::addGlobals(layout);

    return layout;
}
} // namespace rd
