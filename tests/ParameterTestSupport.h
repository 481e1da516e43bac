/*
 * A minimal audio processor that owns a parameter tree built from rd::createParameterLayout, so
 * tests can look parameters up by ID, cast them to a concrete type and read their IDs by position.
 * Each lookup helper throws std::runtime_error naming the ID instead of returning null, so a
 * missing or mistyped parameter fails the test with a readable message.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "parameters/ParameterLayout.h"

namespace rdtest
{
// The smallest processor that can own a parameter tree built from the layout.
class LayoutHost final : public juce::AudioProcessor
{
public:
    // Building the tree state adds every layout parameter to this processor, which is what fills
    // getParameters() for idAt.
    LayoutHost() : apvts(*this, nullptr, "Resonida", rd::createParameterLayout()) {}

    const juce::String getName() const override { return "LayoutHost"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    juce::RangedAudioParameter& param(const juce::String& id) const
    {
        auto* p = apvts.getParameter(id);

        if (p == nullptr)
            throw std::runtime_error(("no parameter " + id).toStdString());

        return *p;
    }

    // A missing ID already throws inside param, so only a parameter of the wrong kind reaches the
    // throw below.
    template <typename Type>
    Type& as(const juce::String& id) const
    {
        auto* p = dynamic_cast<Type*>(&param(id));

        if (p == nullptr)
            throw std::runtime_error(("parameter of another kind: " + id).toStdString());

        return *p;
    }

    // Returns an empty string for a parameter without an ID, and also for an out-of-range index,
    // because juce::Array's operator[] yields null there.
    juce::String idAt(int index) const
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(getParameters()[index]);
        return p != nullptr ? p->paramID : juce::String();
    }

    juce::AudioProcessorValueTreeState apvts;
};
} // namespace rdtest
