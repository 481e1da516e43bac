#pragma once

#include "editor/eq/PixelLayout.h"

#include <juce_graphics/juce_graphics.h>

// The image the EQ graph composes its frame in before it goes to the screen.
enum class FrameFormat
{
    // Opaque, so an RGB image; but its pixels take four bytes, laid out as
    // ARGB ones with their alpha byte at 255. The software renderer copies it
    // onto the screen without blending, while the curve rasteriser's
    // four-pixels-at-a-time kernels treat it as ARGB.
    fourByteRgb,
    // An ordinary ARGB image: blended onto the screen, the same pixels.
    argb,
};

// The four-byte RGB frame where its layout is proven for the renderer that
// draws the window, the ARGB one everywhere else.
inline constexpr FrameFormat nativeFrameFormat =
    pixellayout::rgbBytesAsInArgb && pixellayout::windowDrawnBySoftwareRenderer ? FrameFormat::fourByteRgb
                                                                                 : FrameFormat::argb;

// A frame image of this format, opaque white. A four-byte RGB frame asked for
// where its layout does not hold comes out as an ARGB one.
juce::Image makeFrameImage(int width, int height, FrameFormat format = nativeFrameFormat);
