#include <gtest/gtest.h>

#include "ImageCompare.h"

#include "editor/pages/ReelFlange.h"

#include <cmath>

namespace
{
constexpr int side = 300;

// A backdrop with fine detail under the reel, so any pixel blended twice or
// not at all shows.
juce::Image backdrop()
{
    juce::Image image(juce::Image::ARGB, side, side, true);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1e2632u), 0.0f, 0.0f, juce::Colour(0xff503020u),
                                           (float) side, (float) side, false));
    g.fillAll();
    g.setColour(juce::Colour(0x60ffffffu));
    for (int x = 0; x < side; x += 7)
        g.fillRect(x, 0, 2, side);
    return image;
}

struct Reel
{
    juce::Point<float> centre;
    float radius, packRadius;
};

juce::Image drawnAfresh(const Reel& reel, float angle)
{
    auto image = backdrop();
    juce::Graphics g(image);
    ReelFlange::drawDirect(g, reel.centre, reel.radius, reel.packRadius, angle);
    return image;
}

juce::Image drawnBy(ReelFlange& flange, const Reel& reel, float angle)
{
    auto image = backdrop();
    juce::Graphics g(image);
    flange.draw(g, reel.centre, reel.radius, reel.packRadius, angle);
    return image;
}

// The largest difference inside (or outside) the zones.
int largestDifference(const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& zones, bool inside)
{
    int worst = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            if (zones.containsPoint({ x, y }) != inside)
                continue;
            const auto p = a.getPixelAt(x, y);
            const auto q = b.getPixelAt(x, y);
            worst = std::max({ worst, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                               std::abs(p.getBlue() - q.getBlue()) });
        }
    return worst;
}

// The copied flange and the windows drawn afresh look as the whole reel
// drawn afresh: exactly near the windows, within the copy's rounding
// elsewhere, at any angle and at the page's sizes (a small reel at the page's
// smallest size is always drawn afresh).
TEST(ReelFlange, LooksAsTheWholeReelDrawnAfresh)
{
    struct Case { const char* what; Reel reel; bool split; };
    for (const auto& c : { Case { "left reel at the default size", { { 140.3f, 120.0f }, 91.0f, 78.26f }, true },
                           Case { "right reel at the default size", { { 150.0f, 140.5f }, 91.0f, 50.05f }, true },
                           Case { "a large reel", { { 150.0f, 150.0f }, 130.0f, 70.0f }, true },
                           Case { "a small reel", { { 60.0f, 60.0f }, 38.0f, 32.7f }, false } })
    {
        SCOPED_TRACE(c.what);
        ReelFlange flange;
        drawnBy(flange, c.reel, 0.0f);
        drawnBy(flange, c.reel, 0.1f); // the layer in use from here on
        for (int step = 0; step < 24; ++step)
        {
            const float angle = 0.4363f * (float) step + 0.013f;
            SCOPED_TRACE(angle);
            const auto zones = ReelFlange::windowZones(c.reel.centre, c.reel.radius, angle);
            EXPECT_EQ(!zones.isEmpty(), c.split);
            const auto expected = drawnAfresh(c.reel, angle);
            const auto actual = drawnBy(flange, c.reel, angle);
            EXPECT_EQ(largestDifference(expected, actual, zones, true), 0) << "drawn afresh near the windows";
            EXPECT_LE(imagetest::largestChannelDifference(expected, actual), 3) << "no more than rounding";
            if (!c.split)
            {
                EXPECT_TRUE(imagetest::identical(expected, actual)) << "a small reel is drawn afresh";
            }
        }
    }
}

// The zones take in every pixel the windows change: drawing the reel with
// its windows at two angles differs only inside the union of their zones.
TEST(ReelFlange, ZonesHoldEverythingTheWindowsTouch)
{
    const Reel reel { { 150.0f, 150.0f }, 91.0f, 78.26f };
    for (const float angle : { 0.0f, 0.7f, 1.9f, 3.3f })
    {
        SCOPED_TRACE(angle);
        const float other = angle + 1.0472f; // halfway to the next window
        auto zones = ReelFlange::windowZones(reel.centre, reel.radius, angle);
        zones.add(ReelFlange::windowZones(reel.centre, reel.radius, other));
        ASSERT_FALSE(zones.isEmpty());
        const auto a = drawnAfresh(reel, angle);
        const auto b = drawnAfresh(reel, other);
        EXPECT_GT(largestDifference(a, b, zones, true), 40) << "the windows moved";
        EXPECT_EQ(largestDifference(a, b, zones, false), 0);
    }
}
} // namespace
