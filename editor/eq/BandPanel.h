#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ResonidaProcessor;

// The focused band's controls under the EQ graph (placeholder until built).
class BandPanel : public juce::Component
{
public:
    explicit BandPanel(ResonidaProcessor& p) : processor(p) {}

    ResonidaProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BandPanel)
};
