#pragma once

#include <juce_graphics/juce_graphics.h>

namespace logo
{
// The header title as a line drawing: each capital letter of the stroke
// alphabet becomes open or closed sub-paths 12 px high, starting at x = 0.
// Characters outside the alphabet leave a gap; a space leaves a narrower one.
juce::Path makeTitle(const juce::String& text);
} // namespace logo
