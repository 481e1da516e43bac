#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// The sections of the parameter layout, each appended in host order by
// createParameterLayout(), and the small factories they share.
namespace rd::layout
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Group = juce::AudioProcessorParameterGroup;

std::unique_ptr<juce::AudioParameterFloat> makeFloat(const juce::String& id,
                                                     const juce::String& name,
                                                     juce::NormalisableRange<float> range,
                                                     float defaultValue,
                                                     const juce::AudioParameterFloatAttributes& attributes);

std::unique_ptr<juce::AudioParameterBool> makeSwitch(const juce::String& id, const juce::String& name, bool defaultOn);

std::unique_ptr<juce::AudioParameterChoice> makeChoice(const juce::String& id,
                                                       const juce::String& name,
                                                       const juce::StringArray& items,
                                                       int defaultIndex);

// A group whose subgroup separator is a single space.
std::unique_ptr<Group> makeGroup(const juce::String& id, const juce::String& name);

void addEqBands(Layout&);           // 24 groups "band1".."band24"
void addSaturation(Layout&);        // 9 ungrouped, then groups "satband1".."satband6"
void addModulation(Layout&);        // groups "mod1".."mod4", then "route1".."route8"
void addEchoes(Layout&);            // 2 ungrouped, then groups "delay0".."delay24"
void addTape(Layout&);              // group "tape"
void addDoubleTracker(Layout&);     // group "adt"
void addCompressor(Layout&);        // group "comp"
void addGlobals(Layout&);           // 8 ungrouped
} // namespace rd::layout
