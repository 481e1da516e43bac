/*
 * Tests the compressor page's helpers: time and handle text, the scope's window and axis ticks,
 * the static transfer curve with its drag handles, the plot square's layout, the shape icon
 * envelopes, and hit capture and measurement over the meter history ring. Most tests call the
 * compview functions with plain values. The trigger and column tests write a history through
 * History::push and then scan it, so their results depend on the order of pushes. They also depend
 * on the TriggerState carrying scanPosition and the held hit from one scan to the next.
 */
#include <gtest/gtest.h>

#include "editor/pages/CompressorView.h"

#include <memory>

namespace
{
using compview::Handle;

TEST(CompressorTimeText, FollowsTheUnitsOfEachRange)
{
    // The unit is chosen from the unrounded value. So 9.96 still gets one decimal and prints "10.0
    // ms", and 999.6 stays in whole milliseconds as "1000 ms"; seconds begin at exactly 1000.
    const struct
    {
        double ms;
        const char* text;
    } cases[] = {
        { 0.0, "0.0 ms" },    { 4.72, "4.7 ms" },   { 9.96, "10.0 ms" }, { 10.0, "10 ms" },
        { 150.3, "150 ms" },  { 999.6, "1000 ms" }, { 1000.0, "1.00 s" }, { 1250.0, "1.25 s" },
        { 2720.0, "2.72 s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(compview::formatMs(c.ms), c.text) << c.ms;
}

struct TickCase
{
    double sampleRate;
    int lengthIndex;
    bool triggered;
    double step;
    std::vector<const char*> labels;
};

TEST(CompressorScopeAxis, TicksAndTheirTextsFollowTheShownLength)
{
    // Each entry here is 16 samples, so 48 kHz gives 3000 entries a second. Index 0 shows 250 ms
    // and takes 50 ms steps: 250 down to 0 is six labels. The triggered rows start labelling at
    // the hit, so the tenth before it carries no tick.
    const TickCase cases[] = {
        // 1 s scrolling at 48 kHz: 3000 entries, 1000 / 200 = 5 ticks.
        { 48000.0, 2, false, 200.0, { "1.00s", "800ms", "600ms", "400ms", "200ms", "0.0ms" } },
        // Triggered: the hit a tenth in, times after it signed.
        { 48000.0, 2, true, 200.0, { "0.0ms", "+200ms", "+400ms", "+600ms", "+800ms" } },
        { 48000.0, 0, false, 50.0, { "250ms", "200ms", "150ms", "100ms", "50ms", "0.0ms" } },
        { 48000.0, 0, true, 50.0, { "0.0ms", "+50ms", "+100ms", "+150ms", "+200ms" } },
        // 4 s at 96 kHz: the ring holds 16320 entries, 2720 ms.
        { 96000.0, 4, false, 500.0, { "2.50s", "2.00s", "1.50s", "1.00s", "500ms", "0.0ms" } },
        // No rate known yet: 3000 entries a second.
        { 0.0, 3, false, 500.0, { "2.00s", "1.50s", "1.00s", "500ms", "0.0ms" } },
    };
    for (const auto& c : cases)
    {
        // The triggered rows place the hit at 99000; -1 means no hit and gives a scrolling view.
        const auto view = compview::scopeView(100000, c.sampleRate, c.lengthIndex, c.triggered, c.triggered ? 99000 : -1);
        EXPECT_EQ(compview::tickStepMs(view.viewMs()), c.step) << c.sampleRate << " " << c.lengthIndex;
        const auto ticks = compview::timeTicks(view.viewMs(), view.triggered);
        ASSERT_EQ(ticks.size(), c.labels.size()) << c.sampleRate << " " << c.lengthIndex << " " << c.triggered;
        for (size_t i = 0; i < ticks.size(); ++i)
        {
            EXPECT_EQ(ticks[i].label, c.labels[i]) << i;
            // Only the 0 ms tick of a triggered view is marked as the hit.
            EXPECT_EQ(ticks[i].isHit, c.triggered && ticks[i].ms == 0.0) << i;
        }
    }
}

TEST(CompressorScopeAxis, WindowIsLimitedToTheRingAndStartsAtTheHitOrTheNewestEntry)
{
    // At 96 kHz, index 4 asks for 24000 entries but gets 16320. That is 16320 × 16 / 96000 = 2.72
    // s.
    const auto wide = compview::scopeView(50000, 96000.0, 4, false, -1);
    EXPECT_EQ(wide.window, 16320.0);
    EXPECT_DOUBLE_EQ(wide.viewMs(), 2720.0);
    EXPECT_EQ(wide.start, 50000 - 16320);
    // The oldest readable entry is 16383 behind the write count, one short of a full ring.
    EXPECT_EQ(wide.oldest, 50000 - 16383);

    // Triggered mode with no captured hit behaves as scrolling: the window ends at the newest
    // entry.
    const auto armed = compview::scopeView(50000, 48000.0, 2, true, -1);
    EXPECT_FALSE(armed.triggered) << "no hit captured yet: it scrolls";
    EXPECT_EQ(armed.start, 50000 - 3000);

    const auto frozen = compview::scopeView(50000, 48000.0, 2, true, 40000);
    EXPECT_TRUE(frozen.triggered);
    // A frozen view starts a tenth of its 3000-entry window before the hit, so 300 entries.
    EXPECT_EQ(frozen.start, 40000 - 300);

    EXPECT_EQ(compview::scopeView(10, 48000.0, -1, false, -1).window, 750.0) << "no selection counts as 0.25 s";
}

//==============================================================================
rd::CompSettings defaults()
{
    // Only threshold, knee and ratio are set; every other field keeps its default, which leaves
    // the expander reading "off".
    rd::CompSettings s;
    s.thresh = -18.0f;
    s.knee = 6.0f;
    s.ratio = 4.0f;
    return s;
}

TEST(CompressorTransferCurve, StaticCurveMatchesTheCompressorsOwnGain)
{
    auto expander = defaults();
    expander.expRatio = 2.0f;
    expander.expThresh = -50.0f;
    auto driven = defaults();
    driven.driveDb = 6.0f;
    driven.makeupDb = 3.0f;

    // For 0 dB input: 18 dB over the threshold at 4:1 leaves 4.5 dB over, so the output is -13.5.
    // The expander at 2:1 doubles the 10 dB below -50, giving -70. For the driven rows the gain is
    // found at input plus drive, but added to the undriven input. So -24 is treated as -18, giving
    // -24 - 0.5625 + 3 = -21.5625.
    const struct
    {
        rd::CompSettings s;
        float in, out;
    } cases[] = {
        { defaults(), -30.0f, -30.0f },
        { defaults(), 0.0f, -13.5f },
        { defaults(), -18.0f, -18.5625f }, // in the knee: 0.75 dB over, 0.5625 dB less
        { expander, -60.0f, -70.0f },
        { expander, -40.0f, -40.0f },
        // The drive moves the threshold down the input axis; makeup lifts everything.
        { driven, -24.0f, -21.5625f },
        { driven, -40.0f, -37.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(compview::staticOutputDb(c.s, c.in), c.out, 1e-4f) << c.in;
}

TEST(CompressorTransferCurve, HandlesArePulledInBeforeTheyRunOffThePlot)
{
    // With room on the plot, the knee handle sits half a knee above the threshold. The curve
    // handle sits 12 dB above it and the ratio handle 24 dB above it.
    auto s = defaults();
    s.thresh = -30.0f;
    EXPECT_FLOAT_EQ(compview::handleInputDb(Handle::threshold, s), -30.0f);
    EXPECT_FLOAT_EQ(compview::handleInputDb(Handle::knee, s), -27.0f);
    EXPECT_FLOAT_EQ(compview::handleInputDb(Handle::curve, s), -18.0f);
    EXPECT_FLOAT_EQ(compview::handleInputDb(Handle::ratio, s), -6.0f);

    // At the default -18 dB the ratio handle would sit at +6 dB.
    s.thresh = -18.0f;
    // The offsets shrink so the ratio handle stops at 5.25 dB. At -18 the scale is (5.25 + 18) /
    // 24 = 23.25 / 24.
    EXPECT_FLOAT_EQ(compview::handleInputDb(Handle::knee, s), -18.0f + 3.0f * 23.25f / 24.0f);
    EXPECT_FLOAT_EQ(compview::handleInputDb(Handle::curve, s), -18.0f + 12.0f * 23.25f / 24.0f);
    EXPECT_FLOAT_EQ(compview::handleInputDb(Handle::ratio, s), 5.25f);

    s.thresh = 0.0f;
    // At 0 dB the scale is 5.25 / 24, so the knee handle sits at 3 × 5.25 / 24 = 0.65625.
    EXPECT_FLOAT_EQ(compview::handleInputDb(Handle::knee, s), 0.65625f);
    EXPECT_FLOAT_EQ(compview::handleInputDb(Handle::curve, s), 2.625f);
    EXPECT_FLOAT_EQ(compview::handleInputDb(Handle::ratio, s), 5.25f);

    s.driveDb = 10.0f;
    // The threshold handle is drawn at threshold minus drive, here 0 - 10.
    EXPECT_FLOAT_EQ(compview::handleInputDb(Handle::threshold, s), -10.0f);

    auto off = defaults();
    off.expThresh = -90.0f;
    off.expRatio = 1.0f;
    // With ratio 1 and a -90 dB threshold, the expander handle still sits at -59 dB, just right of
    // the plot's -60 dB edge.
    EXPECT_FLOAT_EQ(compview::handleInputDb(Handle::expander, off), -59.0f);
}

TEST(CompressorTransferCurve, HandleLabels)
{
    auto s = defaults();
    s.curve = 0.4f;
    EXPECT_EQ(compview::handleLabel(Handle::threshold, s), "Threshold  -18.0 dB  (drag left/right)");
    EXPECT_EQ(compview::handleLabel(Handle::knee, s), "Knee  6.0 dB  (drag left/right)");
    // The curve value of 0.4 is shown as a whole percentage.
    EXPECT_EQ(compview::handleLabel(Handle::curve, s), "Curve  40%  (drag up/down)");
    EXPECT_EQ(compview::handleLabel(Handle::ratio, s), "Ratio  4.0:1  (drag up/down)");
    EXPECT_EQ(compview::handleLabel(Handle::expander, s), "Expander  off  (drag: left/right = level, down = stronger)");
    s.expRatio = 2.5f;
    s.expThresh = -50.0f;
    EXPECT_EQ(compview::handleLabel(Handle::expander, s),
              "Expander  -50.0 dB, 2.5:1  (drag: left/right = level, down = stronger)");
}

TEST(CompressorTransferCurve, PlotSquareKeepsItsMarginsAndNeverGoesNegative)
{
    const auto plot = compview::curvePlot({ 0, 40, 512, 520 });
    EXPECT_FLOAT_EQ(plot.side, 436.0f); // 512 - 28 - 26 - 22
    EXPECT_FLOAT_EQ(plot.x, 40.0f);
    // The width limits this square. The 18 px of spare height is split evenly above and below, so
    // 9 px go on top.
    EXPECT_FLOAT_EQ(plot.y, 40.0f + 14.0f + 20.0f + (520.0f - 28.0f - 38.0f - 436.0f) / 2.0f);
    // The axes run from -60 dB at the left or bottom to +6 dB at the right or top.
    EXPECT_FLOAT_EQ(plot.toX(-60.0f), plot.x);
    EXPECT_FLOAT_EQ(plot.toX(6.0f), plot.right());
    EXPECT_FLOAT_EQ(plot.toY(6.0f), plot.y);

    // An empty area, a narrow one and a short one each give a side of zero, not a negative size.
    for (const auto area : { juce::Rectangle<int>(), juce::Rectangle<int>(5, 5, 20, 200), juce::Rectangle<int>(0, 0, 60, 10) })
        EXPECT_EQ(compview::curvePlot(area).side, 0.0f);
}

//==============================================================================
TEST(CompressorShapeIcon, EachShapeMovesAsItsLawSays)
{
    const auto linear = compview::shapeEnvelope((int) rd::CompShape::Linear);
    EXPECT_GT(linear[26], -12.0f);
    // Linear falls in fixed steps and reaches -12 at index 27, then holds there.
    EXPECT_FLOAT_EQ(linear[27], -12.0f) << "28 steps";
    EXPECT_FLOAT_EQ(linear[59], -12.0f);

    const auto smooth = compview::shapeEnvelope((int) rd::CompShape::Smooth);
    // Smooth is still approaching -12 at the last index but is within 2 dB of it.
    EXPECT_GT(smooth[59], -12.0f);
    EXPECT_LT(smooth[59], -10.0f);

    // Punchy and SCurve begin at a tenth of linear's first value.
    for (const auto shape : { rd::CompShape::Punchy, rd::CompShape::SCurve })
        EXPECT_NEAR(compview::shapeEnvelope((int) shape)[0], 0.1f * linear[0], 1e-6f) << (int) shape;

    // A shape number outside the enum gives a flat line at 0.
    for (const int unknown : { -1, 4 })
        EXPECT_EQ(compview::shapeEnvelope(unknown)[59], 0.0f) << unknown;
}

//==============================================================================
// A history written entry by entry, as the audio thread does. At 16 kHz one
// entry is exactly 1 ms.
struct History
{
    // One entry per 16 samples makes 1000 entries a second here.
    static constexpr double rate = 16000.0;
    std::unique_ptr<rd::CompressorMeters> meters = std::make_unique<rd::CompressorMeters>();

    void push(float inDb, float reductionDb = 0.0f, int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto n = meters->historyWriteCount.load();
            // The slot is found by masking, so the write count wraps around the ring; this needs
            // ringSize to be a power of two.
            const auto slot = (size_t) (n & (compview::ringSize - 1));
            meters->historyInputDb[slot].store(inDb);
            meters->historyOutputDb[slot].store(inDb + reductionDb);
            meters->historyGainReductionDb[slot].store(reductionDb);
            // The count is stored after all three values, so a reader that sees the new count also
            // sees the entry it covers.
            meters->historyWriteCount.store(n + 1);
        }
    }

    void scan(compview::TriggerState& state) const
    {
        compview::scanForHits(state, *meters, rate, 2, -18.0f, 0.0f); // 1 s: hold 1000 entries
    }
};

TEST(CompressorTrigger, CapturesAHitOnlyAfterThreeEntriesBelowAndHoldsItForADisplayLength)
{
    History h;
    compview::TriggerState state;

    h.push(-30.0f, 0.0f, 2);
    h.push(-6.0f);
    h.scan(state);
    // Entries 0 and 1 are below and entry 2 is the hit. A hit needs at least three entries below
    // before it, and the scan resumes from position 3.
    EXPECT_EQ(state.index, -1) << "two entries below are not enough";
    EXPECT_EQ(state.scanPosition, 3);

    h.push(-30.0f, 0.0f, 3);
    h.push(-6.0f);
    h.scan(state);
    // Entries 3 to 5 are below, so the hit at 6 is captured.
    EXPECT_EQ(state.index, 6);

    // A second hit within the held second does not replace it...
    h.push(-30.0f, 0.0f, 500);
    h.push(-6.0f);
    h.scan(state);
    // The next hit is at 507, which is 501 entries after 6. That is inside the 1000-entry hold.
    EXPECT_EQ(state.index, 6);

    // ...one after it does, and the drive counts towards the threshold.
    h.push(-30.0f, 0.0f, 600);
    h.push(-25.0f);
    // Entries 508 to 1107 are below, and 1108 is more than 1000 after 6. The -25 dB input plus 8
    // dB of drive makes -17, which is over -18.
    compview::scanForHits(state, *h.meters, History::rate, 2, -18.0f, 8.0f);
    EXPECT_EQ(state.index, 1108);
    EXPECT_EQ(state.scanPosition, 1109);
}

TEST(CompressorTrigger, ScanSkipsWhatTheRingNoLongerHolds)
{
    History h;
    // Position 10 has been overwritten long ago. The scan jumps to the oldest held entry and
    // counts only the entries the ring still holds as below.
    h.push(-30.0f, 0.0f, 20000);
    compview::TriggerState state;
    state.scanPosition = 10;
    h.scan(state);
    EXPECT_EQ(state.belowCount, compview::ringSize - 1);
    EXPECT_EQ(state.scanPosition, 20000);
}

// A step the test tone would make: 200 entries below the threshold, 300 above
// with the reduction reaching -12 dB after 5 ms, then back below with the
// reduction relaxing by 0.5 dB per ms.
void pushHit(History& h, int releaseEntries)
{
    // The hit lands at entry 200. The ramp reaches -11 at entry 205, and the release starts at
    // entry 500.
    h.push(-30.0f, 0.0f, 200);
    for (const float r : { -2.0f, -6.0f, -10.0f, -10.0f, -10.0f, -11.0f })
        h.push(-6.0f, r);
    h.push(-6.0f, -12.0f, 294);
    for (int m = 0; m < releaseEntries; ++m)
        h.push(-30.0f, juce::jmin(0.0f, -12.0f + 0.5f * (float) m));
}

TEST(CompressorTrigger, MeasuresAttackAndReleaseOfTheCapturedHit)
{
    const struct
    {
        int releaseEntries;
        const char* text;
    } cases[] = {
        { 500, "Peak reduction -12.0 dB     Attack (to 90%) 5.0 ms     Release (to 10%) 22 ms" },
        // Still releasing when the newest entry came in.
        { 10, "Peak reduction -12.0 dB     Attack (to 90%) 5.0 ms" },
    };
    // Ninety percent of -12 is -10.8. The first entry at or past it is the -11 at entry 205, which
    // gives 5.0 ms. Ten percent is -1.2. The release reaches -12 + 0.5 × 22 = -1 at its 22nd
    // millisecond, which gives 22 ms. With only 10 release entries the reduction is still at -7.5
    // dB, so no release time is shown.
    for (const auto& c : cases)
    {
        History h;
        pushHit(h, c.releaseEntries);
        compview::TriggerState state;
        h.scan(state);
        ASSERT_EQ(state.index, 200);

        // This is a 1 s view frozen on the captured hit.
        const auto view = compview::scopeView(h.meters->historyWriteCount.load(), History::rate, 2, true, state.index);
        EXPECT_EQ(compview::measurementText(*h.meters, view, state.index, -18.0f, 0.0f), c.text) << c.releaseEntries;
    }
}

TEST(CompressorTrigger, AHitWithoutHalfADecibelOfReductionIsStillAwaited)
{
    History h;
    h.push(-30.0f, 0.0f, 10);
    // The -17 dB input crosses -18, so a hit is captured. The measurement still waits, because the
    // deepest reduction is only -0.4 dB.
    h.push(-17.0f, -0.4f, 100);
    compview::TriggerState state;
    h.scan(state);
    ASSERT_EQ(state.index, 10);
    const auto view = compview::scopeView(h.meters->historyWriteCount.load(), History::rate, 2, true, state.index);
    EXPECT_EQ(compview::measurementText(*h.meters, view, state.index, -18.0f, 0.0f),
              "Waiting for a hit over the threshold...");
}

TEST(CompressorScopeColumns, EveryColumnCoversAnEntryAndNoneRunsPastTheNewest)
{
    History h;
    pushHit(h, 500);
    const auto wc = h.meters->historyWriteCount.load();

    // Scrolling: 1000 entries over 400 columns, the loudest and deepest of each.
    std::vector<compview::ScopeColumn> columns;
    // The 1000 entries span 200 + 6 + 294 + 500 pushes; the last column lies in the release, where
    // the input is -30.
    compview::scopeColumns(*h.meters, compview::scopeView(wc, History::rate, 2, false, -1), 400, columns);
    ASSERT_EQ(columns.size(), 400u);
    float deepest = 0.0f;
    for (const auto& c : columns)
        deepest = juce::jmin(deepest, c.reductionDb);
    EXPECT_EQ(deepest, -12.0f);
    EXPECT_EQ(columns.back().inDb, -30.0f);

    // Frozen on the hit: the columns end at the newest entry.
    const auto frozen = compview::scopeView(wc, History::rate, 2, true, 900);
    // The view starts at 800, a tenth before 900. Only the 200 entries up to the newest get
    // columns, even though 1000 were asked for.
    compview::scopeColumns(*h.meters, frozen, 1000, columns);
    EXPECT_EQ((juce::int64) columns.size(), wc - frozen.start);

    // More columns than entries: each still covers one.
    compview::scopeColumns(*h.meters, compview::scopeView(wc, History::rate, 0, false, -1), 600, columns);
    ASSERT_EQ(columns.size(), 600u);
    EXPECT_EQ(columns.front().inDb, -30.0f);
}
} // namespace
