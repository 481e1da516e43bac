#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The two embedded Lato faces and the text measuring the layout relies on.
namespace glass
{
// The bold face at the given height in pixels. Both faces are parsed once, on
// first use, and shared by every font made from them until the framework
// shuts down.
juce::Font boldFont(float height);

// The light face at the given height in pixels.
juce::Font lightFont(float height);

// The glyph bounds of the text laid out on one line from (0, 0), trailing
// whitespace included: what the layout measures tabs and preset names with.
juce::Rectangle<float> stringBounds(const juce::Font& font, const juce::String& text);

// Width of stringBounds.
float stringWidth(const juce::Font& font, const juce::String& text);
} // namespace glass
