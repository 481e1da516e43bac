/*
 * Tests the doubler and the rotary cabinet by running stagetest signals through
 * DoubleTracker::process in sub-blocks and checking samples or peaks. Each test prepares a fresh
 * tracker and starts from plainCopy, which zeroes every setting that colours the copy, then
 * changes only the fields under test. The checks cover where the copy lands (with spread and the
 * minimum delay), cancellation when flipped, silence after switching on, feedback bounds and
 * decay, cabinet spread and braking, routing modes, recovery from non-finite input, and band-only
 * edges given in either order.
 */
#include <gtest/gtest.h>

#include "dsp/DoubleTracker.h"
#include "tests/StageTestSignals.h"

#include <limits>

using stagetest::Signal;

namespace
{
// Sample rate for every test that does not vary it.
constexpr double rate = 48000.0;

// A copy without modulation, drift, tone or feedback, at unity level.
rd::AdtSettings plainCopy(float delayMs)
{
    // Modulation, drift, spread, tone and feedback are all zero, so an impulse's copy is a single
    // delayed value, or a pair split by interpolation. Fields not set here, such as flip and
    // rotaryOn, keep whatever AdtSettings starts with.
    rd::AdtSettings s;
    s.on = true;
    s.delayMs = delayMs;
    s.depth = 0.0f;
    s.drift = 0.0f;
    s.spread = 0.0f;
    s.tone = 0.0f;
    s.levelDb = 0.0f;
    s.feedback = 0.0f;
    return s;
}

void run(rd::DoubleTracker& adt, const rd::AdtSettings& s, Signal& sig)
{
    // runInSubBlocks cuts the signal into pieces and hands each piece's channel pointers to
    // process; the lambda ignores the third argument.
    stagetest::runInSubBlocks(sig, [&](float* const* ch, int nc, int, int n) { adt.process(s, ch, nc, n); });
}

Signal impulse(int numSamples)
{
    Signal s(numSamples);
    // The dry impulse sits at sample 0 on both channels; the tests rely on every other sample
    // starting at zero.
    s.channel[0][0] = s.channel[1][0] = 1.0f;
    return s;
}
} // namespace

TEST(DoubleTracker, CopyArrivesAtItsDelayInSamples)
{
    struct Case
    {
        double sampleRate;
        float delayMs;
        float spread;
        int copyAt[2];         // first sample of the copy per channel
        float copyFraction[2]; // share of the impulse at that sample (the rest at the next)
    };
    // Worked values: 10 ms at 48 kHz is 480 samples, and 2.5 ms at 96 kHz is 240. Spread 1 adds 3
    // ms (144 samples), giving 624. A 0.1 ms request is raised to 0.2 ms, which is 9.6 samples, so
    // 0.4 lands at sample 9 and 0.6 at sample 10.
    const Case cases[] = {
        { 48000.0, 10.0f, 0.0f, { 480, 480 }, { 1.0f, 1.0f } },
        { 96000.0, 2.5f, 0.0f, { 240, 240 }, { 1.0f, 1.0f } },
        { 48000.0, 10.0f, 1.0f, { 480, 624 }, { 1.0f, 1.0f } },   // spread 1: channel 1 is 3 ms later
        { 48000.0, 0.1f, 0.0f, { 9, 9 }, { 0.4f, 0.4f } },        // clamped to 0.2 ms = 9.6 samples
    };

    for (const auto& c : cases)
    {
        rd::DoubleTracker adt;
        adt.prepare(c.sampleRate, 2);
        auto s = plainCopy(c.delayMs);
        // plainCopy zeroes spread, so each case sets its own value after it.
        s.spread = c.spread;
        auto sig = impulse(1000);
        run(adt, s, sig);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& x = sig.channel[ch];
            const int at = c.copyAt[ch];
            // The dry sample must pass unchanged, which shows the copy is added on top of the
            // input rather than replacing it.
            EXPECT_FLOAT_EQ(x[0], 1.0f);
            // The read position is a float near the line's length, good to about 2e-4.
            EXPECT_NEAR(x[(size_t) at], c.copyFraction[ch], 1.0e-3f) << c.delayMs << " ms, channel " << ch;
            EXPECT_NEAR(x[(size_t) at + 1], 1.0f - c.copyFraction[ch], 1.0e-3f) << c.delayMs << " ms, channel " << ch;
            // The scan starts at 1 to skip the dry sample and must find exact zero, so nothing may
            // leak outside the two interpolated samples.
            float elsewhere = 0.0f;
            for (int i = 1; i < sig.size(); ++i)
                if (i != at && i != at + 1)
                    elsewhere = std::max(elsewhere, std::abs(x[(size_t) i]));
            EXPECT_EQ(elsewhere, 0.0f) << c.delayMs << " ms, channel " << ch;
        }
        // delayMs reports the delay actually used, which is the request clamped to at least 0.2
        // ms.
        EXPECT_FLOAT_EQ(adt.delayMs.load(), std::max(c.delayMs, 0.2f));
    }
}

TEST(DoubleTracker, FlippedCopyCancelsAConstantInput)
{
    rd::DoubleTracker adt;
    adt.prepare(rate, 2);
    auto s = plainCopy(18.0f);
    s.flip = true;
    s.depth = 0.3f; // the wobble cannot show on a constant signal
    // With flip the copy is subtracted from a constant 0.5. Only the second half is checked, well
    // after the 18 ms copy (864 samples) arrives.
    Signal sig(9600);
    for (int ch = 0; ch < 2; ++ch)
        std::fill(sig.channel[ch].begin(), sig.channel[ch].end(), 0.5f);
    run(adt, s, sig);
    EXPECT_LT(stagetest::peak(sig.channel[0], 4800, 9600), 1.0e-6f);
    EXPECT_LT(stagetest::peak(sig.channel[1], 4800, 9600), 1.0e-6f);
}

TEST(DoubleTracker, SwitchingOnNeverReplaysOldAudio)
{
    struct Case
    {
        const char* name;
        bool doubler, rotary;
    };
    const Case cases[] = { { "doubler", true, false }, { "cabinet alone", false, true }, { "both", true, true } };

    for (const auto& c : cases)
    {
        rd::DoubleTracker adt;
        adt.prepare(rate, 2);
        // Feedback 0.8 over 40 ms leaves the line full of loud noise, so stale audio would show up
        // clearly if switching on did not clear it.
        auto s = plainCopy(40.0f);
        s.feedback = 0.8f;
        s.on = c.doubler;
        s.rotaryOn = c.rotary;
        auto loud = Signal::noise(4800, 4, 1.0f);
        run(adt, s, loud);

        // A copy of s, so only the two switches change and everything else stays as it was.
        auto off = s;
        off.on = off.rotaryOn = false;
        // A 64-sample block with both the doubler and the cabinet off, then silence with them back
        // on, must give exact zero in all three routings.
        Signal pause(64);
        run(adt, off, pause);

        Signal silence(4800);
        run(adt, s, silence);
        EXPECT_EQ(stagetest::peak(silence.channel[0], 0, 4800), 0.0f) << c.name;
        EXPECT_EQ(stagetest::peak(silence.channel[1], 0, 4800), 0.0f) << c.name;
    }
}

TEST(DoubleTracker, FeedbackStaysBoundedAndDiesAway)
{
    // Checks one strongly negative and one unity feedback.
    for (float feedback : { -0.9f, 1.0f })
    {
        rd::DoubleTracker adt;
        adt.prepare(rate, 2);
        auto s = plainCopy(5.0f);
        s.feedback = feedback;
        auto sig = Signal::noise(24000, 6, 1.0f);
        run(adt, s, sig);
        // tanh keeps the fed-back part within 1, so the copy stays within 2.
        EXPECT_LE(stagetest::peak(sig.channel[0], 0, 24000), 3.0f) << feedback;

        // With silence the loop decays (slowly at feedback 1, where tanh alone shrinks it).
        Signal silence(96000);
        run(adt, s, silence);
        // The early window is 10–100 ms into the silence and the late window is the last 100 ms of
        // 2 s. The late peak must be below 0.1 and below half the early peak.
        const float early = stagetest::peak(silence.channel[0], 480, 4800);
        const float late = stagetest::peak(silence.channel[0], 91200, 96000);
        EXPECT_LT(late, 0.1f) << feedback;
        EXPECT_LT(late, 0.5f * early) << feedback;
    }
}

TEST(RotarySpeaker, SpreadZeroGivesIdenticalChannels)
{
    for (float spread : { 0.0f, 1.0f })
    {
        rd::DoubleTracker adt;
        adt.prepare(rate, 2);
        rd::AdtSettings s; // doubler off, so the cabinet takes the whole signal
        s.rotaryOn = true;
        s.rotary.spread = spread;
        s.rotary.fast = true;
        auto sig = Signal::noise(96000, 8, 0.5f);
        run(adt, s, sig);

        float difference = 0.0f;
        // Compares the channels only over the last half second, after 1.5 s of spin-up. Spread 0
        // must keep them within 1e-5, and spread 1 must separate them by more than 0.01.
        for (int i = 72000; i < 96000; ++i)
            difference = std::max(difference, std::abs(sig.channel[0][(size_t) i] - sig.channel[1][(size_t) i]));
        if (spread == 0.0f)
            EXPECT_LT(difference, 1.0e-5f);
        else
            EXPECT_GT(difference, 0.01f);
        // Makes sure the cabinet still passes sound, so that matching channels do not just mean
        // silence.
        EXPECT_GT(stagetest::peak(sig.channel[0], 72000, 96000), 0.05f) << spread;
    }
}

TEST(RotarySpeaker, BrakeStopsBothRotorsWithTheirOwnInertia)
{
    rd::RotarySpeaker rotary;
    rotary.prepare(rate);
    rd::RotarySettings s;
    s.fast = true;
    // Five seconds of fast spin with zero input, one sample at a time, to let both rotors reach
    // their speed.
    for (int i = 0; i < 5 * 48000; ++i)
        rotary.process(0.0f, s);
    EXPECT_NEAR(rotary.hornHz, 6.8f, 0.01f);
    EXPECT_GT(rotary.drumHz, 4.5f);

    s.brake = true;
    for (int i = 0; i < 3 * 48000; ++i)
        rotary.process(0.0f, s);
    // Three seconds: six horn time constants, but only 1.2 of the drum's.
    EXPECT_LT(rotary.hornHz, 0.05f);
    EXPECT_GT(rotary.drumHz, 1.0f);
    EXPECT_LT(rotary.drumHz, 2.5f);
}

TEST(RotarySpeaker, ModesRouteTheCabinet)
{
    // Mono blocks: the cabinet's two microphones fold down to one channel,
    // and the copy-only mode keeps the dry signal.
    auto base = plainCopy(10.0f);
    base.rotaryOn = true;
    base.rotary.spread = 0.0f;

    for (bool onAll : { false, true })
    {
        rd::DoubleTracker adt;
        // Prepared for one channel, so the cabinet's two microphone outputs must fold into channel
        // 0.
        adt.prepare(rate, 1);
        auto s = base;
        s.rotaryAll = onAll;
        auto sig = impulse(200);
        // Empties the second channel's samples, so only channel 0 carries audio.
        sig.channel[1].clear();
        run(adt, s, sig);
        // Dry impulse passes at sample 0 only when the cabinet treats the copy alone.
        if (onAll)
            EXPECT_LT(std::abs(sig.channel[0][0]), 0.5f);
        else
            EXPECT_FLOAT_EQ(sig.channel[0][0], 1.0f);
        // Whichever mode is chosen, the folded output must stay finite.
        EXPECT_TRUE(stagetest::allFinite(sig.channel[0], 0, 200));
    }
}

TEST(DoubleTracker, RecoversFromNonFiniteAndHugeInput)
{
    for (bool onAll : { false, true })
    {
        rd::DoubleTracker adt;
        adt.prepare(rate, 2);
        auto s = plainCopy(20.0f);
        s.depth = 0.5f;
        s.feedback = 0.6f;
        s.tone = -0.4f;
        s.bandOnly = true;
        s.rotaryOn = true;
        s.rotaryAll = onAll;
        s.rotary.drive = 0.7f;

        auto sig = Signal::noise(48000, 12, 0.5f);
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 3.0e38f };
        // NaN goes to channel 0 at 1000, +inf to channel 1 at 1003, -inf to channel 0 at 1006, and
        // 3e38 to channel 1 at 1009.
        for (int k = 0; k < 4; ++k)
            sig.channel[k % 2][(size_t) (1000 + 3 * k)] = bad[k];
        run(adt, s, sig);
        for (int ch = 0; ch < 2; ++ch)
        {
            // Every sample must be finite. A peak below 10 over the second half shows that
            // filters, feedback and cabinet have recovered.
            EXPECT_TRUE(stagetest::allFinite(sig.channel[ch], 0, 48000)) << onAll;
            EXPECT_LT(stagetest::peak(sig.channel[ch], 24000, 48000), 10.0f) << onAll;
        }
    }
}

TEST(DoubleTracker, BandOnlyCopiesTheBandWhicheverWayTheEdgesAreGiven)
{
    struct Case
    {
        double hz;
        bool passes;
    };
    const Case cases[] = { { 100.0, false }, { 1400.0, true }, { 12000.0, false } };

    for (const auto& c : cases)
    {
        float copyPeak[2] = {};
        // Order 0 gives the edges as 1000/2000 Hz and order 1 swaps them. The copy is measured as
        // output minus input over the second half.
        for (int order = 0; order < 2; ++order)
        {
            rd::DoubleTracker adt;
            adt.prepare(rate, 2);
            auto s = plainCopy(10.0f);
            s.bandOnly = true;
            s.lowHz = order == 0 ? 1000.0f : 2000.0f;
            s.highHz = order == 0 ? 2000.0f : 1000.0f;
            const auto input = Signal::sine(24000, c.hz, rate, 1.0f);
            auto sig = input;
            run(adt, s, sig);
            for (int i = 12000; i < 24000; ++i)
                copyPeak[order] = std::max(copyPeak[order], std::abs(sig.channel[0][(size_t) i] - input.channel[0][(size_t) i]));
        }
        // Exact equality: swapped edges must give the very same band.
        EXPECT_EQ(copyPeak[0], copyPeak[1]) << c.hz;
        if (c.passes)
            EXPECT_GT(copyPeak[0], 0.6f) << c.hz; // two LR4 skirts, each -2 dB here
        else
            EXPECT_LT(copyPeak[0], 0.05f) << c.hz;
    }
}
