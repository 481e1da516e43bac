#pragma once

#include "editor/GlassPainters.h"
#include "editor/eq/CurveRaster.h"

// The glass painters for curves, drawn by the curve rasteriser: the same
// layers, colours and order as glass::fillGlassShape and glass::drawGlow, for
// paths that run left to right (any other path is drawn by the framework).
namespace glasscurves
{
// glass::fillGlassShape for a fill of the form (x0, baseY), curve, (xN, baseY), closed.
void fillGlassShape(curveraster::Rasteriser& raster, const curveraster::Target& target, const juce::Path& fillPath,
                    const juce::Path& outlinePath, juce::Colour colour, float baseY, float intensity);

// glass::drawGlow, followed by a round stroke on top when `line` is given.
void drawGlow(curveraster::Rasteriser& raster, const curveraster::Target& target, const juce::Path& path,
              juce::Colour colour, float width, float intensity, const glass::StrokeStyle* line = nullptr);
} // namespace glasscurves
