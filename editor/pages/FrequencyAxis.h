#pragma once

#include "editor/eq/EqGraphMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// The logarithmic frequency axis the module pages share with the EQ graph,
// and the frequency grid drawn along it.
namespace pages
{
struct FrequencyAxis
{
    float left = 0.0f;
    float width = 0.0f;

    // 10 Hz sits at left and 30 kHz at left + width.
    float x(double hz) const noexcept { return left + EqGraphMapping(width, 0.0f, 12.0f).xForFrequency(hz); }

    // The inverse; an axis without width answers 10 Hz.
    double frequency(float px) const noexcept
    {
        return EqGraphMapping(width, 0.0f, 12.0f).frequencyForX(px - left);
    }
};

// The processor's rate as the pages use it for limits and filter shapes. A
// host may report no rate before it starts playing; 48 kHz stands in then, so
// nothing derived from the rate collapses to zero or becomes infinite.
inline double usableSampleRate(double rate) noexcept
{
    return rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
}

// A grid line's label: whole hertz below 1 kHz ("20" ... "500"), whole
// kilohertz from there on ("1k" ... "20k").
juce::String frequencyLabel(double hz);

// Faint vertical lines at 20, 50, 100 ... 20k Hz over area, each labelled
// near the bottom with frequencyLabel() in font.
void drawFrequencyGrid(juce::Graphics& g, const FrequencyAxis& axis, juce::Rectangle<int> area,
                       const juce::Font& font);
} // namespace pages
