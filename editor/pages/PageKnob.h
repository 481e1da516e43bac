#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A labelled rotary control bound to one host parameter. Pages keep knobs by
// value; the members are declared so that the attachment goes before the
// slider it drives.
struct PageKnob
{
    juce::Slider slider;
    juce::Label caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    // Styles the knob with its value box below, binds it to parameterId
    // (replacing any earlier binding) and adds slider and caption to owner. A
    // null tooltip gives none.
    void setUp(juce::Component& owner, juce::AudioProcessorValueTreeState& state, const char* captionText,
               const char* parameterId, double doubleClickValue, juce::Colour accent, const char* tooltip,
               int boxWidth = 60, int boxHeight = 18);
};
