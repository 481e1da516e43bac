/*
 * Draws the glass fill-and-rim and glow looks with the curve rasteriser. The colours and widths
 * come from the glass style functions, and each StrokeStyle is converted to a rasteriser Stroke so
 * the layers and their order match the framework painters.
 */
#include "editor/eq/GlassCurves.h"

#include <array>
#include <cmath>

namespace glasscurves
{
namespace
{
curveraster::Stroke strokeOf(const glass::StrokeStyle& style) { return { style.width, style.colour }; }
} // namespace

void fillGlassShape(curveraster::Rasteriser& raster, const curveraster::Target& target, const juce::Path& fillPath,
                    const juce::Path& outlinePath, juce::Colour colour, float baseY, float intensity)
{
    const auto style = glass::glassShapeStyle(fillPath.getBounds(), colour, baseY, intensity);

    // The sheen is transparent outside its rows, so only they are filled.
    const int firstRow = (int) std::floor(style.sheenRows.getStart() * target.scale) - target.origin.y;
    const int endRow = (int) std::ceil(style.sheenRows.getEnd() * target.scale) - target.origin.y;
    // Fills the body and sheen down to the base, limiting the sheen to the rows computed above.
    raster.fillToBase(target, fillPath, style.body, style.sheen, { firstRow, std::max(firstRow, endRow) });

    const std::array<curveraster::Stroke, 4> rim { strokeOf(style.glow[0]), strokeOf(style.glow[1]),
                                                   strokeOf(style.glow[2]), strokeOf(style.rim) };
    // The three glow strokes and the rim go in one call with round ends. The lift follows in a
    // second call with square ends.
    raster.stroke(target, outlinePath, rim.data(), (int) rim.size(), curveraster::Ends::round);
    const auto lift = strokeOf(style.lift);
    raster.stroke(target, outlinePath, &lift, 1, curveraster::Ends::square, -1.0f);
}

void drawGlow(curveraster::Rasteriser& raster, const curveraster::Target& target, const juce::Path& path,
              juce::Colour colour, float width, float intensity, const glass::StrokeStyle* line)
{
    const auto glow = glass::glowStrokes(colour, width, intensity);
    const std::array<curveraster::Stroke, 4> strokes { strokeOf(glow[0]), strokeOf(glow[1]), strokeOf(glow[2]),
                                                       line != nullptr ? strokeOf(*line) : curveraster::Stroke {} };
    // With no line, only three strokes are passed, so the empty fourth entry is never drawn.
    raster.stroke(target, path, strokes.data(), line != nullptr ? 4 : 3, curveraster::Ends::round);
}
} // namespace glasscurves
