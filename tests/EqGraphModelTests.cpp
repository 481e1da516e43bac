/*
 * Tests the graph's pixel mapping and its band model. EqGraphMapping converts frequency and gain
 * to pixels and back, and EqGridScale picks the level grid for each display range. The
 * GraphFixture graph is driven by helpers (useBand, setBand, setPlain) that write processor
 * parameters before each check. The checks cover node positions, heard settings, guessed bands,
 * adding and deleting bands through logged gestures, selection and focus notifications, and hit
 * testing.
 */
#include "EqGraphTestSupport.h"

#include "parameters/ChoiceLists.h"

#include <cmath>
#include <random>

using eqgraphtest::GestureLog;
using eqgraphtest::GraphFixture;

namespace
{
// Shapes are cast to int because useBand and rd::BandSettings::shape take plain ints.
constexpr int bell = (int) rd::Shape::bell;
constexpr int lowShelf = (int) rd::Shape::lowShelf;
constexpr int lowCut = (int) rd::Shape::lowCut;
constexpr int highShelf = (int) rd::Shape::highShelf;
constexpr int highCut = (int) rd::Shape::highCut;
constexpr int notch = (int) rd::Shape::notch;
} // namespace

//==============================================================================
TEST(EqGraphMapping, FrequencyAndGainRoundTripAtEverySizeAndRange)
{
    // A fixed seed makes the random frequencies and gains the same on every run.
    std::mt19937 rng(11);
    // Drawing the logarithm evenly spreads the samples evenly over decades between 10 Hz and 30
    // kHz, the two ends the mapping pins to x = 0 and x = w below.
    std::uniform_real_distribution<double> logHz(std::log(10.0), std::log(30000.0));
    for (const float w : { 300.0f, 1280.0f, 2400.0f })
        for (const float h : { 100.0f, 570.0f, 1200.0f })
            for (const float range : { 3.0f, 6.0f, 12.0f, 30.0f })
            {
                const EqGraphMapping map(w, h, range);
                for (int i = 0; i < 50; ++i)
                {
                    const double hz = std::exp(logHz(rng));
                    // The ratio is compared, not the difference, so the tolerance is relative over
                    // the whole 10 Hz to 30 kHz span.
                    EXPECT_NEAR(map.frequencyForX(map.xForFrequency(hz)) / hz, 1.0, 1e-5) << hz;
                    const double dB = std::uniform_real_distribution<double>(-range, range)(rng);
                    EXPECT_NEAR(map.gainForY(map.yForGain(dB)), dB, 1e-4) << dB;
                }
                EXPECT_FLOAT_EQ(map.xForFrequency(10.0), 0.0f);
                EXPECT_NEAR(map.xForFrequency(30000.0), w, 1e-3);
                // With a 14 px margin at each end, gain spans h - 28 px; at h = 570 and range 12
                // that is 542 px over 24 dB, about 22.6 px per dB, with 0 dB at 285.
                EXPECT_NEAR(map.yForGain(range), 14.0f, 1e-3);
                EXPECT_NEAR(map.yForGain(-range), h - 14.0f, 1e-3);
                EXPECT_FLOAT_EQ(map.yForGain(0.0), h / 2.0f);
                // The analyzer keeps its own scale whatever the range.
                EXPECT_NEAR(map.yForAnalyzerDb(6.0), 0.0f, 1e-3);
                // The analyzer maps +6 dB to the top and -96 dB to the bottom, 102 dB over the
                // full height.
                EXPECT_NEAR(map.yForAnalyzerDb(-96.0), h, 1e-3);
            }
}

// NaN, infinity, zero and negative ranges all fall back to 12, and the pixel scale must stay
// finite for each.
TEST(EqGraphMapping, RangesOtherThanTheFourOfferedAreShownAsTwelve)
{
    for (const float odd : { 0.0f, -3.0f, 7.0f, 100.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity() })
    {
        const EqGraphMapping map(1280.0f, 570.0f, odd);
        EXPECT_EQ(map.rangeDb, 12.0f) << odd;
        EXPECT_TRUE(std::isfinite(map.pixelsPerDb())) << odd;
    }
    for (const float offered : { 3.0f, 6.0f, 12.0f, 30.0f })
        EXPECT_EQ(EqGraphMapping(1280.0f, 570.0f, offered).rangeDb, offered);
}

TEST(EqGraphMapping, DegenerateSizesGiveFiniteValues)
{
    // At zero width every x maps to the lowest frequency, 10 Hz.
    const EqGraphMapping flat(0.0f, 20.0f, 12.0f);
    EXPECT_EQ(flat.frequencyForX(100.0f), 10.0);
    EXPECT_EQ(flat.gainForY(3.0f), 0.0); // 20 px high: no room for a scale
}

TEST(EqGraphMapping, GridStepsForEachRange)
{
    // For each case, count × step equals the range: 4 × 3 = 12 and 5 × 6 = 30; subdivisions split
    // each step.
    struct Case { float range; float step; int count; int subdivisions; };
    for (const auto& c : { Case { 3, 1, 3, 4 }, Case { 6, 2, 3, 4 }, Case { 12, 3, 4, 3 }, Case { 30, 6, 5, 3 } })
    {
        const auto grid = EqGridScale::forRange(c.range);
        EXPECT_EQ(grid.stepDb, c.step) << c.range;
        EXPECT_EQ(grid.count, c.count) << c.range;
        EXPECT_EQ(grid.subdivisions, c.subdivisions) << c.range;
    }
}

//==============================================================================
using EqGraphGrid = GraphFixture;

TEST_F(EqGraphGrid, LabelsAndLinesForEachRange)
{
    // minorHorizontal follows from the grid: at 12 dB each of the 8 steps gets 3 subdivisions, so
    // 2 minor lines per step, 16 in all; at 3 dB it is 6 steps × 3 = 18.
    struct Case { float range; const char* levels; size_t minorHorizontal; };
    const Case cases[] = {
        { 3, "-3 -2 -1 0 +1 +2 +3", 18 },
        { 6, "-6 -4 -2 0 +2 +4 +6", 18 },
        { 12, "-12 -9 -6 -3 0 +3 +6 +9 +12", 16 },
        { 30, "-30 -24 -18 -12 -6 0 +6 +12 +18 +24 +30", 20 },
    };
    for (const auto& c : cases)
    {
        graph.displayRangeDb = c.range;
        graph.prepareScene();
        const auto& scene = graph.preparedScene();

        juce::StringArray levels, frequencies;
        for (const auto& label : scene.levelLabels)
            levels.add(label.text);
        for (const auto& label : scene.frequencyLabels)
            frequencies.add(label.text);
        EXPECT_EQ(levels.joinIntoString(" "), c.levels);
        EXPECT_EQ(frequencies.joinIntoString(" "), "20 50 100 200 500 1k 2k 5k 10k 20k");

        // 20 minor frequency lines (1..9 per decade up to 30 kHz, less the labelled ones).
        EXPECT_EQ(scene.minorLines.size(), 20 + c.minorHorizontal) << c.range;
        const auto grid = EqGridScale::forRange(c.range);
        // The 10 labelled frequencies plus count level lines on each side of 0 dB: 10 + 2 × 4 = 18
        // at 12 dB. The 0 dB line is kept apart as zeroLine.
        EXPECT_EQ(scene.majorLines.size(), (size_t) (10 + 2 * grid.count)) << c.range;

        // The top label sits on +range, 14 px below the edge.
        EXPECT_FLOAT_EQ(scene.levelLabels.back().area.getCentreY(), 14.0f);
        // Level labels have their left edge 34 px in from the right edge.
        EXPECT_FLOAT_EQ(scene.levelLabels.back().area.getX(), width - 34.0f);
        // The zero line is rounded to a whole pixel row, 285 at h = 570.
        EXPECT_FLOAT_EQ(scene.zeroLine.getY(), std::round(height / 2.0f));
    }
}

// Only the drawing falls back to 12: displayRangeDb is set to 7, and the scene reports 12.
TEST_F(EqGraphGrid, AStoredRangeOutsideTheFourIsDrawnAsTwelve)
{
    graph.displayRangeDb = 7.0f;
    useBand(0, bell, 1000.0f, 30.0f);
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    graph.paintEntireComponent(g, false);

    EXPECT_EQ(graph.preparedScene().rangeDb, 12.0f);
    EXPECT_EQ(graph.preparedScene().levelLabels.back().text, "+12");
    // A 30 dB bell is pinned to the +12 edge, 14 px from the top.
    EXPECT_FLOAT_EQ(graph.nodePosition(0).y, 14.0f);
}

//==============================================================================
using EqGraphModel = GraphFixture;

TEST_F(EqGraphModel, NodesShowTheSetGainScaledAndPinnedToTheRange)
{
    // Notch and low-cut nodes sit on the 0 dB line whatever their gain, as the checks on bands 0
    // and 1 show.
    useBand(0, notch, 1000.0f, 12.0f);
    useBand(1, lowCut, 50.0f, -9.0f);
    useBand(2, bell, 2000.0f, 24.0f);
    useBand(3, highShelf, 8000.0f, 12.0f);
    // A gain scale of 50 halves the gain heard: band 2 gives 24 × 0.5 = 12 dB, exactly the edge,
    // and band 3 gives 12 × 0.5 = 6 dB.
    setPlain("gain_scale", 50.0f);

    const auto m = map();
    EXPECT_FLOAT_EQ(graph.nodePosition(0).y, height / 2.0f);
    EXPECT_NEAR(graph.nodePosition(0).x, m.xForFrequency(1000.0), 1e-3);
    EXPECT_FLOAT_EQ(graph.nodePosition(1).y, height / 2.0f);
    EXPECT_FLOAT_EQ(graph.nodePosition(2).y, 14.0f);                // 12 dB heard: the edge of the range
    EXPECT_NEAR(graph.nodePosition(3).y, m.yForGain(6.0), 1e-3);   // 12 dB set, 6 dB heard

    // Neither modulation nor dynamics move the node.
    processor.modAmountsDisplay[3 * 3 + 1].store(0.2f);
    setBand(3, "dyn", 1.0f);
    processor.bandDynamicGainDb[3].store(-5.0f);
    EXPECT_NEAR(graph.nodePosition(3).y, m.yForGain(6.0), 1e-3);
}

TEST_F(EqGraphModel, DisplaySettingsAreTheBandAsHeard)
{
    useBand(5, bell, 1000.0f, 6.0f, 2.0f);
    setBand(5, "dyn", 1.0f);
    setBand(5, "range", -8.0f);
    processor.bandDynamicGainDb[5].store(-3.0f);
    setPlain("gain_scale", 50.0f);

    // The heard gain is the set gain plus the dynamic gain, then scaled: (6 - 3) × 0.5 = 1.5 dB;
    // the range -8 is scaled to -4 too.
    auto s = graph.displaySettings(5);
    EXPECT_DOUBLE_EQ(s.freq, 1000.0);
    EXPECT_NEAR(s.gain, (6.0 - 3.0) * 0.5, 1e-6);
    EXPECT_NEAR(s.range, -4.0, 1e-6);

    // modAmountsDisplay holds three entries per band. A positive amount at band 5's first entry
    // raises the heard frequency.
    processor.modAmountsDisplay[3 * 5].store(0.1f);
    s = graph.displaySettings(5);
    EXPECT_GT(s.freq, 1000.0);
}

TEST_F(EqGraphModel, GuessedBandFollowsThePointer)
{
    const auto m = map();
    struct Case { double hz; float y; int shape; double q; bool gainFromPointer; };
    // Pointers near either end give cuts with Q 0.71; a pointer low in the graph gives a notch;
    // otherwise shelves at the ends and a bell in the middle. Only shelves and bells take their
    // gain from the pointer.
    const Case cases[] = {
        { 20.0, 100.0f, lowCut, 0.71, false },
        { 20000.0, 100.0f, highCut, 0.71, false },
        { 1000.0, 0.95f * height, notch, 1.0, false },
        { 60.0, 200.0f, lowShelf, 1.0, true },
        { 60.0, 0.95f * height, notch, 1.0, false },
        { 12000.0, 200.0f, highShelf, 1.0, true },
        { 1000.0, 200.0f, bell, 1.0, true },
    };
    for (const auto& c : cases)
    {
        const auto s = graph.guessBandAt({ m.xForFrequency(c.hz), c.y });
        EXPECT_EQ(s.shape, c.shape) << c.hz;
        EXPECT_NEAR(s.freq / c.hz, 1.0, 1e-4) << c.hz;
        EXPECT_DOUBLE_EQ(s.q, c.q) << c.hz;
        EXPECT_NEAR(s.gain, c.gainFromPointer ? m.gainForY(c.y) : 0.0, 1e-4) << c.hz;
        EXPECT_EQ(s.place, 0);
        EXPECT_EQ(s.slope, 1);
    }

    // The heard gain lands under the pointer, and no gain scale means no gain.
    setPlain("gain_scale", 50.0f);
    // With half scale, a pointer at 6 dB heard sets 12 dB, so the node lands under the pointer.
    EXPECT_NEAR(graph.guessBandAt({ m.xForFrequency(1000.0), m.yForGain(6.0) }).gain, 12.0, 1e-3);
    setPlain("gain_scale", 0.0f);
    EXPECT_EQ(graph.guessBandAt({ m.xForFrequency(1000.0), m.yForGain(6.0) }).gain, 0.0);
}

TEST_F(EqGraphModel, AddBandTakesTheLowestFreeSlotWithOneGesturePerParameter)
{
    // Slot 1 stays free but holds leftover values, to show what addBand overwrites and what it
    // keeps.
    useBand(0, bell, 100.0f);
    useBand(2, bell, 200.0f);
    setBand(1, "thresh", -40.0f);
    setBand(1, "range", 12.0f);
    setBand(1, "spec", 1.0f);
    setBand(1, "bypass", 1.0f);
    setBand(1, "dlon", 1.0f);

    GestureLog log(processor);
    rd::BandSettings s;
    s.shape = highShelf;
    s.freq = 50000.0; // clamped
    s.gain = -45.0;   // clamped
    s.q = 2.0;
    s.slope = 3;
    s.place = 4;
    EXPECT_EQ(graph.addBand(s), 1);

    // Parameter IDs number bands from 1, so slot 1 writes b2_*; "used" is written last.
    const std::vector<juce::String> expectedOrder { "b2_shape", "b2_slope", "b2_place", "b2_q", "b2_freq", "b2_gain",
                                                    "b2_dyn", "b2_sc", "b2_bypass", "b2_dlon", "b2_used" };
    EXPECT_EQ(log.touched(), expectedOrder);
    for (const auto& id : expectedOrder)
        EXPECT_EQ(log.of(id), "bve") << id;

    EXPECT_EQ(band(1, "used"), 1.0f);
    EXPECT_EQ(band(1, "shape"), (float) highShelf);
    EXPECT_EQ(band(1, "freq"), 30000.0f);
    EXPECT_EQ(band(1, "gain"), -30.0f);
    // Bypass and delay are reset to 0 although the slot held 1 for both.
    EXPECT_EQ(band(1, "bypass"), 0.0f);
    EXPECT_EQ(band(1, "dlon"), 0.0f);
    // The slot keeps what addBand does not write.
    EXPECT_EQ(band(1, "thresh"), -40.0f);
    EXPECT_EQ(band(1, "range"), 12.0f);
    EXPECT_EQ(band(1, "spec"), 1.0f);
    // Neither the selection nor the focus changes.
    EXPECT_TRUE(graph.selectedBands.empty());
    EXPECT_EQ(graph.focusedBand, -1);
}

TEST_F(EqGraphModel, AddBandWhenAllAreInUseWritesNothing)
{
    for (int b = 0; b < rd::numBands; ++b)
        useBand(b, bell, 100.0f + 100.0f * (float) b);
    GestureLog log(processor);
    // A full set of bands returns -1 without touching any parameter.
    EXPECT_EQ(graph.addBand(rd::BandSettings {}), -1);
    EXPECT_TRUE(log.empty());
}

TEST_F(EqGraphModel, DeleteBandUpdatesSoloSelectionAndFocus)
{
    for (int b : { 1, 4, 7 })
        useBand(b, bell, 200.0f * (float) (b + 1));
    // solo_band counts bands from 1, with 0 meaning no solo; deleting the soloed band sets it back
    // to 0.
    setPlain("solo_band", 5.0f); // band index 4
    // The second argument is the focused band; it must be one of the selection for the deletion
    // cases below.
    graph.setSelection({ 4, 7, 1 }, 4);
    graph.hoveredBand = 4;
    // Notifications from setup are dropped, so only those caused by deletion are counted.
    focusNotifications.clear();

    GestureLog log(processor);
    graph.deleteBand(4);

    EXPECT_EQ(band(4, "used"), 0.0f);
    EXPECT_EQ(log.of("b5_used"), "bve");
    EXPECT_EQ(log.of("solo_band"), "v"); // no gesture
    EXPECT_EQ(plain("solo_band"), 0.0f);
    EXPECT_EQ(graph.hoveredBand, -1);
    // The remaining selection keeps its order, and focus moves to its first entry, 7.
    EXPECT_EQ(graph.selectedBands, (std::vector<int> { 7, 1 }));
    EXPECT_EQ(graph.focusedBand, 7);
    EXPECT_EQ(focusNotifications, std::vector<int> { 7 });

    // Deleting a band that is not focused keeps the focus and tells nobody.
    graph.deleteBand(1);
    EXPECT_EQ(graph.selectedBands, std::vector<int> { 7 });
    EXPECT_EQ(focusNotifications, std::vector<int> { 7 });

    graph.deleteBand(7);
    EXPECT_TRUE(graph.selectedBands.empty());
    EXPECT_EQ(graph.focusedBand, -1);
    EXPECT_EQ(focusNotifications, (std::vector<int> { 7, -1 }));
}

TEST_F(EqGraphModel, DeletingSeveralBandsTellsOnlyWhereTheFocusEnds)
{
    for (int b : { 1, 4, 7, 9 })
        useBand(b, bell, 200.0f * (float) (b + 1));
    setPlain("solo_band", 8.0f); // band index 7
    graph.setSelection({ 4, 7, 1, 9 }, 4);
    focusNotifications.clear();

    // Focus was on 4, so it moves to 1, the first survivor in selection order; only that final
    // focus is notified.
    graph.deleteBands({ 4, 7 });
    EXPECT_EQ(band(4, "used"), 0.0f);
    EXPECT_EQ(band(7, "used"), 0.0f);
    EXPECT_EQ(band(1, "used"), 1.0f);
    EXPECT_EQ(plain("solo_band"), 0.0f);
    EXPECT_EQ(graph.selectedBands, (std::vector<int> { 1, 9 }));
    EXPECT_EQ(graph.focusedBand, 1);
    EXPECT_EQ(focusNotifications, std::vector<int> { 1 });

    graph.deleteBands({ 1, 9 });
    EXPECT_TRUE(graph.selectedBands.empty());
    EXPECT_EQ(focusNotifications, (std::vector<int> { 1, -1 }));
}

TEST_F(EqGraphModel, DeleteBandOfNoBandDoesNothing)
{
    useBand(0, bell, 100.0f);
    graph.setSelection({ 0 }, 0);
    GestureLog log(processor);
    // Neither -1 nor 24 names a used band here, so nothing is written and the selection stays.
    graph.deleteBand(-1);
    graph.deleteBand(24);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(graph.selectedBands, std::vector<int> { 0 });
}

TEST_F(EqGraphModel, SetSelectionTellsOnlyAChangeOfFocus)
{
    graph.setSelection({ 2, 3 }, 2);
    // Reordering the same bands with the same focus sends nothing; clearing to -1 sends -1.
    graph.setSelection({ 3, 2 }, 2);
    graph.setSelection({}, -1);
    EXPECT_EQ(focusNotifications, (std::vector<int> { 2, -1 }));
    EXPECT_TRUE(graph.selectedBands.empty());
}

TEST_F(EqGraphModel, HitTestingIsStrictlyUnderThirteenPixelsAndTheLowerBandWinsTies)
{
    // Notches sit on the 0 dB line (y = 285 exactly), so the offsets below are exact.
    useBand(3, notch, 1000.0f);
    useBand(1, notch, 1000.0f); // the same spot
    // The 6 dB bell sits well above the 0 dB line, clear of the two notches.
    useBand(8, bell, 1000.0f, 6.0f);
    const auto node = graph.nodePosition(3);
    // The offsets below assume the node is exactly at 285, so the test stops if it is not.
    ASSERT_EQ(node.y, 285.0f);

    EXPECT_EQ(graph.bandAt(node), 1);
    EXPECT_EQ(graph.bandAt(node + juce::Point<float>(0.0f, 12.9f)), 1);
    EXPECT_EQ(graph.bandAt(node + juce::Point<float>(0.0f, 13.0f)), -1);
    EXPECT_EQ(graph.bandAt(node + juce::Point<float>(0.0f, -13.0f)), -1);

    // The nearer node wins over the lower index.
    setBand(1, "freq", 1030.0f);
    EXPECT_EQ(graph.bandAt(node + juce::Point<float>(1.0f, 0.0f)), 3);
    EXPECT_EQ(graph.bandAt(graph.nodePosition(1)), 1);

    // Unused bands are never hit.
    setBand(3, "used", 0.0f);
    setBand(1, "used", 0.0f);
    // Bands 1 and 3 no longer count, so nothing lies within 13 px of the old spot.
    EXPECT_EQ(graph.bandAt(node), -1);
    EXPECT_EQ(graph.bandAt(graph.nodePosition(8)), 8);
}
