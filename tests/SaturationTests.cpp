/*
 * Google Test checks of rd::SaturationProcessor and rd::LinkwitzRiley. The SaturationTest fixture
 * owns one processor: each test calls prepare at 48 kHz and then run, which feeds channels through
 * process in sub-blocks with fixed settings. neutral() gives baseline settings that each case
 * edits. The tests compare outputs with hand-computed curves, exact bypass and equality between
 * runs. They also reach into engine internals (sat.engines indexed by oversampling, band
 * smoothers, channel envelopes) to inspect or preset state.
 */
#include <gtest/gtest.h>

#include "SeededNoise.h"

#include "dsp/LinkwitzRiley.h"
#include "dsp/SampleGuard.h"
#include "dsp/Saturate.h"
#include "dsp/SaturationProcessor.h"

#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

namespace
{
// This is the host rate given to prepare, and also the rate at which test tones are generated.
constexpr double rate = 48000.0;
using Signal = std::vector<float>;
using Channels = std::vector<Signal>;

// Everything neutral: Clean Tube at 0 dB, full band and overall mix.
rd::SatSettings neutral(int bands = 1, int oversampling = 0)
{
    rd::SatSettings s;
    s.on = true;
    s.bands = bands;
    s.oversampling = oversampling;
    s.mix = 1.0f;
    for (auto& b : s.band)
        b = { rd::Style::cleanTube, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, true, false };
    return s;
}

Signal sine(double hz, float amplitude, size_t length)
{
    Signal x(length);
    for (size_t i = 0; i < length; ++i)
        x[i] = amplitude * (float) std::sin(2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
    return x;
}

Signal noise(size_t length, float amplitude, unsigned seed)
{
    return testsignals::seededNoise(length, amplitude, seed);
}

// Returns the mean power in dB from index from onward; skipping the start leaves out settling
// transients. For example, a 0.5-amplitude sine has power 0.125, which is about -9.03 dB. from
// must be below the size, or the division is by zero.
double rmsDb(const Signal& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10(sum / (double) (x.size() - from));
}

class SaturationTest : public testing::Test
{
protected:
    // The maximum block of 512 covers every sub-block size the tests pass to run.
    void prepare(int numChannels = 1) { sat.prepare(rate, numChannels, 512); }

    // Runs the channels through the stage in sub-blocks, settings fixed.
    Channels run(Channels x, const rd::SatSettings& s, size_t subBlock = 64)
    {
        std::vector<float*> pointers;
        for (auto& c : x)
            pointers.push_back(c.data());
        // The AudioBlock wraps the vectors' own memory, so process writes straight into x, which
        // is then returned.
        juce::dsp::AudioBlock<float> block(pointers.data(), pointers.size(), x[0].size());
        // The last sub-block is shorter when the length is not a multiple. For example, 3000
        // samples in blocks of 64 give 46 full blocks and a final block of 56.
        for (size_t start = 0; start < x[0].size(); start += subBlock)
            sat.process(block.getSubBlock(start, std::min(subBlock, x[0].size() - start)), s);
        return x;
    }

    Signal run(const Signal& x, const rd::SatSettings& s, size_t subBlock = 64) { return run(Channels { x }, s, subBlock)[0]; }

    rd::SaturationProcessor sat;
};
} // namespace

// Bit-exact comparison with the JUCE filter at 96 kHz for a low, a middle and a high cutoff, in
// both crossover and allpass form.
TEST(LinkwitzRiley, MatchesTheFrameworkFilterSampleForSample)
{
    const auto input = noise(4000, 1.0f, 11);
    for (float cutoff : { 60.0f, 1000.0f, 17000.0f })
    {
        juce::dsp::LinkwitzRileyFilter<float> crossover, allpass;
        crossover.prepare({ 96000.0, 64, 2 });
        allpass.prepare({ 96000.0, 64, 2 });
        allpass.setType(juce::dsp::LinkwitzRileyFilterType::allpass);
        crossover.setCutoffFrequency(cutoff);
        allpass.setCutoffFrequency(cutoff);

        rd::LinkwitzRiley ours, oursAllpass;
        ours.prepare(96000.0);
        oursAllpass.prepare(96000.0);
        ours.setCutoffFrequency(cutoff);
        oursAllpass.setCutoffFrequency(cutoff);

        for (size_t i = 0; i < input.size(); ++i)
        {
            // Alternating channels every sample makes each filter keep two independent states that
            // each advance every other sample.
            const int ch = (int) (i % 2);
            float low, high, refLow, refHigh;
            ours.split(ch, input[i], low, high);
            crossover.processSample(ch, input[i], refLow, refHigh);
            ASSERT_EQ(low, refLow) << cutoff << " Hz, sample " << i;
            ASSERT_EQ(high, refHigh) << cutoff << " Hz, sample " << i;
            ASSERT_EQ(oursAllpass.allpass(ch, input[i]), allpass.processSample(ch, input[i])) << i;
        }
    }
}

// The expected output is the curve at the driven input, DC-blocked with a pole near 10 Hz and
// divided by the square root of the drive gain.
TEST_F(SaturationTest, OneBandFollowsItsCurveAtTheSetDrive)
{
    struct Case
    {
        int style;
        float driveDb;
    };
    const Case cases[] = { { rd::Style::cleanTube, 0.0f }, { rd::Style::hardClip, 12.0f }, { rd::Style::foldback, 6.0f },
                           { rd::Style::diode, 18.0f }, { rd::Style::bitCrush, 36.0f } };
    const auto input = sine(220.0, 0.5f, 4096);
    // 1 - 2π·10/48000 ≈ 0.99869.
    const auto pole = (float) (1.0 - 2.0 * juce::MathConstants<double>::pi * 10.0 / rate);

    for (const auto& c : cases)
    {
        prepare();
        auto s = neutral();
        s.band[0].style = c.style;
        s.band[0].driveDb = c.driveDb;
        const auto out = run(input, s);

        // The curve at the driven input, freed of DC, scaled back by the
        // square root of the drive gain.
        const float gain = juce::Decibels::decibelsToGain(c.driveDb);
        // For example, 12 dB gives a gain of about 3.98 and a compensation of about 1.995, while 0
        // dB gives 1.
        const float compensation = std::sqrt(std::max(gain, 1.0f));
        float in1 = 0.0f, out1 = 0.0f;
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float y = rd::saturate(c.style, input[i] * gain);
            const float d = y - in1 + pole * out1;
            in1 = y;
            out1 = d;
            // The tolerance of 2e-5 allows for float rounding differences between the two
            // computations.
            ASSERT_NEAR(out[i], d / compensation, 2.0e-5f) << "style " << c.style << " sample " << i;
        }
    }
}

// With every band off, the crossovers and allpasses alone must sum back to the input level at each
// test frequency. Oversampled cases get a wider tolerance.
TEST_F(SaturationTest, BandsSwitchedOffSumToAFlatResponse)
{
    struct Case
    {
        int bands, oversampling;
        double tolerance;
    };
    const Case cases[] = { { 2, 0, 0.01 }, { 3, 0, 0.01 }, { 6, 0, 0.01 }, { 4, 1, 0.05 }, { 6, 3, 0.05 } };
    for (const auto& c : cases)
    {
        for (double hz : { 40.0, 300.0, 2500.0, 12000.0 })
        {
            prepare();
            auto s = neutral(c.bands, c.oversampling);
            // Only the first bands - 1 of these frequencies are used.
            s.crossover = { 100.0f, 400.0f, 1500.0f, 5000.0f, 10000.0f };
            for (auto& b : s.band)
                b.on = false;
            const auto input = sine(hz, 0.5f, 24000);
            const auto out = run(input, s);
            // Only the second half is measured, after the filters have settled.
            EXPECT_NEAR(rmsDb(out, 12000), rmsDb(input, 12000), c.tolerance)
                << c.bands << " bands, oversampling " << c.oversampling << ", " << hz << " Hz";
        }
    }
}

// Exact equality holds because each case reduces the result algebraically to the input. With the
// band off and one band there is no split; with either mix at 0, the dry term is returned plus
// zero.
TEST_F(SaturationTest, OneBandSwitchedOffOrDryMixesPassTheInputExactly)
{
    const auto input = noise(3000, 0.9f, 3);
    auto wild = neutral();
    wild.band[0] = { rd::Style::fuzz, 36.0f, 1.0f, 1.0f, 0.9f, 1.0f, 24.0f, true, false };

    auto bandOff = wild;
    bandOff.band[0].on = false;
    auto overallDry = wild;
    overallDry.mix = 0.0f;
    auto bandDry = wild;
    bandDry.band[0].mix = 0.0f;

    for (const auto* s : { &bandOff, &overallDry, &bandDry })
    {
        prepare();
        EXPECT_EQ(run(input, *s), input);
    }
}

// Each crossover is raised to at least 1.1 times the one below and capped at 21600 Hz for a 48 kHz
// host. Traced cases: 5000, 1000, 300 become 5000, 5500, 6050. A too-low first value becomes 20
// and then 22. The values 20000 and 100 push the later crossovers to the cap.
TEST_F(SaturationTest, CrossoversRiseByTenPercentAndStayBelowTheLimit)
{
    struct Case
    {
        int bands;
        std::array<float, 5> set;
        std::vector<float> expected;
    };
    const Case cases[] = {
        { 4, { 5000.0f, 1000.0f, 300.0f, 0.0f, 0.0f }, { 5000.0f, 5500.0f, 6050.0f } },
        { 2, { 30000.0f, 0.0f, 0.0f, 0.0f, 0.0f }, { 21600.0f } },
        { 3, { 5.0f, -40.0f, 0.0f, 0.0f, 0.0f }, { 20.0f, 22.0f } },
        { 6, { 100.0f, 200.0f, 20000.0f, 100.0f, 100.0f }, { 100.0f, 200.0f, 20000.0f, 21600.0f, 21600.0f } },
    };
    for (const auto& c : cases)
    {
        // The limit comes from the host rate, whatever engine runs.
        for (int oversampling : { 0, 2 })
        {
            prepare();
            auto s = neutral(c.bands, oversampling);
            s.crossover = c.set;
            // Sixty-four silent samples are enough for process to apply the crossover settings to
            // the selected engine.
            run(Signal(64), s);
            // Each oversampling setting has its own engine, indexed by the oversampling value.
            const auto& engine = sat.engines[(size_t) oversampling];
            for (size_t m = 0; m < c.expected.size(); ++m)
            {
                EXPECT_FLOAT_EQ(engine.crossovers[m].getCutoffFrequency(), c.expected[m]) << "crossover " << m;
                // Every allpass row must share crossover m's cutoff, or the phase alignment would
                // no longer match.
                for (const auto& row : engine.allpasses)
                    EXPECT_EQ(row[m].getCutoffFrequency(), engine.crossovers[m].getCutoffFrequency());
            }
        }
    }
}

TEST_F(SaturationTest, SoloKeepsOnlyTheSoloedBand)
{
    auto s = neutral(4);
    s.crossover = { 100.0f, 4000.0f, 10000.0f, 12000.0f, 15000.0f };
    for (auto& b : s.band)
        b.style = rd::Style::hardClip;  // the identity at these levels
    // Solo band 1 spans 100 Hz to 4 kHz with these crossovers.
    s.band[1].solo = true;

    // Inside the soloed band (100 Hz .. 4 kHz) a tone passes; in the bands
    // below and above it only the crossovers' leakage is left.
    prepare();
    const auto inside = sine(630.0, 0.25f, 24000);
    EXPECT_NEAR(rmsDb(run(inside, s), 12000), rmsDb(inside, 12000), 0.05);
    for (double hz : { 25.0, 15000.0 })
    {
        prepare();
        const auto outside = sine(hz, 0.25f, 24000);
        // A tone outside the soloed band must come out at least 40 dB lower.
        EXPECT_LT(rmsDb(run(outside, s), 12000), rmsDb(outside, 12000) - 40.0) << hz;
    }

    // A solo at or above the band count changes nothing.
    auto unsoloed = neutral(4);
    unsoloed.crossover = s.crossover;
    auto soloAbove = unsoloed;
    // Index 4 is beyond the 4 active bands, so this flag must be ignored.
    soloAbove.band[4].solo = true;
    const auto input = sine(630.0, 0.25f, 4800);
    prepare();
    const auto a = run(input, unsoloed);
    prepare();
    EXPECT_EQ(run(input, soloAbove), a);
}

TEST_F(SaturationTest, DynamicsScaleTheDriveByTheBandLevel)
{
    struct Case
    {
        float dynamics, envelope, x, expected;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0f, 0.3162262f },   // -10 dB at full level
        { 1.0f, 0.0f, 1.0e-6f, 1.0e-5f },   // held at 10x when silent
        { -1.0f, 1.0f, 0.1f, 0.3161923f },  // the opposite direction (the envelope has begun to fall)
        { -1.0f, 0.0f, 1.0e-6f, 1.0e-7f },  // held at 0.1x
        { 0.0f, 1.0f, 0.5f, 0.5f },
    };
    for (const auto& c : cases)
    {
        prepare();
        auto s = neutral();
        s.band[0].style = rd::Style::hardClip;
        s.band[0].dynamics = c.dynamics;
        // The first run starts the engine and settles the smoothers; then the envelope is set
        // directly.
        run(Signal(64), s);
        sat.engines[0].bands[0].channels[0].envelope = c.envelope;
        // A single sample, so its output shows the gain produced by the preset envelope before the
        // envelope can move further.
        const auto out = run(Signal { c.x }, s);
        EXPECT_NEAR(out[0], c.expected, c.expected * 1.0e-4f) << c.dynamics << " at " << c.envelope;
    }
}

TEST_F(SaturationTest, ReportedLatencyIsTheDelayOfTheOversampledPath)
{
    // The overload taking an on-flag and a factor returns 0 before prepare.
    EXPECT_EQ(sat.getLatencySamples(true, 2), 0) << "nothing to report before prepare";
    prepare();
    for (int oversampling : { 0, 1, 2, 3 })
    {
        auto s = neutral(1, oversampling);
        s.band[0].on = false;  // the oversampler round trip alone
        const int latency = sat.getLatencySamples(s);
        EXPECT_EQ(latency > 0, oversampling > 0);

        // The half-band filters are not linear phase: compare a low tone,
        // where their delay is the reported one, at every candidate lag.
        const auto input = sine(200.0, 0.5f, 9600);
        const auto out = run(input, s);
        int bestLag = -1;
        double bestError = 1.0e30;
        // The 200 Hz tone has a 240-sample period, so lags below 40 are unambiguous. The lag with
        // the least squared error from sample 4800 on must equal the reported latency.
        for (int lag = 0; lag < 40; ++lag)
        {
            double error = 0.0;
            for (size_t i = 4800; i < out.size(); ++i)
                error += std::pow((double) out[i] - input[i - (size_t) lag], 2.0);
            if (error < bestError)
                std::tie(bestLag, bestError) = std::make_pair(lag, error);
        }
        EXPECT_EQ(bestLag, latency) << "oversampling " << oversampling;

        // With the stage off, the reported latency is 0 at every factor.
        s.on = false;
        EXPECT_EQ(sat.getLatencySamples(s), 0);
    }
}

// At 48 kHz, 20 ms is 960 samples. The test checks that the ramp length is the same at every
// oversampling factor.
TEST_F(SaturationTest, DriveChangesRampOverTwentyMillisecondsAtEveryFactor)
{
    for (int oversampling : { 0, 1, 2, 3 })
    {
        prepare();
        auto s = neutral(1, oversampling);
        run(Signal(64), s);  // starts the engine, smoothers at 0 dB

        s.band[0].driveDb = 12.0f;
        const float target = juce::Decibels::decibelsToGain(12.0f);
        auto& drive = sat.engines[(size_t) oversampling].bands[0].drive;
        run(Signal(240), s);
        // After 240 of 960 samples a linear ramp is a quarter of the way: 1 + (3.98 - 1) · 0.25 ≈
        // 1.745.
        EXPECT_NEAR(drive.getCurrentValue(), 1.0f + (target - 1.0f) * 0.25f, 1.0e-3f) << oversampling;
        run(Signal(720), s);
        // After 960 samples in total, the ramp must have reached its target exactly.
        EXPECT_FLOAT_EQ(drive.getCurrentValue(), target) << oversampling;
    }
}

TEST_F(SaturationTest, SwitchingOnAfterAPauseReplaysNothing)
{
    prepare();
    auto loud = neutral(3, 3);
    for (auto& b : loud.band)
        b = { rd::Style::fuzz, 30.0f, 0.5f, 0.5f, 0.9f, 1.0f, 6.0f, true, false };
    // This run fills every state (filters, envelopes, feedback, oversamplers) with loud material.
    run(noise(24000, 0.9f, 5), loud);

    // While off the stage does not touch the audio.
    auto off = loud;
    off.on = false;
    const auto passing = noise(640, 0.9f, 6);
    // While the stage is off, the audio passes through exactly unchanged.
    EXPECT_EQ(run(passing, off), passing);

    const auto out = run(Signal(24000), loud);
    // Silence after switching back on must stay exactly zero, so nothing from before the pause is
    // replayed.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));

    // Changing the oversampling starts the other engine cleared.
    auto other = loud;
    other.oversampling = 1;
    // The sequence other, loud, other: the second switch to the other engine must find it cleared,
    // not holding the first run's state.
    run(noise(4800, 0.9f, 7), other);
    run(noise(4800, 0.9f, 8), loud);
    const auto back = run(Signal(4800), other);
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](float v) { return v == 0.0f; }));
}

// Each bad sample must give the same output as the finite value it is replaced with: 0 for NaN and
// ±maxSampleMagnitude for infinities and huge values.
TEST_F(SaturationTest, NonFiniteInputIsHeldOutOfTheState)
{
    for (int oversampling : { 0, 2 })
    {
        auto s = neutral(3, oversampling);
        for (auto& b : s.band)
            b = { rd::Style::warmTube, 12.0f, 0.5f, 0.3f, 0.5f, 1.0f, 0.0f, true, false };

        auto poisoned = noise(9600, 0.5f, 9);
        auto reference = poisoned;
        poisoned[1000] = std::numeric_limits<float>::quiet_NaN();
        poisoned[1001] = -std::numeric_limits<float>::infinity();
        poisoned[1002] = 3.0e30f;
        reference[1000] = 0.0f;
        reference[1001] = -rd::maxSampleMagnitude;
        reference[1002] = rd::maxSampleMagnitude;

        prepare();
        const auto out = run(poisoned, s);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
        prepare();
        // Exact equality shows that nothing of the bad values was kept in any state.
        EXPECT_EQ(out, run(reference, s)) << "oversampling " << oversampling;
    }
}

// Exact equality across sub-block sizes 64 and 17, and between mono and the left channel of
// stereo.
TEST_F(SaturationTest, ResultDoesNotDependOnSubBlockSizeOrChannelCount)
{
    auto s = neutral(4, 0);
    for (auto& b : s.band)
        b = { rd::Style::britDesk70s, 9.0f, 0.3f, -0.4f, 0.2f, 0.8f, -3.0f, true, false };
    const auto left = noise(3000, 0.7f, 12);
    const auto right = noise(3000, 0.7f, 13);

    for (int oversampling : { 0, 2 })
    {
        s.oversampling = oversampling;
        prepare(2);
        const auto stereo = run(Channels { left, right }, s, 64);
        prepare(2);
        EXPECT_EQ(run(Channels { left, right }, s, 17), stereo) << oversampling;
        prepare(1);
        // The left channel alone equals the left of the stereo run, so the channels do not
        // influence each other.
        EXPECT_EQ(run(left, s), stereo[0]) << oversampling;
    }
}
