/*
 * Checks that glass::drawEllipseShadow paints the same pixels as juce::DropShadow::drawForPath on
 * an ellipse, and that an unusable area paints nothing. Each case paints the reference and the
 * function under test onto identical dark images at the same scale. The images are compared by
 * their worst per-channel colour difference. The function is called twice per case with identical
 * arguments, so a repeated call is checked as well as the first.
 */
#include <gtest/gtest.h>

#include "editor/EllipseShadow.h"

namespace
{
// The opaque fill lets a translucent shadow blend into a visible colour. The scale transform goes
// in before draw(), so both painters work in the same device space; 2x doubles every coordinate,
// including the 120x90 canvas's use.
juce::Image paintOnDark(const std::function<void(juce::Graphics&)>& draw, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, 120, 90, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff30343au));
    g.addTransform(juce::AffineTransform::scale(scale));
    draw(g);
    return image;
}

// Worst absolute red, green or blue difference over every pixel, for example (48,52,58) against
// (49,52,56) gives 2. Alpha is not compared, which the opaque background makes harmless. b must be
// at least as large as a.
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y);
            const auto q = b.getPixelAt(x, y);
            worst = juce::jmax(worst, std::abs((int) p.getRed() - (int) q.getRed()),
                               std::abs((int) p.getGreen() - (int) q.getGreen()),
                               std::abs((int) p.getBlue() - (int) q.getBlue()));
        }
    return worst;
}

// The cached masks must paint what the framework's own shadow paints, at any
// place within a pixel, for both radii, at 1x and 2x, again and again.
TEST(EllipseShadow, PaintsWhatTheFrameworkShadowPaints)
{
    struct Case
    {
        juce::Rectangle<float> area;
        int radius;
        float scale;
    };
    const Case cases[] = {
        { { 20.0f, 15.0f, 14.0f, 14.0f }, 8, 1.0f },   { { 20.3f, 15.7f, 14.0f, 14.0f }, 8, 1.0f },
        { { 41.5f, 22.25f, 36.0f, 30.0f }, 12, 1.0f }, { { 10.6f, 12.1f, 20.0f, 20.0f }, 12, 2.0f },
        { { 70.9f, 40.2f, 9.5f, 9.5f }, 8, 1.0f },
    };
    const juce::Colour shadow(0x8c000000u);

    for (const auto& c : cases)
    {
        const auto expected = paintOnDark(
            [&](juce::Graphics& g) {
                juce::Path ellipse;
                ellipse.addEllipse(c.area);
                juce::DropShadow(shadow, c.radius, { 0, 3 }).drawForPath(g, ellipse);
            },
            c.scale);
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto cached = paintOnDark(
                [&](juce::Graphics& g) { glass::drawEllipseShadow(g, c.area, shadow, c.radius, { 0, 3 }); }, c.scale);
            // A difference of at most one step per channel allows rounding, but not a visibly
            // different blur.
            EXPECT_LE(largestDifference(expected, cached), 1) << c.area.toString() << " radius " << c.radius;
        }
    }
}

TEST(EllipseShadow, DrawsNothingForAnEmptyOrBrokenArea)
{
    const auto blank = paintOnDark([](juce::Graphics&) {});
    // The three areas are zero width, a NaN x position, and an infinite width; each must leave
    // every pixel exactly as blank.
    for (const auto area : { juce::Rectangle<float>(10.0f, 10.0f, 0.0f, 12.0f),
                             juce::Rectangle<float>(std::nanf(""), 10.0f, 12.0f, 12.0f),
                             juce::Rectangle<float>(10.0f, 10.0f, std::numeric_limits<float>::infinity(), 1.0f) })
    {
        const auto drawn = paintOnDark(
            [&](juce::Graphics& g) { glass::drawEllipseShadow(g, area, juce::Colours::black, 8, { 0, 3 }); });
        EXPECT_EQ(largestDifference(blank, drawn), 0) << area.toString();
    }
}
} // namespace
