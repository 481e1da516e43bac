#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The shared painters that give every page its glass look. They change the
// current colour or fill of the graphics context and do not restore it.
namespace glass
{
// Twelve accent colours; band, slot and tab i take entry i % 12.
inline juce::Colour palette(int i)
{
    static const std::array<juce::Colour, 12> colours {
        juce::Colour(0xff0a84ffu), juce::Colour(0xffbf5af2u), juce::Colour(0xffff375fu), juce::Colour(0xffff9f0au),
        juce::Colour(0xff30d158u), juce::Colour(0xff64d2ffu), juce::Colour(0xffffd60au), juce::Colour(0xff5e5ce6u),
        juce::Colour(0xffff453au), juce::Colour(0xff00e5b0u), juce::Colour(0xffff6ad5u), juce::Colour(0xff32d7ffu),
    };
    return colours[(size_t) (i % 12)];
}

// A dark translucent panel tinted with the accent from the top, with a thin light rim.
void drawPanel(juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour accent, float glow);

// Darkens the area towards its edges and adds a faint sheen at the top. The
// area must have a positive width.
void drawVignette(juce::Graphics& g, juce::Rectangle<float> area);

// The two halves of drawVignette, in the order it draws them: the darkening
// (a radial gradient, costly to fill, so a caller may keep it in an image)
// and the sheen.
void drawVignetteShade(juce::Graphics& g, juce::Rectangle<float> area);
void drawVignetteSheen(juce::Graphics& g, juce::Rectangle<float> area);

// The framework's drop shadow of a path (juce::DropShadow::drawForPath), the
// same pixels, with its blur run many values at a time.
void drawPathShadow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                    juce::Point<int> offset);

// One stroke of a glow or rim: its width and colour.
struct StrokeStyle
{
    float width = 1.0f;
    juce::Colour colour;
};

// What fillGlassShape draws, in its order: the body's gradient, the sheen
// (transparent outside sheenRows, whole rows in the shape's coordinates), the
// glow's three strokes, the rim and the thin lift one unit above the rim.
struct GlassShapeStyle
{
    juce::ColourGradient body;
    juce::ColourGradient sheen;
    juce::Range<float> sheenRows;
    std::array<StrokeStyle, 3> glow;
    StrokeStyle rim;
    StrokeStyle lift;
};

GlassShapeStyle glassShapeStyle(juce::Rectangle<float> fillBounds, juce::Colour colour, float baseY, float intensity);

// drawGlow's three strokes, widest and faintest first.
std::array<StrokeStyle, 3> glowStrokes(juce::Colour colour, float width, float intensity);

// A translucent shape that is brightest at its edge farthest from baseY (the
// line it grows from), with a glowing rim along outlinePath.
void fillGlassShape(juce::Graphics& g, const juce::Path& fillPath, const juce::Path& outlinePath,
                    juce::Colour colour, float baseY, float intensity);

// A soft glow along the path: three round strokes, widest and faintest first.
void drawGlow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, float intensity);

// A glossy ball filling the ellipse inscribed in the area.
void drawOrb(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool selected, bool dimmed);

// A linear gradient whose colour depends on y only: c1 at y1, c2 at y2.
juce::ColourGradient verticalGradient(juce::Colour c1, float y1, juce::Colour c2, float y2);
} // namespace glass
