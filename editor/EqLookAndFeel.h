#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's one look: glass buttons, tick boxes, combo boxes, menus and
// sliders. Colours are read from the component first, so a page's own accent
// wins over the defaults set here.
class EqLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Lets Tab and Shift+Tab move typing from one slider value box to the next
    // of the same panel, in reading order.
    class TabToNextBox : public juce::Label::Listener, public juce::KeyListener
    {
    public:
        void labelTextChanged(juce::Label*) override {}
        void editorShown(juce::Label*, juce::TextEditor& editor) override;
        bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
    };

    EqLookAndFeel();

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                     bool enabled, bool highlighted, bool down) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;

    TabToNextBox tabToNextBox;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EqLookAndFeel)
};
