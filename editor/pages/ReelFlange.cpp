#include "editor/pages/ReelFlange.h"

#include "editor/GlassPainters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
const juce::Colour flangeColour(0xffffe6bfu);
constexpr float flangeIntensity = 0.75f;

// How far the flange's drawing reaches past an outline: half the widest glow
// stroke of fillGlassShape (7 x 1.6 px; its one-pixel lift is of a thinner
// stroke), and room for antialiasing and for the arcs' flattening.
constexpr float reach = 0.5f * 7.0f * 1.6f + 2.0f;
constexpr int stripHeight = 2;

juce::Rectangle<float> discBounds(juce::Point<float> centre, float radius)
{
    return juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(centre);
}

juce::Path windowsPath(juce::Point<float> centre, float radius, float angle)
{
    juce::Path windows;
    const auto area = juce::Rectangle<float>(1.5f * radius, 1.5f * radius).withCentre(centre);
    for (const float middle : { angle, angle + 2.0943952f, angle + 4.1887903f })
        windows.addPieSegment(area, middle - 0.5f, middle + 0.5f, 0.38f);
    return windows;
}

// The windows are cut through the disc by the even-odd rule.
juce::Path flangePath(juce::Point<float> centre, float radius, float angle)
{
    juce::Path flange;
    flange.addEllipse(discBounds(centre, radius));
    flange.addPath(windowsPath(centre, radius, angle));
    flange.setUsingNonZeroWinding(false);
    return flange;
}

void fillPack(juce::Graphics& g, juce::Point<float> centre, float packRadius)
{
    g.setGradientFill(glass::verticalGradient(juce::Colour(0xff4a3428u), centre.y - packRadius,
                                              juce::Colour(0xff1e140fu), centre.y + packRadius));
    g.fillEllipse(discBounds(centre, packRadius));
}

void fillFlange(juce::Graphics& g, const juce::Path& flange, const juce::Path& outline, juce::Point<float> centre,
                float radius)
{
    glass::fillGlassShape(g, flange, outline, flangeColour, centre.y + radius, flangeIntensity);
}

// The pixels as a path: its edges run along pixel boundaries, so as a clip
// it takes each pixel whole or not at all, and many rectangles cost no more
// than one (a list of them is clipped to one rectangle at a time).
juce::Path pixelRegion(const juce::RectangleList<int>& pixels)
{
    juce::Path region;
    for (const auto& r : pixels)
        region.addRectangle(r.toFloat());
    return region;
}

// Whether every corner of the area lies nearer the centre than distance.
bool within(juce::Rectangle<int> area, juce::Point<float> centre, float distance)
{
    for (const auto corner : { area.getTopLeft(), area.getTopRight(), area.getBottomLeft(), area.getBottomRight() })
        if (corner.toFloat().getDistanceFrom(centre) >= distance)
            return false;
    return true;
}
} // namespace

void ReelFlange::drawDirect(juce::Graphics& g, juce::Point<float> centre, float radius, float packRadius,
                            float angle)
{
    fillPack(g, centre, packRadius);
    const auto flange = flangePath(centre, radius, angle);
    fillFlange(g, flange, flange, centre, radius);
}

// Each window's outline, flattened, marks the strips of rows it crosses with
// its extent grown by the reach; a strip between a window's edges lies
// within their extents, so the inside of the window is covered too.
juce::RectangleList<int> ReelFlange::windowZones(juce::Point<float> centre, float radius, float angle)
{
    juce::RectangleList<int> zones;
    const auto windows = windowsPath(centre, radius, angle);
    const auto bounds = windows.getBounds().expanded(reach).getSmallestIntegerContainer();
    if (bounds.isEmpty())
        return zones;

    const int strips = (bounds.getHeight() + stripHeight - 1) / stripHeight;
    std::array<std::vector<juce::Range<float>>, 3> extents;
    for (auto& e : extents)
        e.assign((size_t) strips, {});

    int window = -1;
    juce::PathFlatteningIterator it(windows);
    while (it.next())
    {
        if (it.subPathIndex == 0)
            window = std::min(window + 1, 2);
        // A strip dy above or below the segment takes in what lies within
        // the reach of it: dx either side.
        const auto xs = juce::Range<float>::between(it.x1, it.x2);
        const auto ys = juce::Range<float>::between(it.y1, it.y2);
        const int first = std::max(0, (int) std::floor((ys.getStart() - reach - (float) bounds.getY()) / stripHeight));
        const int last = std::min(strips - 1,
                                  (int) std::floor((ys.getEnd() + reach - (float) bounds.getY()) / stripHeight));
        for (int s = first; s <= last; ++s)
        {
            const float top = (float) (bounds.getY() + s * stripHeight);
            const float dy = std::max({ 0.0f, ys.getStart() - (top + stripHeight), top - ys.getEnd() });
            if (dy > reach)
                continue;
            const auto grown = xs.expanded(std::sqrt(reach * reach - dy * dy));
            auto& extent = extents[(size_t) window][(size_t) s];
            extent = extent.isEmpty() ? grown : extent.getUnionWith(grown);
        }
    }

    for (const auto& e : extents)
        for (int s = 0; s < strips; ++s)
        {
            const auto& xs = e[(size_t) s];
            if (xs.isEmpty())
                continue;
            const int left = (int) std::floor(xs.getStart());
            const int right = (int) std::ceil(xs.getEnd());
            const juce::Rectangle<int> strip(left, bounds.getY() + s * stripHeight, right - left, stripHeight);
            // The rim's drawing must not reach in.
            if (!within(strip, centre, radius - reach))
                return {};
            zones.add(strip);
        }
    return zones;
}

void ReelFlange::draw(juce::Graphics& g, juce::Point<float> centre, float radius, float packRadius, float angle)
{
    // A path is drawn through a table spanning the clip region's bounds, and
    // what lies right of them is squeezed into their last column, which would
    // darken the zones' rightmost pixels: a pixel right of the whole reel,
    // where nothing is drawn, moves that column out of the way.
    const juce::Rectangle<int> beyond((int) std::ceil(centre.x + radius + reach) + 1, (int) centre.y, 1, 1);

    // The zones are whole pixels only where user and device pixels are one.
    auto zones = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f && g.clipRegionIntersects(beyond)
                     ? windowZones(centre, radius, angle)
                     : juce::RectangleList<int>();
    if (zones.isEmpty())
    {
        disc.invalidate();
        drawDirect(g, centre, radius, packRadius, angle);
        return;
    }

    const auto area = discBounds(centre, radius).expanded(reach);
    {
        // Away from the windows the flange looks as if it had none: every
        // outline there is the rim's.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(area.getSmallestIntegerContainer());
        auto outside = pixelRegion(zones);
        outside.addRectangle(area.getSmallestIntegerContainer().toFloat());
        outside.setUsingNonZeroWinding(false);
        g.reduceClipRegion(outside);
        disc.draw(g, area, EqGraphLayer::makeKey(centre.x, centre.y, radius, packRadius), [&](juce::Graphics& layer) {
            fillPack(layer, centre, packRadius);
            juce::Path rim;
            rim.addEllipse(discBounds(centre, radius));
            fillFlange(layer, rim, rim, centre, radius);
        });
    }

    // Near the windows the rim's outline is too far to reach: only the
    // windows' outlines are drawn there.
    zones.add(beyond);
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(zones.getBounds());
    g.reduceClipRegion(pixelRegion(zones));
    fillPack(g, centre, packRadius);
    fillFlange(g, flangePath(centre, radius, angle), windowsPath(centre, radius, angle), centre, radius);
}
