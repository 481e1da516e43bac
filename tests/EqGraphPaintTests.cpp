#include "EditorTestSupport.h"
#include "EqGraphTestSupport.h"
#include "ImageCompare.h"

#include "editor/GlassPainters.h"
#include "editor/eq/EqGraphLayer.h"
#include "editor/eq/EqGraphPolyline.h"
#include "parameters/ChoiceLists.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using eqgraphtest::GraphFixture;

namespace
{
constexpr int bell = (int) rd::Shape::bell;
constexpr int lowCut = (int) rd::Shape::lowCut;
constexpr int highShelf = (int) rd::Shape::highShelf;
constexpr int highCut = (int) rd::Shape::highCut;
constexpr int notch = (int) rd::Shape::notch;

using imagetest::largestChannelDifference;

// Paints the graph into the image through a context at this pixel scale,
// within the area (in the graph's coordinates).
void paintGraph(juce::Image& image, EqGraph& g, float scale, const juce::RectangleList<int>& area)
{
    juce::Graphics context(image);
    context.addTransform(juce::AffineTransform::scale(scale));
    context.reduceClipRegion(area);
    g.paintEntireComponent(context, false);
}

// The whole graph painted into a fresh transparent image at this pixel scale.
juce::Image paintedGraph(EqGraph& g, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt((float) g.getWidth() * scale),
                      juce::roundToInt((float) g.getHeight() * scale), true);
    paintGraph(image, g, scale, g.getLocalBounds());
    return image;
}
} // namespace

using EqGraphTexts = GraphFixture;

TEST_F(EqGraphTexts, ValueReadouts)
{
    struct Case
    {
        int shape;
        float hz, gain, q;
        int slope;
        bool dyn, spec, sc;
        float range, thresh, gainScale;
        const char* text;
    };
    const Case cases[] = {
        { bell, 1000, 6, 1, 1, false, false, false, -6, -24, 100, "1.00 kHz   +6.0 dB   Q 1.00" },
        { bell, 440, -3.26f, 0.7f, 1, false, false, false, -6, -24, 100, "440 Hz   -3.3 dB   Q 0.70" },
        { bell, 50, 0, 1, 1, false, false, false, -6, -24, 100, "50.0 Hz   0.0 dB   Q 1.00" },
        { highCut, 12000, 5, 0.71f, 0, false, false, false, -6, -24, 100, "12.0 kHz   6 dB/oct" },
        { lowCut, 80, 5, 0.71f, 3, false, false, false, -6, -24, 100, "80.0 Hz   24 dB/oct   Q 0.71" },
        { notch, 2500, 9, 8, 1, true, false, false, -6, -24, 100, "2.50 kHz   Q 8.00" },
        { bell, 1000, 6, 1, 1, true, false, false, -6, -24, 100,
          "1.00 kHz   +6.0 dB   Q 1.00   Range -6.0 dB @ -24.0 dB" },
        { highShelf, 8000, 4, 1, 1, true, true, true, 3, -30.5f, 50,
          "8.00 kHz   +2.0 dB   Q 1.00   Spectral +1.5 dB @ -30.5 dB (SC)" },
    };
    for (const auto& c : cases)
    {
        useBand(0, c.shape, c.hz, c.gain, c.q);
        setBand(0, "slope", (float) c.slope);
        setBand(0, "dyn", c.dyn ? 1.0f : 0.0f);
        setBand(0, "spec", c.spec ? 1.0f : 0.0f);
        setBand(0, "sc", c.sc ? 1.0f : 0.0f);
        setBand(0, "range", c.range);
        setBand(0, "thresh", c.thresh);
        setPlain("gain_scale", c.gainScale);
        EXPECT_EQ(graph.valueReadout(0), c.text);
    }
}

TEST_F(EqGraphTexts, BannerCaptionAndEchoPeriods)
{
    EXPECT_EQ(EqGraph::soloBannerText(3), juce::String::fromUTF8("SOLO  \xc2\xb7  BAND 3"));

    rd::BandSettings s;
    s.shape = notch;
    s.freq = 2500.0;
    EXPECT_EQ(EqGraph::previewCaptionFor(s), "Notch  2.50 kHz");
    s.shape = 42;
    EXPECT_EQ(EqGraph::previewCaptionFor(s), "  2.50 kHz");

    EXPECT_DOUBLE_EQ(EqGraph::echoRingPeriodMs(3, 250.0, 120.0), 150.0);  // a sixteenth at 120 bpm: 125 ms
    EXPECT_DOUBLE_EQ(EqGraph::echoRingPeriodMs(9, 250.0, 120.0), 500.0);  // a quarter
    EXPECT_DOUBLE_EQ(EqGraph::echoRingPeriodMs(13, 250.0, 60.0), 2500.0); // a bar at 60 bpm: 4 s
    EXPECT_DOUBLE_EQ(EqGraph::echoRingPeriodMs(9, 250.0, 5.0), 2500.0);   // tempo below 20 counts as 20
    EXPECT_DOUBLE_EQ(EqGraph::echoRingPeriodMs(0, 4000.0, 120.0), 2500.0);
    EXPECT_DOUBLE_EQ(EqGraph::echoRingPeriodMs(0, 700.0, 120.0), 700.0);
}

//==============================================================================
using EqGraphScenePreparation = GraphFixture;

TEST_F(EqGraphScenePreparation, WithNoBandThereAreNoCurves)
{
    graph.prepareScene();
    EXPECT_EQ(graph.preparedScene().numBandCurves, 0);
    EXPECT_EQ(graph.preparedScene().numNodes, 0);
    EXPECT_TRUE(graph.preparedScene().compositeLive.isEmpty());
    EXPECT_FALSE(graph.preparedScene().minorLines.empty());
}

TEST_F(EqGraphScenePreparation, CurvesEndBelowNyquist)
{
    useBand(0, bell, 1000.0f, 6.0f);
    graph.prepareScene();
    const float nyquistX = map().xForFrequency(22050.0);
    const auto bounds = graph.preparedScene().compositeLive.getBounds();
    EXPECT_LT(bounds.getRight(), nyquistX);
    EXPECT_GT(bounds.getRight(), nyquistX - 2.1f);
    EXPECT_EQ(bounds.getX(), 0.0f);
}

TEST_F(EqGraphScenePreparation, ABypassedBandLeavesTheCompositeFlat)
{
    useBand(0, bell, 1000.0f, 9.0f);
    setBand(0, "bypass", 1.0f);
    graph.prepareScene();
    const auto& scene = graph.preparedScene();
    ASSERT_EQ(scene.numBandCurves, 1);
    EXPECT_TRUE(scene.bandCurves[0].bypassed);
    EXPECT_LT(scene.bandCurves[0].fill.getBounds().getY(), height / 2.0f - 100.0f);
    EXPECT_EQ(scene.compositeLive.getBounds().getHeight(), 0.0f);
    EXPECT_EQ(scene.compositeLive.getBounds().getY(), height / 2.0f);
}

TEST_F(EqGraphScenePreparation, TheRestingCurveShowsForDynamicsAndAnyModulation)
{
    useBand(0, bell, 1000.0f, 3.0f);
    graph.prepareScene();
    EXPECT_FALSE(graph.preparedScene().anyBase);

    processor.modAmountsDisplay[2].store(0.1f); // Q only
    graph.prepareScene();
    EXPECT_TRUE(graph.preparedScene().anyBase);

    processor.modAmountsDisplay[2].store(0.0f);
    setBand(0, "dyn", 1.0f);
    graph.prepareScene();
    EXPECT_TRUE(graph.preparedScene().anyBase);

    setBand(0, "bypass", 1.0f); // a bypassed band does not count
    graph.prepareScene();
    EXPECT_FALSE(graph.preparedScene().anyBase);
}

TEST_F(EqGraphScenePreparation, DynamicStemsAndEchoRings)
{
    useBand(0, bell, 1000.0f, 3.0f);
    setBand(0, "dyn", 1.0f);
    setBand(0, "range", 0.0f);
    useBand(1, bell, 3000.0f, -3.0f);
    setBand(1, "dlon", 1.0f);
    useBand(2, bell, 8000.0f);
    setBand(2, "dlon", 1.0f);
    setBand(2, "bypass", 1.0f);
    graph.prepareScene();

    const auto& nodes = graph.preparedScene().nodes;
    ASSERT_EQ(graph.preparedScene().numNodes, 3);
    EXPECT_TRUE(nodes[0].dynamic);
    EXPECT_FLOAT_EQ(nodes[0].yEnd, nodes[0].centre.y); // range 0: the stem has no length
    EXPECT_FALSE(nodes[1].dynamic);
    EXPECT_TRUE(nodes[1].echo);
    EXPECT_FALSE(nodes[2].echo); // bypassed bands show no echo
    EXPECT_EQ(nodes[2].colour, glass::palette(2).withSaturation(0.0f).withBrightness(0.55f));
}

TEST_F(EqGraphScenePreparation, TheReadoutStaysInsideTheGraph)
{
    useBand(0, bell, 29000.0f, 12.0f);
    hover(graph.nodePosition(0));
    const auto& scene = graph.preparedScene();
    ASSERT_EQ(scene.readoutBand, 0);
    EXPECT_EQ(scene.readoutBox.getY(), 4.0f);
    EXPECT_LE(scene.readoutBox.getRight(), width - 4.0f + 1e-3f);
    EXPECT_EQ(scene.readoutBox.getHeight(), 24.0f);

    useBand(1, bell, 100.0f, 0.0f);
    hover(graph.nodePosition(1));
    EXPECT_EQ(scene.readoutBand, 1);
    EXPECT_FLOAT_EQ(scene.readoutBox.getX(), graph.nodePosition(1).x + 16.0f);
    EXPECT_FLOAT_EQ(scene.readoutBox.getY(), graph.nodePosition(1).y - 38.0f);

    // Unused bands show nothing.
    setBand(1, "used", 0.0f);
    graph.prepareScene();
    EXPECT_EQ(scene.readoutBand, -1);
}

TEST_F(EqGraphScenePreparation, ADraggedBandIsRedrawnWhileTheOthersKeepTheirCurves)
{
    useBand(0, bell, 100.0f, 3.0f);
    useBand(1, bell, 1000.0f, 3.0f);
    graph.prepareScene();
    const auto before0 = graph.preparedScene().bandCurves[0].version;
    const auto before1 = graph.preparedScene().bandCurves[1].version;
    const auto node = graph.nodePosition(1);
    drag(node, node + juce::Point<float>(15.0f, 0.0f));
    EXPECT_EQ(graph.preparedScene().bandCurves[0].version, before0);
    EXPECT_NE(graph.preparedScene().bandCurves[1].version, before1);
}

TEST_F(EqGraphScenePreparation, WithoutAUsableRateThePreviewEndsWhereTheCurvesDo)
{
    processor.currentSampleRate.store(0.0);
    useBand(0, bell, 1000.0f, 6.0f);
    graph.prepareScene();
    hover({ map().xForFrequency(5000.0), 100.0f });

    const auto& scene = graph.preparedScene();
    ASSERT_FALSE(scene.previewDashes.isEmpty());
    ASSERT_FALSE(scene.compositeLive.isEmpty());
    EXPECT_NEAR(scene.previewDashes.getBounds().getRight(), scene.compositeLive.getBounds().getRight(), 5.0f);
}

TEST_F(EqGraphScenePreparation, AfterEachKindOfChangeTheCurvesAreThoseOfAFreshGraph)
{
    for (int b = 0; b < 6; ++b)
        useBand(b, b, 40.0f * std::pow(300.0f, (float) b / 5.0f), (float) b - 2.5f, 1.5f);
    setBand(2, "dyn", 1.0f);
    graph.prepareScene();

    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        { "gain", [&] { setBand(1, "gain", 4.0f); } },
        { "frequency", [&] { setBand(0, "freq", 300.0f); } },
        { "Q", [&] { setBand(4, "q", 6.0f); } },
        { "shape", [&] { setBand(3, "shape", (float) highCut); } },
        { "slope", [&] { setBand(3, "slope", 5.0f); } },
        { "dynamic gain", [&] { processor.bandDynamicGainDb[2].store(-4.0f); } },
        { "resting curve gone", [&] { setBand(2, "dyn", 0.0f); } },
        { "gain without a resting curve", [&] { setBand(1, "gain", -5.0f); } },
        { "resting curve back", [&] { setBand(2, "dyn", 1.0f); } },
        { "gain scale", [&] { setPlain("gain_scale", 60.0f); } },
        { "bypass", [&] { setBand(4, "bypass", 1.0f); } },
        { "band off", [&] { setBand(1, "used", 0.0f); } },
        { "sample rate", [&] { processor.currentSampleRate.store(96000.0); } },
        { "width", [&] { graph.setSize(900, height); } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        change.apply();
        graph.prepareScene();

        EqGraph fresh(processor);
        fresh.stopTimer();
        fresh.setSize(graph.getWidth(), graph.getHeight());
        const auto& a = graph.preparedScene();
        const auto& b = fresh.preparedScene();
        ASSERT_EQ(a.numBandCurves, b.numBandCurves);
        for (size_t i = 0; i < (size_t) a.numBandCurves; ++i)
        {
            EXPECT_EQ(a.bandCurves[i].band, b.bandCurves[i].band);
            EXPECT_EQ(a.bandCurves[i].bypassed, b.bandCurves[i].bypassed);
            EXPECT_TRUE(a.bandCurves[i].fill == b.bandCurves[i].fill) << "band curve " << i;
            EXPECT_TRUE(a.bandCurves[i].outline == b.bandCurves[i].outline) << "band curve " << i;
        }
        EXPECT_EQ(a.anyBase, b.anyBase);
        EXPECT_TRUE(a.compositeLive == b.compositeLive);
        EXPECT_TRUE(a.compositeBase == b.compositeBase);
    }
}

//==============================================================================
using EqGraphPainting = GraphFixture;

TEST_F(EqGraphPainting, PaintingFromLayersLooksLikePaintingDirectly)
{
    for (int b = 0; b < 12; ++b)
    {
        useBand(b, b % 8, 30.0f * std::pow(500.0f, (float) b / 11.0f), (float) (b % 5) * 3.0f - 6.0f, 1.5f);
        setBand(b, "dyn", b % 3 == 0 ? 1.0f : 0.0f);
    }
    setPlain("analyzer", 1.0f);
    graph.setSelection({ 2, 4 }, 2);
    graph.prepareScene();

    juce::Image direct(juce::Image::ARGB, width, height, true);
    juce::Image layered(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(direct); // every piece is new: drawn directly
        graph.paintEntireComponent(g, false);
    }
    for (int i = 0; i < 2; ++i) // drawn into the layers, then copied from them
    {
        juce::Graphics g(layered);
        graph.paintEntireComponent(g, false);
    }
    EXPECT_LE(largestChannelDifference(direct, layered), 6);

    // A change shows at once: the changed band is drawn afresh, not copied.
    setBand(0, "gain", 9.0f);
    graph.prepareScene();
    juce::Image changed(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(changed);
        graph.paintEntireComponent(g, false);
    }
    EXPECT_GT(largestChannelDifference(changed, layered), 40);
}

// Where the four-byte RGB frame cannot be trusted (macOS) the graph composes
// its frame in an ordinary ARGB image; both take the same pixel steps and must
// reach the screen alike, at rest (from the layers) and while bands move
// (drawn directly), at pixel scales 1 and 2.
TEST_F(EqGraphPainting, TheArgbFrameLooksLikeTheNativeOne)
{
    for (int b = 0; b < 12; ++b)
    {
        useBand(b, b % 8, 30.0f * std::pow(500.0f, (float) b / 11.0f), (float) (b % 5) * 3.0f - 6.0f, 1.5f);
        setBand(b, "dyn", b % 3 == 0 ? 1.0f : 0.0f);
    }
    setPlain("analyzer", 1.0f);
    EqGraph argbGraph { processor };
    argbGraph.stopTimer();
    argbGraph.setBounds(graph.getBounds());
    argbGraph.setVisible(true);
    argbGraph.setFrameFormat(FrameFormat::argb);
    for (auto* g : { &graph, &argbGraph })
    {
        g->setSelection({ 2, 4 }, 2);
        g->prepareScene();
    }

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE(scale);
        for (const char* paints : { "drawn directly", "copied from the layers" })
        {
            const auto native = paintedGraph(graph, scale);
            const auto argb = paintedGraph(argbGraph, scale);
            EXPECT_TRUE(argb.getPixelAt(10, 10).isOpaque()) << paints;
            EXPECT_TRUE(imagetest::identical(native, argb)) << paints << ": " << largestChannelDifference(native, argb, true);
        }
    }
}

// At a fractional pixel scale the graph's last device row or column can lie
// only partly inside it. The graph is opaque, so the window does not paint
// what is behind it: the graph must paint every device pixel its bounds
// touch, or what was on the screen before shows through there. Painted over
// two colours it never draws, a pixel that differs let the underlay through.
TEST_F(EqGraphPainting, EveryDevicePixelItTouchesIsPaintedAtFractionalScales)
{
    useBand(0, bell, 1000.0f, 6.0f);
    setPlain("analyzer", 1.0f);

    struct Case
    {
        float scale;
        int width, height;
    };
    // 570 px tall at 125 % is 712.5 device rows; 1279 x 573 is fractional
    // both ways at both scales.
    const Case cases[] = { { 1.25f, width, height }, { 1.25f, 1279, 573 }, { 1.5f, 1279, 573 } };
    for (const auto& c : cases)
    {
        graph.setSize(c.width, c.height);
        graph.prepareScene();
        const int w = (int) std::ceil((float) c.width * c.scale), h = (int) std::ceil((float) c.height * c.scale);
        auto paintedOver = [&](juce::Colour underlay) {
            juce::Image image(juce::Image::ARGB, w, h, false);
            image.clear(image.getBounds(), underlay);
            paintGraph(image, graph, c.scale, graph.getLocalBounds());
            return image;
        };
        for (const auto format : { FrameFormat::fourByteRgb, FrameFormat::argb })
        {
            SCOPED_TRACE(::testing::Message() << "x" << c.scale << ", " << c.width << " x " << c.height << ", "
                                              << (format == FrameFormat::argb ? "ARGB" : "RGB") << " frame");
            graph.setFrameFormat(format);
            // Once first, so that both paints compared take the pieces from their layers.
            paintedOver(juce::Colour(0xffff00ffu));
            const auto overMagenta = paintedOver(juce::Colour(0xffff00ffu));
            const auto overGreen = paintedOver(juce::Colour(0xff00ff00u));
            int showingThrough = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (overMagenta.getPixelAt(x, y) != overGreen.getPixelAt(x, y))
                        ++showingThrough;
            EXPECT_EQ(showingThrough, 0);
        }
    }
}

// The vignette's darkening is kept in an image across range changes: drawn
// from there onto the grid it must give exactly the pixels of filling its
// gradient directly, at any pixel scale.
TEST(EqGraphVignette, TheKeptShadeBlendsExactlyAsFillingItDirectly)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE(scale);
        const auto area = juce::Rectangle<float>(0.0f, 0.0f, 320.0f, 143.0f);
        const int w = juce::roundToInt(area.getWidth() * scale);
        const int h = juce::roundToInt(area.getHeight() * scale);
        auto underlay = [&](juce::Image& image) {
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale(scale));
            g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1e2632u), 160.0f, 0.0f, juce::Colour(0xff0a0d12u),
                                                   160.0f, 143.0f, false));
            g.fillRect(area);
            g.setColour(juce::Colour(0x40ffffffu));
            for (int x = 3; x < 320; x += 37)
                g.fillRect(juce::Rectangle<float>((float) x, 0.0f, 1.0f, 143.0f));
        };

        juce::Image direct(juce::Image::RGB, w, h, false);
        underlay(direct);
        {
            juce::Graphics g(direct);
            g.addTransform(juce::AffineTransform::scale(scale));
            glass::drawVignette(g, area);
        }

        juce::Image kept(juce::Image::RGB, w, h, false);
        underlay(kept);
        juce::Image shade(juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g(shade);
            g.addTransform(juce::AffineTransform::scale(scale));
            glass::drawVignetteShade(g, area);
        }
        {
            juce::Graphics g(kept);
            g.drawImageAt(shade, 0, 0);
        }
        {
            juce::Graphics g(kept);
            g.addTransform(juce::AffineTransform::scale(scale));
            glass::drawVignetteSheen(g, area);
        }
        EXPECT_EQ(largestChannelDifference(direct, kept), 0);
    }
}

// After range changes and a resize, the graph's background is the one a
// fresh graph of that size and range draws.
TEST_F(EqGraphPainting, TheBackgroundFollowsRangeAndSizeLikeAFreshGraph)
{
    paintedGraph(graph);
    for (const auto& [range, w] : { std::pair { 30.0f, width }, std::pair { 6.0f, width }, std::pair { 6.0f, 900 } })
    {
        SCOPED_TRACE(::testing::Message() << range << " dB, " << w << " px");
        graph.setSize(w, height);
        graph.setDisplayRange(range);
        const auto shown = paintedGraph(graph);

        EqGraph fresh(processor);
        fresh.stopTimer();
        fresh.setSize(w, height);
        fresh.setDisplayRange(range);
        EXPECT_EQ(largestChannelDifference(shown, paintedGraph(fresh)), 0);
    }
}

// A range change draws again only where a range draws (level lines and
// labels, the old range's and the new one's): at every pixel scale, after
// any sequence of ranges, the graph must show what a fresh graph draws whole.
TEST_F(EqGraphPainting, ARangeChangeRedrawsTheBackgroundAsAFreshGraphDrawsIt)
{
    // The analyzer's fill reaches over most of the graph, so its part of
    // the background follows the range changes too.
    setPlain("analyzer", 1.0f);
    auto loudSpectrum = [](EqGraph& g) {
        std::fill(g.outputCurve.curveDb.begin(), g.outputCurve.curveDb.end(), -70.0f);
    };
    // What a new graph of this width and range shows at once.
    auto paintFresh = [&](int graphWidth, float range, float scale) {
        EqGraph fresh(processor);
        fresh.stopTimer();
        loudSpectrum(fresh);
        fresh.setSize(graphWidth, height);
        fresh.setDisplayRange(range);
        return paintedGraph(fresh, scale);
    };
    useBand(0, bell, 1000.0f, 2.5f);
    loudSpectrum(graph);
    graph.prepareScene();

    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        graph.setDisplayRange(12.0f);
        paintedGraph(graph, scale);
        for (const float range : { 3.0f, 30.0f, 6.0f, 12.0f, 30.0f, 3.0f, 6.0f })
        {
            SCOPED_TRACE(::testing::Message() << "x" << scale << ", " << range << " dB");
            graph.setDisplayRange(range);
            const auto shown = paintedGraph(graph, scale);
            EXPECT_EQ(largestChannelDifference(shown, paintFresh(width, range, scale)), 0);
        }
    }

    // At half scale 1279 px wide takes as many pixels as 1280: still a new size.
    paintedGraph(graph, 0.5f);
    graph.setSize(width - 1, height);
    const auto shown = paintedGraph(graph, 0.5f);
    EXPECT_EQ(largestChannelDifference(shown, paintFresh(width - 1, graph.displayRangeDb, 0.5f)), 0);
}

TEST_F(EqGraphPainting, SoloAndBypassChangeWhatIsDrawn)
{
    useBand(0, bell, 1000.0f, 9.0f);
    graph.prepareScene();
    auto render = [this] {
        juce::Image image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(image);
        graph.paintEntireComponent(g, false);
        return image;
    };
    const auto plainImage = render();
    const auto peak = graph.nodePosition(0).toInt() + juce::Point<int>(5, 80); // inside the fill, clear of the orb
    const auto lit = plainImage.getPixelAt(peak.x, peak.y);

    setBand(0, "bypass", 1.0f);
    graph.prepareScene();
    const auto grey = render().getPixelAt(peak.x, peak.y);
    EXPECT_LT(std::abs(grey.getRed() - grey.getBlue()), std::abs(lit.getRed() - lit.getBlue()));

    setBand(0, "bypass", 0.0f);
    setPlain("solo_band", 1.0f);
    graph.prepareScene();
    const auto soloImage = render();
    // The banner sits at the top centre.
    EXPECT_GT(largestChannelDifference(soloImage.getClippedImage({ width / 2 - 99, 7, 198, 34 }),
                                       plainImage.getClippedImage({ width / 2 - 99, 7, 198, 34 })),
              40);
}

//==============================================================================
TEST(EqGraphPolylineTest, KeepsTheCurveWithinTolerance)
{
    std::vector<float> xs, ys;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> jitter(-3.0f, 3.0f);
    for (int i = 0; i < 640; ++i)
    {
        xs.push_back(2.0f * (float) i);
        ys.push_back(i < 200 ? 100.0f : i < 400 ? 100.0f + 40.0f * std::sin((float) i * 0.05f) : 100.0f + jitter(rng));
    }

    EqGraphPolyline polyline(0.2f);
    juce::Path path;
    polyline.append(path, xs.data(), ys.data(), 0, 639, true);
    const int kept = polyline.keptCount(0, 639);
    EXPECT_LT(kept, 640);
    EXPECT_GT(kept, 150); // the noisy stretch keeps most of its points

    // Every dropped point lies within 0.2 px of the path.
    for (size_t i = 0; i < xs.size(); ++i)
    {
        juce::Point<float> nearest;
        path.getNearestPoint({ xs[i], ys[i] }, nearest);
        EXPECT_LE(nearest.getDistanceFrom({ xs[i], ys[i] }), 0.2f + 1e-3f) << i;
    }

    // A straight stretch collapses to its ends.
    juce::Path flat;
    polyline.append(flat, xs.data(), ys.data(), 0, 199, true);
    EXPECT_EQ(polyline.keptCount(0, 199), 2);
}

TEST(EqGraphLayerTest, DrawsDirectlyOnChangeThenCopiesWhatStaysTheSame)
{
    EqGraphLayer layer;
    int paints = 0;
    auto piece = [&paints](juce::Graphics& g) {
        ++paints;
        g.setColour(juce::Colour(0x80ff8000u));
        g.fillEllipse(10.5f, 20.25f, 30.0f, 12.0f); // left end of the area
        g.fillRect(250.0f, 60.0f, 5.0f, 5.0f);       // right end, beyond a whole cell
    };
    const juce::Rectangle<float> area(3.3f, 10.0f, 254.0f, 60.0f);

    auto render = [&](const EqGraphLayer::Key& key) {
        juce::Image image(juce::Image::ARGB, 300, 100, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff203040u));
        layer.draw(g, area, key, piece);
        return image;
    };

    const auto direct = render(EqGraphLayer::makeKey(1));
    EXPECT_EQ(paints, 1);
    const auto intoLayer = render(EqGraphLayer::makeKey(1));
    const auto copied = render(EqGraphLayer::makeKey(1));
    EXPECT_EQ(paints, 2); // once directly, once into the layer, then copied
    EXPECT_LE(largestChannelDifference(direct, intoLayer), 2);
    EXPECT_LE(largestChannelDifference(direct, copied), 2);
    EXPECT_LT(layer.keptPixels(), 255 * 61 / 2); // only the strips with something in them

    render(EqGraphLayer::makeKey(2)); // a new key: drawn directly again
    EXPECT_EQ(paints, 3);
    EXPECT_EQ(layer.keptPixels(), 0);
}

TEST_F(EqGraphScenePreparation, TheTimerFeedsTheAnalyzerOnItsOwnScale)
{
    harness::prepare(processor, 48000.0, 512);
    setPlain("analyzer", 1.0f);
    // A full-scale sine on a bin centre of the 4096-point analysis.
    const double hz = 85.0 * 48000.0 / 4096.0;
    juce::AudioBuffer<float> sine(2, 8192);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample(ch, i, (float) std::sin(juce::MathConstants<double>::twoPi * hz * i / 48000.0));
    harness::processInBlocks(processor, sine, 512);
    graph.timerCallback();

    const auto& scene = graph.preparedScene();
    ASSERT_TRUE(scene.analyzerOn);
    EXPECT_DOUBLE_EQ(graph.inputCurve.sampleRate, 48000.0);
    // 0 dB sits 6/102 of the height below the top, whatever the display range.
    for (const float range : { 3.0f, 30.0f })
    {
        graph.displayRangeDb = range;
        graph.prepareScene();
        EXPECT_NEAR(scene.inputSpectrum.getBounds().getY(), height * 6.0f / 102.0f, 1.5f) << range;
        EXPECT_FALSE(scene.outputSpectrum.isEmpty());
    }

    // Without new audio the curves fall on every tick.
    const float before = scene.inputSpectrum.getBounds().getY();
    for (int i = 0; i < 10; ++i)
        graph.timerCallback();
    EXPECT_GT(scene.inputSpectrum.getBounds().getY(), before + 2.0f);
}

TEST_F(EqGraphScenePreparation, AHiddenGraphKeepsFeedingItsCurvesAndCatchesUpWhenShown)
{
    graph.setVisible(false);
    useBand(0, bell, 1000.0f, 6.0f);
    graph.inputCurve.curveDb.assign(graph.inputCurve.curveDb.size(), -60.0f);
    graph.timerCallback();
    EXPECT_EQ(graph.inputCurve.curveDb[100], -61.5f); // drained: no new audio, so it fell
    EXPECT_EQ(graph.preparedScene().numBandCurves, 0);

    graph.setVisible(true);
    EXPECT_EQ(graph.preparedScene().numBandCurves, 1);
}

// After ticks that move every animated piece to the graph's edges (curves,
// echo rings, a dynamic stem, the analyzer and the spectral reduction), with
// steady ticks between them so that pieces are copied from their layers, and
// with only what the ticks asked to repaint painted, the graph must look as a
// fresh graph does once its pieces come from layers too (so that only stale
// pieces differ), at pixel scales 1 and 2.
TEST_F(EqGraphPainting, TickRepaintsLookAsAFreshGraphDrawsIt)
{
    double nowMs = 1000.0;
    graph.ringClockMs = [&nowMs] { return nowMs; };
    useBand(0, (int) rd::Shape::lowShelf, 30.0f);
    useBand(1, highShelf, 15000.0f);
    useBand(2, bell, 1000.0f, 3.0f);
    setBand(2, "dyn", 1.0f);
    setBand(2, "range", -12.0f);
    for (int b = 0; b < 3; ++b)
        setBand(b, "dlon", 1.0f);
    setPlain("analyzer", 1.0f);
    processor.spectralActive.store(true);

    // Everything at one extreme or the other.
    auto moveEverything = [&](bool up) {
        setBand(0, "gain", up ? 12.0f : -12.0f);
        setBand(1, "gain", up ? -12.0f : 12.0f);
        processor.bandDynamicGainDb[2].store(up ? 0.0f : -12.0f);
        for (auto& reduction : processor.spectralDynamics.reductionDb)
            reduction.store(up ? 0.0f : -30.0f);
        graph.inputCurve.curveDb.assign(graph.inputCurve.curveDb.size(), up ? 20.0f : -90.0f);
        graph.outputCurve.curveDb.assign(graph.outputCurve.curveDb.size(), up ? -90.0f : 20.0f);
    };

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE(scale);
        const int w = juce::roundToInt((float) width * scale), h = juce::roundToInt((float) height * scale);
        juce::Image shown(juce::Image::ARGB, w, h, true);
        paintGraph(shown, graph, scale, graph.getLocalBounds());
        editortest::RepaintRecorder repaints(graph);
        for (int tick = 0; tick < 24; ++tick)
        {
            nowMs += 37.0; // the rings move on every tick
            if (tick % 3 != 2)
                moveEverything(tick % 2 == 0);
            graph.timerCallback();
            paintGraph(shown, graph, scale, repaints.take());
        }

        EqGraph fresh(processor);
        fresh.stopTimer();
        fresh.ringClockMs = graph.ringClockMs;
        fresh.setSize(width, height);
        fresh.inputCurve.curveDb = graph.inputCurve.curveDb;
        fresh.outputCurve.curveDb = graph.outputCurve.curveDb;
        fresh.prepareScene();
        juce::Image afresh(juce::Image::ARGB, w, h, true);
        for (int i = 0; i < 2; ++i) // drawn directly, then from the layers
            paintGraph(afresh, fresh, scale, fresh.getLocalBounds());
        EXPECT_LE(largestChannelDifference(shown, afresh), 3) << "no more than rounding";
    }
}
