#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A page tab of the header: the two-digit page number in the light face, then
// the page name in the bold face, on a tab with rounded top corners that glows
// in its buttonOnColourId while it is on.
class ModuleTab : public juce::TextButton
{
public:
    ModuleTab(const juce::String& name, int index);

    // The width the header gives the tab: both texts, a 4-px gap and 14 px of margin.
    int getIdealWidth() const;

    static juce::Font nameFont();
    static juce::Font indexFont();
    static float textWidth(const juce::Font& font, const juce::String& text);

    juce::String indexText() const { return juce::String(index).paddedLeft('0', 2); }

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    const int index;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModuleTab)
};
