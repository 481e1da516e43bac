#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ResonidaProcessor;

// What every module page has in common until its own controls are built: the
// processor it reads and the page background.
class ModulePage : public juce::Component
{
public:
    explicit ModulePage(ResonidaProcessor& p) : processor(p) {}

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff171a1fu)); }

    ResonidaProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModulePage)
};
