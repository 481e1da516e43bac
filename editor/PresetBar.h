#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ResonidaProcessor;

// The header's preset strip: arrows step through the factory presets with
// wrap-around, a click on the name opens the preset menu. It polls the
// processor's current program, so host program changes, restored states and
// resets show up without any notification.
class PresetBar : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    explicit PresetBar(ResonidaProcessor& processor);
    ~PresetBar() override;

    enum Zone
    {
        none = 0,
        leftArrow = 1,
        name = 2,
        rightArrow = 3
    };

    // Zone under x in the bar's own coordinates; the left arrow wins where the
    // two arrow zones overlap on a very narrow bar.
    int zoneAt(float x) const;

    // Loads the preset one step back (-1) or on (+1), wrapping at both ends.
    void step(int direction);

    // The menu of every preset, grouped by category; item id = index + 1.
    juce::PopupMenu buildMenu() const;
    void showMenu();

    // What the menu's result does: 0 (dismissed) nothing, else loads result - 1.
    void menuChosen(int result);

    // True while the shown program differs from the processor's current one.
    bool isStale() const;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void timerCallback() override;

    static void drawChevron(juce::Graphics& g, juce::Rectangle<float> area, bool pointsLeft, bool highlighted);
    static juce::Font categoryFont();
    static float textWidth(const juce::Font& font, const juce::String& text);

    std::function<void()> onPresetLoaded;
    ResonidaProcessor& processor;
    int hoverZone = none;
    int lastShownProgram = 0;

private:
    void loaded();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBar)
};
