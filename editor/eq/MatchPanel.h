#pragma once

#include "editor/eq/EqGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The match function's strip floating over the graph while MATCH is on: it
// learns the sidechain's long-term spectrum (the reference) and the track's,
// and fits bell bands that move the track towards the reference. The learned
// spectra live in the graph's curves, which its timer feeds; they belong to
// the editor and go with it. Its timer runs only while it is shown.
class MatchPanel : public juce::Component, public juce::Timer
{
public:
    explicit MatchPanel(EqGraph& g);
    ~MatchPanel() override;

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // The three buttons' click handlers.
    void toggleLearn();
    void applyMatch();
    void removeMatch();

    EqGraph& graph;
    juce::TextButton learnButton { "Learn" };
    juce::TextButton applyButton { "Apply" };
    juce::TextButton removeButton { "Remove" };
    juce::Slider bandsSlider;
    juce::Slider amountSlider;
    juce::Label bandsCaption, amountCaption;
    juce::Label infoLabel;
    juce::String status;

private:
    void setupSlider(juce::Slider& slider, juce::Label& caption, const char* name, const char* suffix, double min,
                     double max, double value);
    // Learning off everywhere it is kept; what was learned stays.
    void stopLearning();
    // Deletes the bands of the last match that still hold what it wrote.
    void deleteOwnMatchBands();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MatchPanel)
};
