/*
 * Renders each glass painter and a hand-written reference that fills everything onto the same busy
 * underlay, then demands matching pixels at several scales and formats. render() paints a gradient
 * with thin stripes and then runs the given drawing under a scale transform. curve() builds closed
 * paths with a Gaussian bump above or below a base line. The shadow tests compare the blur-based
 * shadow with juce::DropShadow exactly, and the cached ellipse shadow within one level over two
 * passes. The last test checks that empty or non-finite areas leave the underlay untouched.
 */
#include <gtest/gtest.h>

#include "ImageCompare.h"

#include "editor/EllipseShadow.h"
#include "editor/GlassPainters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

// The glass painters skip the parts of their fills that blend a fully
// transparent colour; the pixels must be exactly those of filling everything.
namespace
{
// Alpha is compared too, so a difference in coverage fails even when the colours agree.
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    return imagetest::largestChannelDifference(a, b, true);
}

// Logical size of every image; render multiplies it by the scale, so scale 1.5 gives 360 by 180
// pixels.
constexpr float width = 240.0f;
constexpr float height = 120.0f;

// Draws onto a busy underlay at the given pixel scale.
juce::Image render(float scale, juce::Image::PixelFormat format, const std::function<void(juce::Graphics&)>& draw)
{
    // The image starts cleared at the scaled size, and the transform lets the drawing code work in
    // the logical 240 by 120 space.
    juce::Image image(format, juce::roundToInt(width * scale), juce::roundToInt(height * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2a3440u), 0.0f, 0.0f, juce::Colour(0xff05070au), width,
                                           height, false));
    g.fillRect(0.0f, 0.0f, width, height);
    g.setColour(juce::Colour(0x50ffffffu));
    // Translucent one-unit stripes every 19 units, starting at 2.5, off the pixel grid. Blending
    // against them varies from pixel to pixel, so any change in what the painters cover shows up.
    for (float x = 2.5f; x < width; x += 19.0f)
        g.fillRect(x, 0.0f, 1.0f, height);
    draw(g);
    return image;
}

// Closed path from (0, baseY) along y = baseY − depth·exp(−((x−centre)/spread)²) in steps of 2,
// then back along the base. Positive depth rises (smaller y) and negative depth falls. At x =
// centre the boost case sits 41.3 units above the base.
juce::Path curve(float baseY, float depth, float centre, float spread)
{
    juce::Path fill;
    fill.startNewSubPath(0.0f, baseY);
    for (float x = 0.0f; x <= width; x += 2.0f)
        fill.lineTo(x, baseY - depth * std::exp(-std::pow((x - centre) / spread, 2.0f)));
    fill.lineTo(width, baseY);
    fill.closeSubPath();
    return fill;
}
} // namespace

TEST(GlassPainters, GlassShapeEqualsFillingTheWholeSheen)
{
    // The base line is at 60, mid-height; the deepest cut reaches 60 + 75 = 135, past the 120-unit
    // bottom.
    const float baseY = height * 0.5f;
    struct Case
    {
        const char* what;
        juce::Path fill;
    };
    const Case cases[] = {
        { "boost", curve(baseY, 41.3f, 90.0f, 30.0f) },
        { "cut", curve(baseY, -52.7f, 150.0f, 18.0f) },
        { "cut past the bottom", curve(baseY, -75.0f, 120.0f, 60.0f) },
        { "flat", curve(baseY, 0.0f, 120.0f, 30.0f) },
    };
    for (const auto& c : cases)
        for (const float scale : { 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE(::testing::Message() << c.what << " at scale " << scale);
            const auto& fill = c.fill;
            const auto colour = juce::Colour(0xff30d158u);
            const float intensity = 0.8f;
            const auto shown = render(scale, juce::Image::ARGB, [&](juce::Graphics& g) {
                // The same path is passed as both path arguments.
                glass::fillGlassShape(g, fill, fill, colour, baseY, intensity);
            });
            const auto whole = render(scale, juce::Image::ARGB, [&](juce::Graphics& g) {
                const auto bounds = fill.getBounds();
                // farY is the edge of the bounds farther from the base: the top for a boost, the
                // bottom for a cut. For the flat case both distances are zero, so the bottom is
                // chosen.
                const float farY = std::abs(bounds.getBottom() - baseY) < std::abs(bounds.getY() - baseY)
                                       ? bounds.getY()
                                       : bounds.getBottom();
                // Body gradient from 0.62·intensity alpha at the far edge to 0.04·intensity at the
                // base.
                g.setGradientFill(glass::verticalGradient(colour.withAlpha(0.62f * intensity), farY,
                                                          colour.withAlpha(0.04f * intensity), baseY));
                g.fillPath(fill);
                // The white sheen reaches zero alpha halfway to the base. Past that point the fill
                // blends a fully transparent colour, which is the part the painter may skip.
                g.setGradientFill(glass::verticalGradient(juce::Colours::white.withAlpha(0.16f * intensity), farY,
                                                          juce::Colours::white.withAlpha(0.0f), (farY + baseY) * 0.5f));
                g.fillPath(fill);
                // Then come the glow, a 1.6-unit rounded stroke and a thin white highlight stroke
                // shifted up one unit.
                glass::drawGlow(g, fill, colour, 1.6f, intensity);
                g.setColour(colour.brighter(0.25f).withAlpha(intensity));
                g.strokePath(fill, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                g.setColour(juce::Colours::white.withAlpha(0.45f * intensity));
                g.strokePath(fill, juce::PathStrokeType(0.7f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                             juce::AffineTransform::translation(0.0f, -1.0f));
            });
            // Zero tolerance: not one 8-bit level may differ in any channel, alpha included.
            EXPECT_EQ(largestDifference(shown, whole), 0);
        }
}

TEST(GlassPainters, VignetteSheenEqualsFillingTheWholeArea)
{
    // RGB images carry no alpha, so both formats are tried.
    for (const float scale : { 1.0f, 1.5f, 2.0f })
        for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
        {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << ", format " << (int) format);
            const auto area = juce::Rectangle<float>(0.0f, 0.0f, width, height);
            const auto shown = render(scale, format, [&](juce::Graphics& g) { glass::drawVignetteSheen(g, area); });
            const auto whole = render(scale, format, [&](juce::Graphics& g) {
                // Faint white at the top fading to transparent at 35% of the height, 42 units.
                // Below that line the fill only blends transparent colour.
                g.setGradientFill(glass::verticalGradient(juce::Colour(0x0dffffffu), 0.0f, juce::Colour(0x00ffffffu),
                                                          0.35f * height));
                g.fillRect(area);
            });
            EXPECT_EQ(largestDifference(shown, whole), 0);
        }
}

// The orbs' shadow comes from the blur above or from a cache of its masks;
// both must paint the framework's own shadow, the cached one also when reused.
TEST(GlassPainters, PathShadowEqualsTheFrameworksDropShadow)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<float> ellipse;
        int radius;
        juce::Point<int> offset;
    };
    // Fractional positions put edges between pixels. The third ellipse runs past the right and
    // bottom edges, and the last one is thin, with a negative horizontal offset.
    const Case cases[] = {
        { "orb", { 100.3f, 40.7f, 18.0f, 18.0f }, 8, { 0, 3 } },
        { "highlighted orb", { 60.55f, 70.1f, 21.0f, 21.0f }, 12, { 0, 3 } },
        { "cut by the edge", { 228.0f, 104.6f, 21.0f, 21.0f }, 12, { 0, 3 } },
        { "small and wide", { 10.0f, 10.0f, 60.25f, 3.5f }, 3, { -2, 1 } },
    };
    for (const auto& c : cases)
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE(::testing::Message() << c.what << " at scale " << scale);
            juce::Path path;
            path.addEllipse(c.ellipse);
            const auto colour = juce::Colour(0x8c000000u);
            const auto ours = render(scale, juce::Image::ARGB, [&](juce::Graphics& g) {
                glass::drawPathShadow(g, path, colour, c.radius, c.offset);
            });
            const auto framework = render(scale, juce::Image::ARGB, [&](juce::Graphics& g) {
                juce::DropShadow(colour, c.radius, c.offset).drawForPath(g, path);
            });
            EXPECT_EQ(largestDifference(ours, framework), 0);
            // Two passes with identical inputs; each may differ from the framework's shadow by at
            // most one level.
            for (int pass = 0; pass < 2; ++pass)
            {
                const auto cached = render(scale, juce::Image::ARGB, [&](juce::Graphics& g) {
                    glass::drawEllipseShadow(g, c.ellipse, colour, c.radius, c.offset);
                });
                EXPECT_LE(largestDifference(cached, framework), 1) << "cached, pass " << pass;
            }
        }
}

TEST(GlassPainters, CachedShadowOfAnEmptyOrBrokenAreaDrawsNothing)
{
    const auto blank = render(1.0f, juce::Image::ARGB, [](juce::Graphics&) {});
    // A zero-width area, a NaN position and an infinite width; each must leave the image exactly
    // as the empty drawing leaves it.
    for (const auto area : { juce::Rectangle<float>(10.0f, 10.0f, 0.0f, 12.0f),
                             juce::Rectangle<float>(std::nanf(""), 10.0f, 12.0f, 12.0f),
                             juce::Rectangle<float>(10.0f, 10.0f, std::numeric_limits<float>::infinity(), 1.0f) })
    {
        const auto drawn = render(1.0f, juce::Image::ARGB, [&](juce::Graphics& g) {
            glass::drawEllipseShadow(g, area, juce::Colours::black, 8, { 0, 3 });
        });
        EXPECT_EQ(largestDifference(blank, drawn), 0) << area.toString();
    }
}
