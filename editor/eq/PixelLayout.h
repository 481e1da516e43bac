#pragma once

#include <juce_graphics/juce_graphics.h>

// What the EQ graph's pixel shortcuts assume of the framework's pixel types,
// worked out from the framework's own description of their bytes, so that
// each shortcut is taken only where it holds and the framework's drawing is
// used everywhere else.
namespace pixellayout
{
// An RGB pixel kept in four bytes can be blended as an ARGB one only where
// its colour bytes sit where an ARGB pixel keeps them. That holds where the
// framework stores RGB as blue, green, red (Linux, Windows); on macOS it
// stores red, green, blue, so there the shortcut is never taken.
inline constexpr bool rgbBytesAsInArgb = sizeof(juce::PixelARGB) == 4 && sizeof(juce::PixelRGB) == 3
                                         && (int) juce::PixelRGB::indexR == (int) juce::PixelARGB::indexR
                                         && (int) juce::PixelRGB::indexG == (int) juce::PixelARGB::indexG
                                         && (int) juce::PixelRGB::indexB == (int) juce::PixelARGB::indexB;

// The framework's software renderer draws the editor's window (no native
// renderer takes images from us), so an image of ours reaches the screen
// through the same pixel code that drew it.
#if (JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS) && !JUCE_DIRECT2D
inline constexpr bool windowDrawnBySoftwareRenderer = true;
#else
inline constexpr bool windowDrawnBySoftwareRenderer = false;
#endif
// Whether an image's pixels can be read and written as PixelARGB: ARGB
// images, and RGB ones kept in four bytes where their colour bytes sit as
// an ARGB pixel's (rgbBytesAsInArgb).
inline bool laidOutAsArgb(const juce::Image::BitmapData& pixels) noexcept
{
    if (pixels.pixelStride != (int) sizeof(juce::PixelARGB))
        return false;
    return pixels.pixelFormat == juce::Image::ARGB || (rgbBytesAsInArgb && pixels.pixelFormat == juce::Image::RGB);
}
} // namespace pixellayout
