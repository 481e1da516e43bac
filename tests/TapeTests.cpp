/*
 * These tests drive rd::TapeProcessor and rd::designTapeFilters through the stagetest helpers. The
 * filter tests compare designed corner frequencies and section magnitudes against worked values.
 * The processing tests call prepare with a rate and a channel count, then push noise or sine
 * Signals through run(), which feeds them in sub-blocks. They then compare output samples, RMS
 * levels or the published outputPeak. Several tests depend on state carried from one run call to
 * the next: the on/off switch, the internal delay and the seeded random generator.
 */
#include <gtest/gtest.h>

#include "dsp/TapeProcessor.h"
#include "tests/StageTestSignals.h"

#include <limits>

using stagetest::Signal;

namespace
{
constexpr double rate = 48000.0;

// Default settings with only the stage switched on; every other field keeps its TapeSettings
// default, and tests change one field at a time from here.
rd::TapeSettings tapeOn()
{
    rd::TapeSettings s;
    s.on = true;
    return s;
}

// The sub-block callback receives channel pointers, the channel count, an argument this test
// ignores, and the frame count; every sub-block is processed with the same settings.
void run(rd::TapeProcessor& tape, const rd::TapeSettings& s, Signal& sig)
{
    stagetest::runInSubBlocks(sig, [&](float* const* ch, int nc, int, int n) { tape.process(s, ch, nc, n); });
}

// RMS over the half-open range [from, to), summed in double; `to` must be greater than `from`, or
// the division is by zero.
double rms(const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt(sum / (to - from));
}
} // namespace

TEST(TapeFilters, HighCutMovesFromTheTopToTheSpeedReference)
{
    struct Case
    {
        int speed;
        float hfLoss;
        double sampleRate;
        double highCutHz, bumpHz;
    };
    // Expected corners by case: at hfLoss 1 the cut equals the speed reference (4950, 8250 or
    // 11550 Hz). At hfLoss 0 it is 0.45 x the rate capped at 22 kHz: 0.45 x 48000 = 21600, while
    // 0.45 x 96000 = 43200 is capped to 22000. At hfLoss 0.5 it is the geometric mean, sqrt(22000
    // x 8250) ≈ 13472 Hz. Speeds 7 and -2 land on entries 2 and 0. At 22050 Hz, 11550 exceeds 0.45
    // x 22050 = 9922.5 and is still reported unchanged.
    const Case cases[] = {
        { 0, 1.0f, 48000.0, 4950.0, 40.0 },
        { 1, 1.0f, 48000.0, 8250.0, 60.0 },
        { 2, 1.0f, 48000.0, 11550.0, 95.0 },
        { 1, 0.0f, 48000.0, 21600.0, 60.0 },  // 0.45 x the rate
        { 1, 0.0f, 96000.0, 22000.0, 60.0 },  // never above 22 kHz
        { 1, 0.5f, 96000.0, std::sqrt(22000.0 * 8250.0), 60.0 },
        { 7, 1.0f, 48000.0, 11550.0, 95.0 },  // out-of-range speeds use the nearest entry
        { -2, 1.0f, 48000.0, 4950.0, 40.0 },
        { 2, 1.0f, 22050.0, 11550.0, 95.0 },  // reported unclamped even above 0.45 x the rate
    };

    for (const auto& c : cases)
    {
        rd::TapeSettings s;
        s.speed = c.speed;
        s.hfLoss = c.hfLoss;
        const auto f = rd::designTapeFilters(s, c.sampleRate);
        // Relative tolerance of one part per million of the expected corner; the bump frequency
        // must match exactly.
        EXPECT_NEAR(f.highCutHz, c.highCutHz, 1.0e-6 * c.highCutHz) << c.speed << ", " << c.hfLoss;
        EXPECT_DOUBLE_EQ(f.bumpHz, c.bumpHz) << c.speed;
        EXPECT_EQ(f.bump.numSections, 1);
        EXPECT_EQ(f.lowCut.numSections, 1);
        EXPECT_EQ(f.highCut.numSections, 1);
    }
}

TEST(TapeFilters, HeadBumpRaisesTheBellAndMovesTheLowCut)
{
    rd::TapeSettings s;
    s.speed = 1;

    // With no bump the bell section has unity gain at every probed frequency, well below, at and
    // well above 60 Hz.
    s.bump = 0.0f;
    auto f = rd::designTapeFilters(s, rate);
    for (double hz : { 20.0, 60.0, 1000.0 })
        EXPECT_NEAR(f.bump.sections[0].magnitudeAt(hz, rate), 1.0, 1.0e-9) << hz;
    // The cut's corner (|H| = its total Q, 0.707 x 0.707) sits at 10 Hz ...
    EXPECT_NEAR(f.lowCut.sections[0].magnitudeAt(10.0, rate), 0.5, 1.0e-3);

    s.bump = 1.0f;
    f = rd::designTapeFilters(s, rate);
    // Full bump gives a 5 dB peak at the 60 Hz bump frequency, 10^(5/20) ≈ 1.778 in linear gain.
    EXPECT_NEAR(f.bump.sections[0].magnitudeAt(60.0, rate), std::pow(10.0, 5.0 / 20.0), 1.0e-6);
    // ... and with full bump at 0.4 x the bump frequency.
    EXPECT_NEAR(f.lowCut.sections[0].magnitudeAt(24.0, rate), 0.5, 1.0e-3);
}

TEST(TapeStage, DryMixIsTheInputDelayedByTheReportedLatency)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        rd::TapeProcessor tape;
        tape.prepare(sampleRate, 2);
        // Base delay is 3 ms rounded to whole samples: 132.3 → 132 at 44.1 kHz, 144 at 48 kHz, 288
        // at 96 kHz; the reported latency must be larger still.
        EXPECT_EQ(tape.baseDelaySamples, (int) std::lround(0.003 * sampleRate));
        EXPECT_GT(tape.latencySamples, tape.baseDelaySamples);

        auto s = tapeOn();
        // Drive and hiss are turned up so that any leak of the wet path into the dry-only output
        // breaks the exact comparison below.
        s.driveDb = 18.0f;
        s.hiss = 1.0f;
        s.mix = 0.0f;
        const auto input = Signal::noise(4000, 11, 0.9f);
        auto sig = input;
        run(tape, s, sig);

        const int latency = tape.latencySamples;
        int mismatches = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < sig.size(); ++i)
            {
                // The first `latency` output samples must be exact zeros; after that, each sample
                // must equal the input sample `latency` frames earlier, bit for bit.
                const float expected = i < latency ? 0.0f : input.channel[ch][(size_t) (i - latency)];
                mismatches += sig.channel[ch][(size_t) i] != expected;
            }
        EXPECT_EQ(mismatches, 0) << sampleRate;
    }
}

TEST(TapeStage, QuietSineKeepsItsLevelAndPublishesThePeak)
{
    rd::TapeProcessor tape;
    tape.prepare(rate, 2);
    auto s = tapeOn();
    s.wow = 0.0f;
    const float amplitude = 0.1f; // -20 dBFS: the saturator barely bends it
    auto sig = Signal::sine(24000, 1000.0, rate, amplitude);
    run(tape, s, sig);

    // An amplitude of 0.1 gives an RMS of 0.1/√2 ≈ 0.0707, about -23 dB. It is measured over the
    // second half only, so that start-up and latency do not count, and it must land within 1 dB.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR(stagetest::toDb(rms(sig.channel[ch], 12000, 24000)), stagetest::toDb(amplitude / std::sqrt(2.0)),
                    1.0)
            << ch;
    // The test treats the last 64 frames as the last sub-block. The meter must equal the larger
    // absolute peak of the two channels there, not a peak held over the whole run.
    const float lastSubBlockPeak = std::max(stagetest::peak(sig.channel[0], 24000 - 64, 24000),
                                            stagetest::peak(sig.channel[1], 24000 - 64, 24000));
    EXPECT_FLOAT_EQ(tape.outputPeak.load(), lastSubBlockPeak);
}

TEST(TapeStage, OffPassesAudioUntouchedAndReadsZero)
{
    rd::TapeProcessor tape;
    tape.prepare(rate, 2);
    auto s = tapeOn();
    auto sig = Signal::noise(640, 2, 0.5f);
    run(tape, s, sig);
    // A first run with the stage on makes the meter non-zero, so the zero reading checked later
    // shows that switching off resets it.
    ASSERT_GT(tape.outputPeak.load(), 0.0f);

    s.on = false;
    const auto input = Signal::noise(640, 3, 0.5f);
    auto pass = input;
    run(tape, s, pass);
    // With the stage off, the output vectors must equal the input exactly, with no delay and no
    // processing.
    EXPECT_EQ(pass.channel[0], input.channel[0]);
    EXPECT_EQ(pass.channel[1], input.channel[1]);
    EXPECT_EQ(tape.outputPeak.load(), 0.0f);
}

TEST(TapeStage, SwitchingOnNeverReplaysOldAudio)
{
    rd::TapeProcessor tape;
    tape.prepare(rate, 2);
    auto s = tapeOn();
    auto loud = Signal::noise(4800, 5, 1.0f);
    run(tape, s, loud);

    // A 64-frame pass with the stage off sits between the loud noise and the silence. After
    // switching back on, not one sample of the earlier noise may come out of the delay line.
    s.on = false;
    Signal pause(64);
    run(tape, s, pause);

    s.on = true;
    Signal silence(2000);
    run(tape, s, silence);
    EXPECT_EQ(stagetest::peak(silence.channel[0], 0, 2000), 0.0f);
    EXPECT_EQ(stagetest::peak(silence.channel[1], 0, 2000), 0.0f);
}

TEST(TapeStage, ProcessesOnlyThePreparedChannels)
{
    rd::TapeProcessor tape;
    // Prepared for one channel while the Signal carries two: the second channel must come back
    // untouched. The first differs because mix 0 still delays it.
    tape.prepare(rate, 1);
    auto s = tapeOn();
    s.mix = 0.0f;
    const auto input = Signal::noise(1000, 9, 0.5f);
    auto sig = input;
    run(tape, s, sig);
    EXPECT_EQ(sig.channel[1], input.channel[1]);
    EXPECT_NE(sig.channel[0], input.channel[0]);
}

TEST(TapeStage, RecoversFromNonFiniteAndHugeInput)
{
    rd::TapeProcessor clean, dirty;
    clean.prepare(rate, 2);
    dirty.prepare(rate, 2);
    // Both instances get the same seed, so any randomness in the stage matches and the two outputs
    // can be compared sample by sample.
    clean.random.setSeed(1);
    dirty.random.setSeed(1);
    auto s = tapeOn();
    s.driveDb = 12.0f;
    s.bias = -0.5f;

    auto reference = Signal::sine(48000, 220.0, rate, 0.5f);
    auto sig = reference;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 3.0e38f };
    // Bad samples go in as follows: NaN at frame 2000 on channel 0, +inf at 2005 on channel 1,
    // -inf at 2010 on channel 0, and 3e38 at 2015 on channel 1.
    for (int k = 0; k < 4; ++k)
        sig.channel[k % 2][(size_t) (2000 + 5 * k)] = bad[k];
    run(clean, s, reference);
    run(dirty, s, sig);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Every output sample must be finite, and over the last 8000 of 48000 frames the dirty run
        // must be within 1e-3 of the clean one, showing that the state recovered.
        EXPECT_TRUE(stagetest::allFinite(sig.channel[ch], 0, 48000)) << ch;
        double worst = 0.0;
        for (int i = 40000; i < 48000; ++i)
            worst = std::max(worst, (double) std::abs(sig.channel[ch][(size_t) i] - reference.channel[ch][(size_t) i]));
        EXPECT_LT(worst, 1.0e-3) << ch;
    }
}
