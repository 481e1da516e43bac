#include "editor/pages/PageKnob.h"

#include "editor/pages/PageAttachments.h"

void PageKnob::setUp(juce::Component& owner, juce::AudioProcessorValueTreeState& state, const char* captionText,
                     const char* parameterId, double doubleClickValue, juce::Colour accent, const char* tooltip,
                     int boxWidth, int boxHeight)
{
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, boxWidth, boxHeight);
    slider.setColour(juce::Slider::rotarySliderFillColourId, accent);
    slider.setTooltip(juce::String(tooltip != nullptr ? tooltip : ""));
    owner.addAndMakeVisible(slider);

    // The attachment gives the slider the parameter's range and texts, and
    // sets the double-click value to the parameter's default: ours goes after.
    // The framework's Alt-click stays; the knob shortcuts add Command-click
    // once the pointer first enters the knob.
    pages::rebind(attachment, state, parameterId, slider);
    slider.setDoubleClickReturnValue(true, doubleClickValue);

    caption.setText(juce::String(captionText != nullptr ? captionText : ""), juce::dontSendNotification);
    caption.setJustificationType(juce::Justification::centred);
    caption.setFont(juce::Font(10.5f));
    owner.addAndMakeVisible(caption);
}
