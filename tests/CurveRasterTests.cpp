#include <gtest/gtest.h>

#include "editor/GlassPainters.h"
#include "editor/eq/CurveRaster.h"
#include "editor/eq/FrameImage.h"
#include "editor/eq/GlassCurves.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The curve rasteriser against the framework's renderer drawing the same
// paths. A pixel that every shape either covers whole or misses whole (with
// its neighbours) must come out exactly the same; an edge pixel may differ
// only by the rounding of its coverage, and on average hardly at all.
namespace
{
constexpr int width = 320;
constexpr int height = 160;

struct Curve
{
    std::string name;
    std::vector<float> xs, ys;
};

// A bell, a steep cut with a sharp corner, a noisy spectrum, and a curve
// running out of the top edge and back.
std::vector<Curve> curves()
{
    std::vector<Curve> all;
    auto add = [&](std::string name, const std::function<float(float)>& f, float step) {
        Curve c { std::move(name), {}, {} };
        for (float x = 0.0f; x <= (float) width; x += step)
        {
            c.xs.push_back(x);
            c.ys.push_back(f(x));
        }
        all.push_back(std::move(c));
    };
    add("bell", [](float x) { return 80.0f - 50.0f * std::exp(-std::pow((x - 150.0f) / 30.0f, 2.0f)); }, 2.0f);
    add("cut", [](float x) { return 80.0f + std::max(0.0f, 100.0f - x) * 3.0f; }, 2.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> step(-9.0f, 9.0f);
    float level = 90.0f;
    add("spectrum", [&](float) { return level = std::clamp(level + step(random), 20.0f, (float) height); }, 2.0f);
    add("clipped", [](float x) { return -10.0f + 0.004f * (x - 160.0f) * (x - 160.0f); }, 3.0f);
    // Down on the bottom edge for the last third, as a quiet spectrum's top end is.
    add("floor", [](float x) { return std::min((float) height, 60.0f + x * 0.6f); }, 2.0f);
    return all;
}

juce::Path openPath(const Curve& c)
{
    juce::Path p;
    p.startNewSubPath(c.xs.front(), c.ys.front());
    for (size_t i = 1; i < c.xs.size(); ++i)
        p.lineTo(c.xs[i], c.ys[i]);
    return p;
}

// The fill form: down to the base at the left, the curve, back up at the right.
juce::Path closedPath(const Curve& c, float base)
{
    juce::Path p;
    p.startNewSubPath(c.xs.front(), base);
    for (size_t i = 0; i < c.xs.size(); ++i)
        p.lineTo(c.xs[i], c.ys[i]);
    p.lineTo(c.xs.back(), base);
    p.closeSubPath();
    return p;
}

struct Setting
{
    float scale;
    juce::Point<int> origin;
    juce::Image::PixelFormat format;
    bool frameImage = false; // RGB in four bytes, as the EQ graph composes its frame
};

const Setting settings[] = {
    { 1.0f, {}, juce::Image::ARGB },
    { 1.0f, { 7, -5 }, juce::Image::RGB },
    { 2.0f, {}, juce::Image::ARGB },
    { 1.5f, { 3, 2 }, juce::Image::ARGB },
    { 1.0f, { -4, 6 }, juce::Image::RGB, true },
};

juce::Image blankFor(const Setting& s)
{
    const int w = juce::roundToInt(width * s.scale);
    const int h = juce::roundToInt(height * s.scale);
    juce::Image image = s.frameImage ? makeFrameImage(w, h) : juce::Image(s.format, w, h, true);
    if (s.format == juce::Image::RGB)
        image.clear(image.getBounds(), juce::Colour(0xff202830u));
    return image;
}

juce::AffineTransform transformFor(const Setting& s)
{
    return juce::AffineTransform::scale(s.scale).translated((float) -s.origin.x, (float) -s.origin.y);
}

// A pixel's channels as stored (premultiplied), so that a faint edge pixel
// weighs only as much as it shows.
juce::PixelARGB stored(const juce::Image::BitmapData& data, int x, int y)
{
    const auto* p = data.getPixelPointer(x, y);
    if (data.pixelFormat == juce::Image::RGB)
    {
        const auto* rgb = reinterpret_cast<const juce::PixelRGB*>(p);
        return { 255, rgb->getRed(), rgb->getGreen(), rgb->getBlue() };
    }
    return *reinterpret_cast<const juce::PixelARGB*>(p);
}

struct Difference
{
    int largestAtEdges = 0;
    int largestElsewhere = 0;
    double mean = 0.0;
};

// Compares two drawings; `settled` marks the pixels no shape's edge touches.
Difference compare(const juce::Image& a, const juce::Image& b, const std::vector<bool>& settled)
{
    Difference d;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    long total = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = stored(da, x, y);
            const auto q = stored(db, x, y);
            const int worst = std::max({ std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                         std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha()) });
            auto& largest = settled[(size_t) (y * a.getWidth() + x)] ? d.largestElsewhere : d.largestAtEdges;
            largest = std::max(largest, worst);
            total += worst;
        }
    d.mean = (double) total / (double) (a.getWidth() * a.getHeight());
    return d;
}

// Each shape drawn alone in opaque white by the framework; a pixel is
// settled when, in every shape's mask, it and its eight neighbours are all
// covered whole or all untouched.
std::vector<bool> settledPixels(const Setting& s, const std::vector<std::function<void(juce::Graphics&)>>& shapes)
{
    const auto size = blankFor(s).getBounds();
    std::vector<bool> settled((size_t) (size.getWidth() * size.getHeight()), true);
    for (const auto& shape : shapes)
    {
        juce::Image mask(juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        {
            juce::Graphics g(mask);
            g.addTransform(transformFor(s));
            g.setColour(juce::Colours::white);
            shape(g);
        }
        const juce::Image::BitmapData data(mask, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < size.getHeight(); ++y)
            for (int x = 0; x < size.getWidth(); ++x)
            {
                int low = 255, high = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int a = size.contains(x + dx, y + dy) ? data.getPixelColour(x + dx, y + dy).getAlpha()
                                                                    : data.getPixelColour(x, y).getAlpha();
                        low = std::min(low, a);
                        high = std::max(high, a);
                    }
                if (!((high == 0) || (low == 255)))
                    settled[(size_t) (y * size.getWidth() + x)] = false;
            }
    }
    return settled;
}

using Ours = std::function<void(curveraster::Rasteriser&, const curveraster::Target&)>;
using Theirs = std::function<void(juce::Graphics&)>;

Difference drawBoth(const Setting& s, const Ours& ours, const Theirs& theirs, const std::vector<Theirs>& shapes)
{
    auto mine = blankFor(s);
    auto reference = blankFor(s);
    curveraster::Rasteriser raster;
    ours(raster, { mine, s.scale, s.origin, mine.getBounds() });
    {
        juce::Graphics g(reference);
        g.addTransform(transformFor(s));
        theirs(g);
    }
    return compare(mine, reference, settledPixels(s, shapes));
}

juce::PathStrokeType roundStroke(float w)
{
    return { w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

juce::PathStrokeType squareStroke(float w)
{
    return { w, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

void expectWithinEdgeRounding(const Difference& d, int edgeLimit, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(d.largestElsewhere, 0);
    EXPECT_LE(d.largestAtEdges, edgeLimit);
    EXPECT_LT(d.mean, 0.15);
}

std::string describe(const std::string& kind, const Curve& c, const Setting& s)
{
    return kind + " " + c.name + " at scale " + juce::String(s.scale).toStdString()
           + (s.frameImage ? " (frame)" : s.format == juce::Image::RGB ? " (RGB)" : "");
}

} // namespace

TEST(CurveRaster, StackedRoundStrokesMatchTheFramework)
{
    const curveraster::Stroke glow[] = { { 11.2f, juce::Colour(0x0f3aa0ffu) },
                                         { 6.4f, juce::Colour(0x1f3aa0ffu) },
                                         { 3.52f, juce::Colour(0x403aa0ffu) },
                                         { 1.6f, juce::Colour(0xff64b4ffu) } };
    for (const auto& s : settings)
        for (const auto& c : curves())
        {
            const auto path = openPath(c);
            std::vector<Theirs> shapes;
            for (const auto& stroke : glow)
                shapes.push_back([&](juce::Graphics& g) { g.strokePath(path, roundStroke(stroke.width)); });
            const auto d = drawBoth(
                s, [&](auto& r, const auto& t) { r.stroke(t, path, glow, 4, curveraster::Ends::round); },
                [&](juce::Graphics& g) {
                    for (const auto& stroke : glow)
                    {
                        g.setColour(stroke.colour);
                        g.strokePath(path, roundStroke(stroke.width));
                    }
                },
                shapes);
            expectWithinEdgeRounding(d, 24, describe("round strokes", c, s));
        }
}

// Thin lines with mitred joints and butt ends, lifted by one unit as the
// glass rim's highlight is.
TEST(CurveRaster, ThinSquareStrokesMatchTheFramework)
{
    const curveraster::Stroke line[] = { { 0.7f, juce::Colour(0x73ffffffu) } };
    const auto lift = juce::AffineTransform::translation(0.0f, -1.0f);
    for (const auto& s : settings)
        for (const auto& c : curves())
        {
            const auto path = openPath(c);
            const auto d = drawBoth(
                s, [&](auto& r, const auto& t) { r.stroke(t, path, line, 1, curveraster::Ends::square, -1.0f); },
                [&](juce::Graphics& g) {
                    g.setColour(line[0].colour);
                    g.strokePath(path, squareStroke(0.7f), lift);
                },
                { [&](juce::Graphics& g) { g.strokePath(path, squareStroke(0.7f), lift); } });
            expectWithinEdgeRounding(d, 24, describe("thin strokes", c, s));
        }
}

TEST(CurveRaster, GradientFillsMatchTheFramework)
{
    for (const auto& s : settings)
        for (const auto& c : curves())
            for (const float base : { 80.0f, (float) height })
            {
                const auto path = closedPath(c, base);
                const juce::ColourGradient gradient(juce::Colour(0x9e3aa0ffu), 0.0f, 30.0f, juce::Colour(0x0a3aa0ffu),
                                                    0.0f, base, false);
                const auto d = drawBoth(
                    s, [&](auto& r, const auto& t) { r.fillToBase(t, path, gradient); },
                    [&](juce::Graphics& g) {
                        g.setGradientFill(gradient);
                        g.fillPath(path);
                    },
                    { [&](juce::Graphics& g) { g.fillPath(path); } });
                expectWithinEdgeRounding(d, 16, describe("fill", c, s));
            }
}

// A body and its sheen filled in one pass give exactly the pixels of filling
// them one after the other, the sheen over its rows only; with a gradient
// the rasteriser leaves to the framework too.
TEST(CurveRaster, AFillWithAnOverlayIsTheTwoFillsInOnePass)
{
    const juce::ColourGradient flat(juce::Colour(0x40ffffffu), 0.0f, 50.0f, juce::Colour(0x00ffffffu), 0.0f, 50.0f, false);
    for (const auto& s : settings)
        for (const auto& c : curves())
            for (const float base : { 80.0f, (float) height })
                for (const bool flatOverlay : { false, true })
                {
                    const auto path = closedPath(c, base);
                    const juce::ColourGradient body(juce::Colour(0x9e3aa0ffu), 0.0f, 30.0f, juce::Colour(0x0a3aa0ffu),
                                                    0.0f, base, false);
                    const auto sheen = flatOverlay ? flat
                                                   : juce::ColourGradient(juce::Colour(0x29ffffffu), 0.0f, 30.0f,
                                                                          juce::Colour(0x00ffffffu), 0.0f, 60.0f, false);
                    const juce::Range<int> rows(juce::roundToInt(28.0f * s.scale), juce::roundToInt(62.0f * s.scale));

                    auto twice = blankFor(s);
                    auto once = blankFor(s);
                    curveraster::Rasteriser raster;
                    raster.fillToBase({ twice, s.scale, s.origin, twice.getBounds() }, path, body);
                    raster.fillToBase({ twice, s.scale, s.origin, twice.getBounds() }, path, sheen, rows);
                    raster.fillToBase({ once, s.scale, s.origin, once.getBounds() }, path, body, sheen, rows);

                    SCOPED_TRACE(describe(flatOverlay ? "flat overlay" : "overlay", c, s));
                    const std::vector<bool> everywhere((size_t) (once.getWidth() * once.getHeight()), true);
                    EXPECT_EQ(compare(once, twice, everywhere).largestElsewhere, 0);
                }
}

// A fill's outline stroked all round: the curve, both sides and the base,
// with the base on the bottom edge too, where a quiet spectrum lies along it
// (there the framework adds up the two coinciding half-covered rows, and so
// must this). The corners at the base are round here where the thin line's
// are mitred, so edge pixels there differ more.
TEST(CurveRaster, StrokesOfAClosedFillMatchTheFramework)
{
    const curveraster::Stroke strokes[] = { { 11.2f, juce::Colour(0x0f3aa0ffu) }, { 1.0f, juce::Colour(0x9064b4ffu) } };
    for (const auto& s : settings)
        for (const auto& c : curves())
            for (const float base : { (float) height - 20.0f, (float) height })
        {
            const auto path = closedPath(c, base);
            const auto d = drawBoth(
                s,
                [&](auto& r, const auto& t) {
                    r.stroke(t, path, strokes, 1, curveraster::Ends::round);
                    r.stroke(t, path, strokes + 1, 1, curveraster::Ends::square);
                },
                [&](juce::Graphics& g) {
                    g.setColour(strokes[0].colour);
                    g.strokePath(path, roundStroke(strokes[0].width));
                    g.setColour(strokes[1].colour);
                    g.strokePath(path, squareStroke(strokes[1].width));
                },
                { [&](juce::Graphics& g) { g.strokePath(path, roundStroke(strokes[0].width)); },
                  [&](juce::Graphics& g) { g.strokePath(path, squareStroke(strokes[1].width)); } });
            expectWithinEdgeRounding(d, 72, describe("closed strokes", c, s));
        }
}

// The glass shape as the EQ graph draws a band: body, sheen, glow, rim and
// lift, over a bell whose lit rim is split in two where the band does nothing.
TEST(CurveRaster, TheGlassShapeMatchesTheFrameworkPainter)
{
    const auto bell = curves().front();
    const auto fill = closedPath(bell, 80.0f);
    juce::Path outline;
    outline.startNewSubPath(bell.xs[10], bell.ys[10]);
    for (size_t i = 11; i < 70; ++i)
        outline.lineTo(bell.xs[i], bell.ys[i]);
    outline.startNewSubPath(bell.xs[72], bell.ys[72]);
    for (size_t i = 73; i < 140; ++i)
        outline.lineTo(bell.xs[i], bell.ys[i]);

    for (const auto& s : settings)
    {
        const auto style = glass::glassShapeStyle(fill.getBounds(), juce::Colour(0xff30d158u), 80.0f, 0.8f);
        std::vector<Theirs> shapes { [&](juce::Graphics& g) { g.fillPath(fill); } };
        for (const auto& stroke : style.glow)
            shapes.push_back([&](juce::Graphics& g) { g.strokePath(outline, roundStroke(stroke.width)); });
        shapes.push_back([&](juce::Graphics& g) { g.strokePath(outline, roundStroke(style.rim.width)); });
        shapes.push_back([&](juce::Graphics& g) {
            g.strokePath(outline, squareStroke(style.lift.width), juce::AffineTransform::translation(0.0f, -1.0f));
        });
        const auto d = drawBoth(
            s,
            [&](auto& r, const auto& t) {
                glasscurves::fillGlassShape(r, t, fill, outline, juce::Colour(0xff30d158u), 80.0f, 0.8f);
            },
            [&](juce::Graphics& g) { glass::fillGlassShape(g, fill, outline, juce::Colour(0xff30d158u), 80.0f, 0.8f); },
            shapes);
        expectWithinEdgeRounding(d, 24, "glass shape at scale " + juce::String(s.scale).toStdString());
    }
}

// What does not run left to right, is not made of lines, or has a gradient
// of no length is left to the framework: exactly its pixels.
TEST(CurveRaster, OtherPathsAreDrawnByTheFramework)
{
    juce::Path backwards;
    backwards.startNewSubPath(200.0f, 40.0f);
    backwards.lineTo(100.0f, 90.0f);
    backwards.lineTo(150.0f, 120.0f);
    juce::Path curved;
    curved.startNewSubPath(20.0f, 100.0f);
    curved.quadraticTo(100.0f, 10.0f, 250.0f, 90.0f);
    juce::Path slantedSides; // a fill whose closing edges are not upright
    slantedSides.startNewSubPath(10.0f, 120.0f);
    slantedSides.lineTo(40.0f, 50.0f);
    slantedSides.lineTo(200.0f, 60.0f);
    slantedSides.lineTo(260.0f, 120.0f);
    slantedSides.closeSubPath();

    const curveraster::Stroke stroke { 3.0f, juce::Colour(0xc0ff9f0au) };
    const juce::ColourGradient gradient(juce::Colour(0x9e3aa0ffu), 0.0f, 30.0f, juce::Colour(0x0a3aa0ffu), 0.0f, 120.0f,
                                        false);
    for (const auto& s : settings)
    {
        for (const auto* path : { &backwards, &curved })
        {
            const auto d = drawBoth(
                s, [&](auto& r, const auto& t) { r.stroke(t, *path, &stroke, 1, curveraster::Ends::round); },
                [&](juce::Graphics& g) {
                    g.setColour(stroke.colour);
                    g.strokePath(*path, roundStroke(stroke.width));
                },
                {});
            EXPECT_EQ(d.largestElsewhere, 0);
        }
        // A fill with slanted sides, and a flat shape's gradient, which has no length.
        const auto bell = closedPath(curves().front(), 80.0f);
        const juce::ColourGradient flat(juce::Colour(0x9e3aa0ffu), 0.0f, 80.0f, juce::Colour(0x0a3aa0ffu), 0.0f,
                                        80.0f, false);
        struct Fill
        {
            const juce::Path* path;
            const juce::ColourGradient* gradient;
        };
        for (const Fill fill : { Fill { &slantedSides, &gradient }, Fill { &bell, &flat } })
        {
            const auto d = drawBoth(
                s, [&](auto& r, const auto& t) { r.fillToBase(t, *fill.path, *fill.gradient); },
                [&](juce::Graphics& g) {
                    g.setGradientFill(*fill.gradient);
                    g.fillPath(*fill.path);
                },
                {});
            EXPECT_EQ(d.largestElsewhere, 0);
        }
    }
}

// A curve through a point that is not finite is not the rasteriser's to
// draw: the framework gets it, and draws what it draws with it.
TEST(CurveRaster, NonFinitePointsAreLeftToTheFramework)
{
    juce::Path path;
    path.startNewSubPath(0.0f, 50.0f);
    path.lineTo(100.0f, std::numeric_limits<float>::quiet_NaN());
    path.lineTo(200.0f, 60.0f);
    const curveraster::Stroke stroke { 2.0f, juce::Colours::white };
    const auto d = drawBoth(
        settings[0], [&](auto& r, const auto& t) { r.stroke(t, path, &stroke, 1, curveraster::Ends::round); },
        [&](juce::Graphics& g) {
            g.setColour(stroke.colour);
            g.strokePath(path, roundStroke(stroke.width));
        },
        {});
    EXPECT_EQ(d.largestElsewhere, 0);
}

// Pasting a layer blends exactly as drawing it with the framework does.
TEST(CurveRaster, PastingALayerBlendsAsTheFrameworkDraws)
{
    juce::Image layer(juce::Image::ARGB, 90, 40, true);
    {
        juce::Graphics g(layer);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xc0ff375fu), 0.0f, 0.0f, juce::Colour(0x1064d2ffu),
                                               90.0f, 40.0f, false));
        g.fillEllipse(3.0f, 2.0f, 80.0f, 33.0f);
    }
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        const Setting s { 1.0f, { 5, 9 }, format };
        auto mine = blankFor(s);
        auto reference = blankFor(s);
        {
            juce::Graphics g(mine);
            g.fillAll(juce::Colour(0x8040a0c0u));
        }
        {
            juce::Graphics g(reference);
            g.fillAll(juce::Colour(0x8040a0c0u));
            g.drawImageAt(layer, 37 - 5, 21 - 9);
            g.drawImageAt(layer, -40 - 5, 130 - 9); // partly outside
        }
        curveraster::pasteImage({ mine, 1.0f, { 5, 9 }, mine.getBounds() }, layer, { 37, 21 });
        curveraster::pasteImage({ mine, 1.0f, { 5, 9 }, mine.getBounds() }, layer, { -40, 130 });
        const std::vector<bool> everywhere((size_t) (mine.getWidth() * mine.getHeight()), true);
        EXPECT_EQ(compare(mine, reference, everywhere).largestElsewhere, 0);
    }
}

// The frame image takes the framework's drawing, the rasteriser's and pasted
// layers as an opaque ARGB image does, and reaches an ARGB screen with the
// same pixels, at pixel scales 1 and 2.
TEST(CurveRaster, AFrameImageReachesTheScreenAsAnOpaqueImage)
{
    juce::Image layer(juce::Image::ARGB, 60, 30, true);
    {
        juce::Graphics g(layer);
        g.setColour(juce::Colour(0x9030d158u));
        g.fillEllipse(2.0f, 3.0f, 50.0f, 22.0f);
    }
    const auto bell = openPath(curves().front());
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE(scale);
        const int w = juce::roundToInt(width * scale);
        const int h = juce::roundToInt(height * scale);
        auto draw = [&](juce::Image image) {
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale(scale));
                g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1e2632u), 0.0f, 0.0f, juce::Colour(0xff0a0d12u),
                                                       0.0f, (float) height, false));
                g.fillAll();
                g.setColour(juce::Colour(0x66ff9f0au));
                g.strokePath(bell, roundStroke(3.0f), juce::AffineTransform::translation(0.0f, 20.0f));
            }
            curveraster::Rasteriser raster;
            const curveraster::Target target { image, scale, {}, image.getBounds() };
            const curveraster::Stroke glow[] = { { 6.4f, juce::Colour(0x1f3aa0ffu) }, { 1.6f, juce::Colour(0xc03aa0ffu) } };
            raster.stroke(target, bell, glow, 2, curveraster::Ends::round);
            raster.fillToBase(target, closedPath(curves().front(), 120.0f),
                              juce::ColourGradient(juce::Colour(0x9e64d2ffu), 0.0f, 30.0f, juce::Colour(0x0a64d2ffu),
                                                   0.0f, 120.0f, false));
            curveraster::pasteImage(target, layer, { 100, 70 });

            juce::Image screen(juce::Image::ARGB, w, h, true);
            juce::Graphics g(screen);
            g.addTransform(juce::AffineTransform::scale(scale));
            g.drawImageTransformed(image, juce::AffineTransform::scale(1.0f / scale));
            return screen;
        };
        const auto viaArgb = draw(juce::Image(juce::Image::ARGB, w, h, true));
        const std::vector<bool> everywhere((size_t) (w * h), true);
        for (const auto format : { nativeFrameFormat, FrameFormat::argb })
            EXPECT_EQ(compare(draw(makeFrameImage(w, h, format)), viaArgb, everywhere).largestElsewhere, 0);
    }
}
