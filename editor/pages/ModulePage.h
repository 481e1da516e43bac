#pragma once

#include "editor/pages/PageAttachments.h"
#include "editor/pages/PageKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>

class ResonidaProcessor;

// What every module page shares: the processor and parameter tree it reads,
// the page background, separators and graph areas, and the labelled knob with
// its set-up. Pages keep their layout rectangles from resized() and their own
// timers, which run from construction to destruction, also while hidden.
class ModulePage : public juce::Component
{
public:
    explicit ModulePage(ResonidaProcessor& p);

    void paint(juce::Graphics& g) override { paintBackground(g); }

    ResonidaProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;

    using Knob = PageKnob;

    static constexpr juce::uint32 backgroundColour = 0xff171a1fu;
    static constexpr juce::uint32 separatorColour = 0xff2a2f38u;

protected:
    void paintBackground(juce::Graphics& g) const;

    // A 1-px separator along the top of the row or left of the column.
    static void drawHorizontalSeparator(juce::Graphics& g, int y, int x1, int x2);
    static void drawVerticalSeparator(juce::Graphics& g, int x, int y1, int y2);

    // A graph or scope area: a dark vertical gradient, then the vignette.
    static void drawGraphArea(juce::Graphics& g, juce::Rectangle<float> area);

    template <typename Attachment, typename Control>
    void bind(std::unique_ptr<Attachment>& attachment, const juce::String& parameterId, Control& control)
    {
        pages::rebind(attachment, apvts, parameterId, control);
    }

    // A caption left of its control, set against it, shown on this page.
    void addCaption(juce::Label& label, const juce::String& text, float fontHeight = 11.0f);

    // The page knob's usual set-up, on this page.
    void setupKnob(Knob& knob, const char* caption, const char* parameterId, double doubleClickValue,
                   juce::Colour accent, const char* tooltip, int boxWidth = 60, int boxHeight = 18)
    {
        knob.setUp(*this, apvts, caption, parameterId, doubleClickValue, accent, tooltip, boxWidth, boxHeight);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModulePage)
};
