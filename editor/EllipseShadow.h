#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace glass
{
// The glass drop shadow (drawPathShadow) of an ellipse filling area, drawn from a small
// cache of blurred masks. Knobs and nodes come in a few sizes at fixed places,
// so each blur runs once instead of on every paint. Message thread only.
void drawEllipseShadow(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, int radius,
                       juce::Point<int> offset);
} // namespace glass
