/*
 * Tests rd::Compressor directly, without an editor: the static gain curve, steady-state levels,
 * the dry path and its latency, the built-in test tone, stereo linking, the external sidechain and
 * its high-pass, attack shapes, meters and history, and recovery from a reset or from bad input.
 * CompressorRig prepares a compressor and its meters, then feeds it a Signal in sub-blocks. For
 * each sub-block it passes sidechain channel pointers offset to the same start, so the sidechain
 * stays aligned with the audio. Most tests begin from hardKnee, which switches the stage on with a
 * zero knee and leaves every other setting at its default.
 */
#include <gtest/gtest.h>

#include "dsp/Compressor.h"
#include "parameters/ChoiceLists.h"
#include "tests/StageTestSignals.h"

#include <limits>
#include <memory>

using stagetest::Signal;

namespace
{
constexpr double rate = 48000.0;

rd::CompSettings hardKnee(float thresh, float ratio)
{
    rd::CompSettings s;
    s.on = true;
    s.thresh = thresh;
    s.ratio = ratio;
    s.knee = 0.0f;
    return s;
}

// Owns a prepared compressor and its meters (the meters are large, so on the heap).
struct CompressorRig
{
    rd::Compressor comp;
    // On the heap because the meters are large.
    std::unique_ptr<rd::CompressorMeters> meters = std::make_unique<rd::CompressorMeters>();

    // Prepared here, before any run; a test can prepare it again at a new rate.
    explicit CompressorRig(double sampleRate = rate, int channels = 2) { comp.prepare(sampleRate, channels); }

    void run(const rd::CompSettings& s, Signal& sig, Signal* sidechain = nullptr)
    {
        stagetest::runInSubBlocks(sig, [&](float* const* ch, int nc, int start, int n) {
            // Room for two sidechain channels; scChannels tells the compressor how many of them to
            // read.
            const float* sc[2] = { nullptr, nullptr };
            int scChannels = 0;
            if (sidechain != nullptr)
            {
                scChannels = sidechain->channels();
                for (int c = 0; c < scChannels; ++c)
                    sc[c] = sidechain->channel[c].data() + start;
            }
            comp.process(s, ch, nc, sc, scChannels, n, *meters);
        });
    }
};
} // namespace

TEST(CompressorCurve, StaticGainFollowsKneeCurvatureAndExpander)
{
    struct Case
    {
        const char* name;
        float thresh, ratio, knee, curve, expThresh, expRatio;
        float level;
        float expected;
    };
    // Hard knee, 12 dB over at 4:1: -12 × (1 - 1/4) = -9. The 6 dB soft knee starts at -21 and
    // follows (1/4 - 1) × (x + 21)² / 12, so -19.5 gives -0.140625 and -15 gives -2.25, meeting
    // the hard curve. The expander at 2:1, 10 dB below -60, gives -10 × (2 - 1) = -10. At -100 dB,
    // 80 dB below -20 at 8:1 asks for -560, which is floored at -80.
    const Case cases[] = {
        { "hard knee at threshold", -18, 4, 0, 0, -90, 1, -18.0f, 0.0f },
        { "hard knee below threshold", -18, 4, 0, 0, -90, 1, -30.0f, 0.0f },
        { "hard knee 12 dB over", -18, 4, 0, 0, -90, 1, -6.0f, -9.0f },
        { "hard knee 8 dB over", -18, 4, 0, 0, -90, 1, -10.0f, -6.0f },
        { "soft knee starts at T - K/2", -18, 4, 6, 0, -90, 1, -21.0f, 0.0f },
        { "soft knee inside, below T", -18, 4, 6, 0, -90, 1, -19.5f, -0.140625f },
        { "soft knee at threshold", -18, 4, 6, 0, -90, 1, -18.0f, -0.5625f },
        { "soft knee upper corner", -18, 4, 6, 0, -90, 1, -15.0f, -2.25f },
        { "curve +1 limited to the threshold", -18, 30, 0, 1, -90, 1, -15.0f, -3.0f },
        { "curve +1 beyond the limit", -18, 4, 0, 1, -90, 1, 6.0f, -11.8751f },
        { "curve -1 unchanged at 12 dB over", -18, 4, 0, -1, -90, 1, -6.0f, -9.0f },
        { "curve -1 at 6 dB over", -18, 4, 0, -1, -90, 1, -12.0f, -1.59099f },
        { "expander below its threshold", -18, 4, 0, 0, -60, 2, -70.0f, -10.0f },
        { "expander ratio 1 is off", -18, 4, 0, 0, -60, 1, -70.0f, 0.0f },
        { "reduction floored at -80 dB", -18, 4, 0, 0, -20, 8, -100.0f, -80.0f },
        { "ratio below 1 acts as 1", -18, 0.5f, 0, 0, -90, 1, -6.0f, 0.0f },
        { "negative knee acts as hard", -18, 4, -6, 0, -90, 1, -6.0f, -9.0f },
    };

    for (const auto& c : cases)
    {
        rd::CompSettings s;
        s.thresh = c.thresh;
        s.ratio = c.ratio;
        s.knee = c.knee;
        s.curve = c.curve;
        s.expThresh = c.expThresh;
        s.expRatio = c.expRatio;
        EXPECT_NEAR(rd::compressorGainDb(s, c.level), c.expected, 1.0e-3) << c.name;
    }
}

TEST(CompressorStage, SteadySineSettlesAtTheStaticCurveLevel)
{
    struct Case
    {
        const char* name;
        float thresh, ratio, driveDb, makeupDb, amplitude;
        double expectedDb;
    };
    const Case cases[] = {
        { "20 dB over at 4:1", -20, 4, 0, 0, 1.0f, -15.0 },
        { "with makeup", -20, 4, 0, 6, 1.0f, -9.0 },
        { "drive pushes the detector only", -20, 4, 6, 0, 1.0f, -19.5 },
        { "2:1", -20, 2, 0, 0, 0.5f, -13.0103 },
        { "below threshold untouched", -20, 4, 0, 0, 0.05f, -26.0206 },
    };

    for (const auto& c : cases)
    {
        CompressorRig rig;
        auto s = hardKnee(c.thresh, c.ratio);
        s.driveDb = c.driveDb;
        s.makeupDb = c.makeupDb;
        s.attackMs = 5.0f;
        s.releaseMs = 50.0f;
        // One second at 48 kHz; only the last 4800 samples are measured, after the 5 ms attack and
        // 50 ms release have settled.
        auto sig = Signal::sine(48000, 1000.0, rate, c.amplitude);
        rig.run(s, sig);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(stagetest::toDb(stagetest::peak(sig.channel[ch], 43200, 48000)), c.expectedDb, 0.05)
                << c.name << ", channel " << ch;
    }
}

TEST(CompressorStage, DryMixIsTheInputDelayedByTheReportedLatency)
{
    struct Case
    {
        double sampleRate;
        float lookaheadMs;
        bool feedback;
        int expectedLatency;
    };
    const Case cases[] = {
        { 48000.0, 5.0f, false, 240 },
        { 44100.0, 5.0f, false, 221 }, // 220.5 rounds away from zero
        { 48000.0, 10.0f, false, 480 },
        { 48000.0, 0.01f, false, 0 },
        { 48000.0, 5.0f, true, 0 },    // the feedback detector has no lookahead
    };

    for (const auto& c : cases)
    {
        CompressorRig rig(c.sampleRate);
        auto s = hardKnee(-40.0f, 10.0f);
        s.lookaheadMs = c.lookaheadMs;
        s.feedback = c.feedback;
        s.makeupDb = 12.0f;
        // With mix at 0 only the dry signal comes out, so the 12 dB makeup must not reach the
        // output at all.
        s.mix = 0.0f;
        // Lookahead rounded to samples: 5 ms at 44.1 kHz is 220.5, which becomes 221, and 0.01 ms
        // at 48 kHz is 0.48, which becomes 0.
        const int latency = rig.comp.lookaheadSamples(s);
        EXPECT_EQ(latency, c.expectedLatency) << c.sampleRate << " Hz, " << c.lookaheadMs << " ms";

        const auto input = Signal::noise(3000, 7, 0.8f);
        auto sig = input;
        rig.run(s, sig);
        int mismatches = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < sig.size(); ++i)
            {
                // The comparison is exact: the first latency samples are zero and every sample
                // after that is the input shifted by latency.
                const float expected = i < latency ? 0.0f : input.channel[ch][(size_t) (i - latency)];
                mismatches += sig.channel[ch][(size_t) i] != expected;
            }
        EXPECT_EQ(mismatches, 0) << c.sampleRate << " Hz, " << c.lookaheadMs << " ms";
    }
}

TEST(CompressorStage, TestSignalAlternatesLevelsEveryHalfPeriodOnlyWhileOn)
{
    CompressorRig rig;
    // At a 1:1 ratio, with no drive or makeup set, the gain never changes, so every output sample
    // is the tone itself.
    auto s = hardKnee(0.0f, 1.0f); // no gain change, so the output is the tone itself
    s.testTone = true;
    s.testHighDb = -6.0f;
    s.testLowDb = -30.0f;
    s.testPeriodMs = 600.0f;

    // Half the 600 ms period, at 48 kHz.
    const int halfPeriod = 14400; // 300 ms at 48 kHz
    // All zeros, so any sound in the output comes from the test tone.
    Signal sig(4 * halfPeriod + 1000);
    rig.run(s, sig);

    const float high = std::pow(10.0f, -6.0f / 20.0f);
    const float low = std::pow(10.0f, -30.0f / 20.0f);

    // Classify every sample by the level it carries; the tone runs at 1 kHz
    // and keeps its phase across the level changes, so only exact zero
    // crossings are ambiguous.
    std::vector<int> changes;
    int current = 0; // 1 high, -1 low
    for (int i = 0; i < sig.size(); ++i)
    {
        // The 1 kHz tone advances 1/48 of a cycle per sample and is checked from one step in,
        // which is where its phase starts.
        const double phase = std::fmod((i + 1) / 48.0, 1.0);
        const double sine = std::sin(2.0 * stagetest::pi * phase);
        const float x = sig.channel[0][(size_t) i];
        ASSERT_EQ(x, sig.channel[1][(size_t) i]);
        const bool isHigh = std::abs(x - high * sine) < 1.0e-4;
        const bool isLow = std::abs(x - low * sine) < 1.0e-4;
        ASSERT_TRUE(isHigh || isLow) << "sample " << i;
        // Close to a zero crossing both levels match within the tolerance, so those samples say
        // nothing about the level.
        if (isHigh == isLow)
            continue;
        const int level = isHigh ? 1 : -1;
        if (current == 0)
            EXPECT_EQ(level, 1) << "the first half period is the high level";
        else if (level != current)
            changes.push_back(i);
        current = level;
    }

    ASSERT_GE(changes.size(), 3u);
    // The first change from high to low comes after one half period. Each later change follows the
    // previous one by a half period, within 2 samples.
    EXPECT_NEAR(changes[0], halfPeriod, 2);
    for (size_t k = 1; k < changes.size(); ++k)
        EXPECT_NEAR(changes[k] - changes[k - 1], halfPeriod, 2) << "change " << k;

    // Switched off, the test signal does not sound and the audio passes untouched.
    s.on = false;
    Signal silent(2000);
    rig.run(s, silent);
    EXPECT_EQ(stagetest::peak(silent.channel[0], 0, 2000), 0.0f);
}

TEST(CompressorStage, StereoLinkSharesTheLouderChannelsReduction)
{
    for (float link : { 0.0f, 1.0f })
    {
        CompressorRig rig;
        auto s = hardKnee(-20.0f, 4.0f);
        s.link = link;
        auto sig = Signal::sine(9600, 1000.0, rate, 1.0f);
        for (auto& x : sig.channel[1])
            x *= 0.01f; // -40 dB, far below the threshold
        rig.run(s, sig);
        EXPECT_NEAR(rig.comp.gainDb[0], -15.0f, 0.05f) << "link " << link;
        EXPECT_NEAR(rig.comp.gainDb[1], link == 1.0f ? -15.0f : 0.0f, 0.05f) << "link " << link;
        // The meter reports the larger reduction in both cases.
        EXPECT_NEAR(rig.meters->gainReductionDb.load(), -15.0f, 0.05f);
    }
}

TEST(CompressorStage, ExternalSidechainDrivesBothChannelsThroughItsHighPass)
{
    struct Case
    {
        const char* name;
        double sidechainHz;
        float scHpfHz;
        bool feedback;
        float expectedGainDb;
    };
    const Case cases[] = {
        { "mono sidechain keys both channels", 1000.0, 20.0f, false, -15.0f },
        { "high-pass removes a low sidechain", 50.0, 500.0f, false, 0.0f },
        { "high-pass passes a high sidechain", 5000.0, 500.0f, false, -15.0f },
        { "feedback detector ignores the sidechain", 1000.0, 20.0f, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        CompressorRig rig;
        auto s = hardKnee(-20.0f, 4.0f);
        s.sidechain = true;
        s.scHpfHz = c.scHpfHz;
        // The feedback detector reads the stage's output rather than the sidechain, so with this
        // quiet main signal it applies no reduction.
        s.feedback = c.feedback;
        // The main signal is at -40 dB, 20 dB under the threshold, so any reduction has to come
        // from the one-channel sidechain at full scale, which asks for 15 dB.
        auto sig = Signal::sine(24000, 1000.0, rate, 0.01f);
        auto sidechain = Signal::sine(24000, c.sidechainHz, rate, 1.0f, 1);
        rig.run(s, sig, &sidechain);
        EXPECT_NEAR(rig.comp.gainDb[0], c.expectedGainDb, 0.3f) << c.name;
        EXPECT_NEAR(rig.comp.gainDb[1], c.expectedGainDb, 0.3f) << c.name;
    }
}

TEST(CompressorStage, SidechainHighPassIsRedesignedForANewSampleRate)
{
    auto designedAt = [](double sampleRate) {
        rd::BandSettings band;
        band.shape = (int) rd::Shape::lowCut;
        band.freq = 200.0;
        band.q = 0.707;
        band.slope = 1;
        // Only the first section of the 200 Hz low-cut is compared against the compressor's
        // sidechain filter.
        return rd::designBand(band, sampleRate).sections[0];
    };
    auto expectSame = [](const rd::BiquadCoeffs& a, const rd::BiquadCoeffs& b, const char* when) {
        EXPECT_DOUBLE_EQ(a.b0, b.b0) << when;
        EXPECT_DOUBLE_EQ(a.b1, b.b1) << when;
        EXPECT_DOUBLE_EQ(a.b2, b.b2) << when;
        EXPECT_DOUBLE_EQ(a.a1, b.a1) << when;
        EXPECT_DOUBLE_EQ(a.a2, b.a2) << when;
    };

    CompressorRig rig(44100.0);
    auto s = hardKnee(-20.0f, 4.0f);
    s.scHpfHz = 200.0f;
    Signal sig(256);
    rig.run(s, sig);
    expectSame(rig.comp.scHighPass, designedAt(44100.0), "first preparation");

    // Same frequency, new rate: the design must follow the rate.
    rig.comp.prepare(96000.0, 2);
    // The cutoff frequency has not changed, so the filter is only redesigned correctly if
    // preparation forces it.
    rig.run(s, sig);
    expectSame(rig.comp.scHighPass, designedAt(96000.0), "after re-preparation");
    // The two designs must differ, or the check after re-preparation would prove nothing.
    EXPECT_NE(designedAt(44100.0).a1, designedAt(96000.0).a1);
}

TEST(CompressorStage, LinearShapeCoversASegmentInTheAttackTime)
{
    // A 10 ms attack at 48 kHz moves any new segment in 480 samples; the
    // accelerating shapes start slower and still finish within 1.7 times that.
    struct Case
    {
        rd::CompShape shape;
        int finishedBy;
    };
    const Case cases[] = { { rd::CompShape::Linear, 481 },
                           { rd::CompShape::Punchy, 816 },
                           { rd::CompShape::SCurve, 816 } };

    for (const auto& c : cases)
    {
        CompressorRig rig;
        auto s = hardKnee(-20.0f, 4.0f); // a constant 0 dB input asks for -15 dB
        s.attackMs = 10.0f;
        s.attackShape = (int) c.shape;
        float one[2] = { 1.0f, 1.0f };
        float* ptrs[2] = { &one[0], &one[1] };
        std::vector<float> gain;
        // Blocks of one sample, so gainDb can be read after every sample.
        for (int i = 0; i < 1000; ++i)
        {
            // Reset before each call because process works in place and the previous call has
            // already reduced these samples.
            one[0] = one[1] = 1.0f;
            rig.comp.process(s, ptrs, 2, nullptr, 0, 1, *rig.meters);
            gain.push_back(rig.comp.gainDb[0]);
        }
        // A linear attack covers 15 dB in 480 samples, so after 48 samples the gain is at -1.5 dB.
        const float linearAt48 = -15.0f * 48.0f / 480.0f;
        if (c.shape == rd::CompShape::Linear)
        {
            EXPECT_NEAR(gain[47], linearAt48, 1.0e-3f);
            // Not yet at -15 after 479 samples, so the linear move really does take the whole
            // attack time.
            EXPECT_GT(gain[478], -15.0f + 0.01f);
        }
        else
        {
            // An accelerating shape has not reached even half the linear reduction after 48
            // samples.
            EXPECT_GT(gain[47], linearAt48 * 0.5f) << (int) c.shape;
        }
        EXPECT_NEAR(gain[(size_t) c.finishedBy - 1], -15.0f, 1.0e-3f) << (int) c.shape;
    }
}

TEST(CompressorStage, HistoryAndMetersAdvanceOnlyWhileOn)
{
    CompressorRig rig;
    // At a 1:1 ratio there is no reduction, so input and output history should match.
    auto s = hardKnee(-20.0f, 1.0f);
    // 3 kHz: every 16-sample group holds one whole cycle and so its peak.
    auto sig = Signal::sine(1600, 3000.0, rate, 0.5f);
    rig.run(s, sig);

    auto& m = *rig.meters;
    // 1600 samples in groups of 16 gives 100 history entries. A 0.5 amplitude peak is -6.02 dB.
    EXPECT_EQ(m.historyWriteCount.load(), 100);
    EXPECT_NEAR(m.inputLevelDb.load(), -6.0206f, 0.01f);
    // The first ten entries are skipped.
    for (int k = 10; k < 100; ++k)
    {
        EXPECT_NEAR(m.historyInputDb[(size_t) k].load(), -6.0206f, 0.2f) << k;
        EXPECT_NEAR(m.historyOutputDb[(size_t) k].load(), -6.0206f, 0.2f) << k;
        EXPECT_EQ(m.historyGainReductionDb[(size_t) k].load(), 0.0f) << k;
    }

    s.on = false;
    const auto untouched = sig;
    rig.run(s, sig);
    // While the stage is off, the history stops and the audio passes through untouched.
    EXPECT_EQ(m.historyWriteCount.load(), 100);
    EXPECT_EQ(sig.channel[0], untouched.channel[0]);
}

TEST(CompressorStage, SwitchingOnStartsFromEmptyLinesAndUnityGain)
{
    CompressorRig rig;
    auto s = hardKnee(-30.0f, 8.0f);
    s.lookaheadMs = 5.0f;
    auto loud = Signal::noise(4800, 3, 1.0f);
    rig.run(s, loud);
    // After the loud noise the gain is well below -10 dB, so a later reset can be seen.
    ASSERT_LT(rig.comp.gainDb[0], -10.0f);

    s.on = false;
    Signal pause(64);
    rig.run(s, pause);

    s.on = true;
    Signal silence(480);
    rig.run(s, silence);
    // The output is exact silence, so no loud samples left in the lookahead line come out after
    // the stage is switched back on, and the gain restarts at unity.
    EXPECT_EQ(stagetest::peak(silence.channel[0], 0, 480), 0.0f);
    EXPECT_EQ(stagetest::peak(silence.channel[1], 0, 480), 0.0f);
    EXPECT_EQ(rig.comp.gainDb[0], 0.0f);
}

TEST(CompressorStage, RecoversFromNonFiniteAndHugeInput)
{
    auto s = hardKnee(-20.0f, 4.0f);
    s.lookaheadMs = 2.0f;
    s.attackMs = 1.0f;
    s.releaseMs = 20.0f;
    s.feedback = false;

    for (bool feedback : { false, true })
    {
        s.feedback = feedback;
        CompressorRig clean, dirty;
        auto reference = Signal::sine(48000, 440.0, rate, 0.7f);
        auto sig = reference;
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e30f };
        for (int k = 0; k < 4; ++k)
            sig.channel[k % 2][(size_t) (1000 + 7 * k)] = bad[k];
        clean.run(s, reference);
        dirty.run(s, sig);

        for (int ch = 0; ch < 2; ++ch)
        {
            // From sample 1100 onward every sample is finite, and by the last 4800 samples the
            // output has returned to what a clean run produces. Both detector types are checked.
            EXPECT_TRUE(stagetest::allFinite(sig.channel[ch], 1100, 48000)) << "feedback " << feedback;
            EXPECT_NEAR(stagetest::peak(sig.channel[ch], 43200, 48000),
                        stagetest::peak(reference.channel[ch], 43200, 48000), 1.0e-3f)
                << "feedback " << feedback;
        }
    }
}
