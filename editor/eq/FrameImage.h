#pragma once

#include <juce_graphics/juce_graphics.h>

// The image the EQ graph composes its frame in before it goes to the screen.
//
// It is opaque, so it is an RGB image; but its pixels take four bytes, laid
// out as ARGB ones with their alpha byte at 255. The framework draws onto it
// as onto any RGB image and copies it onto an ARGB screen pixel by pixel
// without blending, while the curve rasteriser's four-pixels-at-a-time
// kernels treat it as ARGB (the colour bytes come out the same either way).
juce::Image makeFrameImage(int width, int height);
