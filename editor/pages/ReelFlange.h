#pragma once

#include "editor/eq/EqGraphLayer.h"

#include <juce_graphics/juce_graphics.h>

// One tape reel below its hub: the wound tape and the glass flange over it,
// with three windows cut through the flange. Only the windows turn, so the
// reel is drawn from a copy of the flange without windows everywhere but
// near the windows, where it is drawn afresh; every pixel comes out as
// drawing the whole reel would make it (within the rounding of the copy).
class ReelFlange
{
public:
    void draw(juce::Graphics& g, juce::Point<float> centre, float radius, float packRadius, float angle);

    // The whole reel drawn afresh, as draw() shows it.
    static void drawDirect(juce::Graphics& g, juce::Point<float> centre, float radius, float packRadius, float angle);

    // The pixels draw() draws afresh at this angle: every pixel the windows'
    // drawing reaches, none that the rim's reaches. Empty when the reel is
    // too small for the two to be apart.
    static juce::RectangleList<int> windowZones(juce::Point<float> centre, float radius, float angle);

private:
    EqGraphLayer disc;
};
