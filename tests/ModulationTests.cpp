/*
 * Tests the modulation sources, the amount maths and the processor's modulation matrix. Each
 * rd::advanceModSource call moves a source on by one 64-sample sub-block at 48 kHz and returns its
 * value, and expected results come from closed-form formulas written independently. The matrix
 * fixture sets processor parameters, then calls readModSourceSettings, runModulation once per
 * sub-block and publishModulation, in that order. It then reads the published atomics or the
 * modulated, displayModulated and targetValue results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/ModulationSources.h"
#include "parameters/ModulationTargets.h"
#include "processor/ResonidaProcessor.h"
#include "ProcessorHarness.h"

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rate48k = 48000.0;
// Each advance covers 64 samples, which is 1.333 ms at 48 kHz.
constexpr int subBlockLength = 64;

// A fixed source of sub-blocks: optional main and sidechain channels filled
// with constants.
struct SubBlockFeed
{
    // Each inner vector is one channel of constant samples, and the pointer arrays point into
    // these vectors.
    std::vector<std::vector<float>> main, sidechain;
    std::vector<const float*> mainPtrs, sidechainPtrs;

    SubBlockFeed(std::vector<float> mainLevels, std::vector<float> sidechainLevels)
    {
        for (float level : mainLevels)
            main.emplace_back((size_t) subBlockLength, level);
        for (float level : sidechainLevels)
            sidechain.emplace_back((size_t) subBlockLength, level);
        for (auto& c : main)
            mainPtrs.push_back(c.data());
        for (auto& c : sidechain)
            sidechainPtrs.push_back(c.data());
    }

    // The block only borrows the feed's pointer arrays, so the feed must outlive every block built
    // from it.
    rd::ModSubBlock block(double tempo = 120.0) const
    {
        rd::ModSubBlock b;
        b.numSamples = subBlockLength;
        b.tempoBpm = tempo;
        b.mainChannels = mainPtrs.data();
        b.numMainChannels = (int) mainPtrs.size();
        b.sidechainChannels = sidechainPtrs.data();
        b.numSidechainChannels = (int) sidechainPtrs.size();
        return b;
    }
};

// Sets only length and tempo and leaves the channel fields at the ModSubBlock defaults; used for
// sources that read no audio.
rd::ModSubBlock silentBlock(double tempo = 120.0)
{
    rd::ModSubBlock b;
    b.numSamples = subBlockLength;
    b.tempoBpm = tempo;
    return b;
}

// Advances count sub-blocks and returns the value after the last one; state carries over, so calls
// can be chained.
float run(const rd::ModSourceSettings& s, rd::ModSourceState& state, const rd::ModSubBlock& b, int count,
          juce::Random& random)
{
    float v = 0.0f;
    for (int i = 0; i < count; ++i)
        v = rd::advanceModSource(s, state, b, rate48k, random);
    return v;
}

// The phase is in cycles, so 0.25 means 90 degrees.
rd::ModSourceSettings lfo(int shape, double rateHz, double phaseCycles = 0.0, int sync = 0)
{
    rd::ModSourceSettings s;
    s.type = (int) rd::ModType::lfo;
    s.shape = shape;
    s.rateHz = rateHz;
    s.phase = phaseCycles;
    s.sync = sync;
    return s;
}

// Reference waveforms written piecewise, independent of the implementation.
double referenceShape(int shape, double p)
{
    // Shapes 0 to 4 are sine, triangle, saw up, saw down and square; the triangle rises from 0 to
    // +1 at p = 0.25, so p = 0.6 gives 2 - 2.4 = -0.4.
    switch (shape)
    {
        case 0: return std::sin(2.0 * pi * p);
        case 1: return p < 0.25 ? 4.0 * p : (p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0);
        case 2: return 2.0 * p - 1.0;
        case 3: return 1.0 - 2.0 * p;
        case 4: return p < 0.5 ? 1.0 : -1.0;
        default: return 0.0;
    }
}
} // namespace

//==============================================================================
TEST(ModulationLfo, EveryShapeMatchesItsWaveform)
{
    // Includes the points either side of the square's switch at 0.5, and 0.9999 just before the
    // wrap.
    const double phases[] = { 0.0, 0.1, 0.25, 0.4, 0.4999, 0.5, 0.6, 0.75, 0.9, 0.9999 };
    for (int shape = 0; shape < 5; ++shape)
        for (double p : phases)
            EXPECT_NEAR(rd::lfoShapeValue(shape, p), referenceShape(shape, p), 1e-6) << "shape " << shape << " p " << p;

    EXPECT_FLOAT_EQ(rd::lfoShapeValue(1, 0.25), 1.0f);
    EXPECT_FLOAT_EQ(rd::lfoShapeValue(1, 0.75), -1.0f);
    // A shape index outside 0 to 4 gives 0.
    EXPECT_EQ(rd::lfoShapeValue(7, 0.3), 0.0f);
}

TEST(ModulationLfo, FreeRunningPhaseFollowsRateAndOffset)
{
    struct Case
    {
        int shape;
        double rateHz, phase;
        int subBlocks;
    };
    const Case cases[] = {
        { 0, 1.0, 0.0, 1 },    // sin(2 pi 64 / 48000)
        { 0, 3.7, 0.25, 40 },
        { 1, 10.0, 0.0, 17 },
        { 2, 0.5, 0.5, 100 },
        { 3, 40.0, 0.1, 333 }, // wraps many times
        { 4, 2.0, 0.5, 1 },    // square at 180 degrees starts low
    };
    juce::Random random(1);
    for (const auto& c : cases)
    {
        rd::ModSourceState state;
        const float v = run(lfo(c.shape, c.rateHz, c.phase), state, silentBlock(), c.subBlocks, random);
        // Cycles elapsed = rate x 64 x sub-blocks / 48000; for 40 Hz over 333 sub-blocks that is
        // 17.76, and with phase 0.1 the fractional phase is 0.86, so the saw down gives 1 - 1.72 =
        // -0.72.
        const double elapsed = c.rateHz * c.subBlocks * subBlockLength / rate48k;
        const double p = elapsed + c.phase - std::floor(elapsed + c.phase);
        EXPECT_NEAR(v, referenceShape(c.shape, p), 1e-5) << "shape " << c.shape << " rate " << c.rateHz;
        // The stored phase is kept wrapped into [0, 1) however many cycles pass.
        EXPECT_GE(state.lfoPhase, 0.0);
        EXPECT_LT(state.lfoPhase, 1.0);
        EXPECT_EQ(state.value, v);
    }

    rd::ModSourceState state;
    // After one sub-block the value is taken at the end of its 64 samples, not at phase 0.
    EXPECT_FLOAT_EQ(run(lfo(0, 1.0), state, silentBlock(), 1, random), (float) std::sin(2.0 * pi * 64.0 / 48000.0));
    rd::ModSourceState square;
    EXPECT_EQ(run(lfo(4, 1.0, 0.5), square, silentBlock(), 1, random), -1.0f);
}

TEST(ModulationLfo, SyncedRateComesFromTempo)
{
    struct Case
    {
        int sync;
        double tempo, expectedHz;
    };
    const Case cases[] = {
        { 1, 120.0, 2.0 / 16.0 }, { 3, 120.0, 0.5 },        { 5, 120.0, 2.0 },        { 8, 90.0, 12.0 },
        { 9, 120.0, 3.0 },        { 11, 120.0, 12.0 },       { 12, 120.0, 2.0 / 1.5 }, { 13, 60.0, 1.0 / 0.75 },
        { 40, 60.0, 1.0 / 0.75 }, // out of range: last item
        { 5, 0.0, 0.0 },          { 5, std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { 5, std::numeric_limits<double>::infinity(), 0.0 }, { 5, -120.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(rd::modSourceRate(lfo(0, 7.0, 0.0, c.sync), c.tempo), c.expectedHz, 1e-12) << "sync " << c.sync;

    // Sync 0, or a negative sync, falls back to the free rate of 7 Hz.
    EXPECT_DOUBLE_EQ(rd::modSourceRate(lfo(0, 7.0, 0.0, 0), 120.0), 7.0);
    EXPECT_DOUBLE_EQ(rd::modSourceRate(lfo(0, 7.0, 0.0, -3), 120.0), 7.0);

    // Host stopped: runs freely at the tempo rate (1/4 at 120 BPM = 2 Hz).
    juce::Random random(1);
    rd::ModSourceState state;
    // The 99 Hz free rate is ignored because sync 5 is set; with no song position the LFO runs
    // freely at the tempo rate.
    const float v = run(lfo(2, 99.0, 0.0, 5), state, silentBlock(120.0), 30, random);
    // 2 Hz x 30 x 64 / 48000 = 0.08 cycles, so the saw up gives 2 x 0.08 - 1 = -0.84.
    const double p = 2.0 * 30 * 64 / 48000.0;
    EXPECT_NEAR(state.lfoPhase, p, 1e-12);
    EXPECT_NEAR(v, 2.0 * p - 1.0, 1e-6);
}

TEST(ModulationLfo, SyncedLfoFollowsSongPositionWhilePlaying)
{
    struct Case
    {
        int sync, shape;
        double phase, position, expected;
    };
    // For the first case, one cycle per quarter makes 2.25 quarters a phase of 0.25, so the saw
    // gives -0.5; the 1/8 triplet lasts a third of a quarter, so 1/12 of a quarter is a quarter
    // cycle, where the triangle peaks.
    const Case cases[] = {
        { 5, 2, 0.0, 2.25, -0.5 },  // 1/4, saw up, quarter into the cycle
        { 3, 0, 0.25, 6.0, -1.0 },  // 1 bar: 1.5 cycles + 90 degrees
        { 7, 4, 0.0, 0.375, -1.0 }, // 1/16: 1.5 cycles
        { 10, 1, 0.0, 1.0 / 12.0, 1.0 }, // 1/8 triplet: a quarter cycle
    };
    juce::Random random(1);
    for (const auto& c : cases)
    {
        rd::ModSourceState state;
        // A preset free phase shows that following the song position leaves the free phase
        // untouched.
        state.lfoPhase = 0.3;
        auto b = silentBlock(120.0);
        b.hasSongPosition = true;
        b.songPositionQuarters = c.position;
        EXPECT_NEAR(rd::advanceModSource(lfo(c.shape, 1.0, c.phase, c.sync), state, b, rate48k, random), c.expected,
                    1e-6)
            << "sync " << c.sync;
        EXPECT_EQ(state.lfoPhase, 0.3); // the free phase is kept for when the host stops
    }

    // A free LFO ignores the song position; a broken position falls back to the free phase.
    for (double position : { 5.0, std::numeric_limits<double>::quiet_NaN() })
    {
        rd::ModSourceState state;
        auto b = silentBlock(120.0);
        b.hasSongPosition = true;
        b.songPositionQuarters = position;
        // A position of 5 is paired with a free LFO (sync 0), and the NaN position with a synced
        // one (sync 5).
        const int sync = std::isnan(position) ? 5 : 0;
        const float v = rd::advanceModSource(lfo(2, 1.0, 0.0, sync), state, b, rate48k, random);
        EXPECT_TRUE(std::isfinite(v));
        // In both cases the free phase advanced from 0, which shows that the free path ran.
        EXPECT_GT(state.lfoPhase, 0.0);
    }
}

//==============================================================================
namespace
{
rd::ModSourceSettings follower(double attackMs, double releaseMs, double sensDb = 0.0, int input = 0)
{
    rd::ModSourceSettings s;
    s.type = (int) rd::ModType::follower;
    s.attackMs = attackMs;
    s.releaseMs = releaseMs;
    s.sensitivityDb = sensDb;
    s.input = input;
    return s;
}
} // namespace

TEST(ModulationFollower, AttackAndReleaseFollowTheirTimeConstants)
{
    juce::Random random(1);
    // Per-sample one-pole coefficients exp(-1 / (tau x fs)); 10 ms at 48 kHz is 480 samples.
    const double attack = std::exp(-1.0 / (0.010 * rate48k));
    const double release = std::exp(-1.0 / (0.150 * rate48k));

    SubBlockFeed loud({ 1.0f }, {});
    rd::ModSourceState state;
    run(follower(10.0, 150.0), state, loud.block(), 5, random);
    // From 0 toward a steady 1 over 5 x 64 = 320 samples, the envelope reaches 1 - a^320.
    EXPECT_NEAR(state.envelope, 1.0 - std::pow(attack, 5 * 64), 1e-9);

    SubBlockFeed silent({ 0.0f }, {});
    // Starting from 1 with silence, it decays to release^448 after 7 x 64 samples.
    state.envelope = 1.0;
    run(follower(10.0, 150.0), state, silent.block(), 7, random);
    EXPECT_NEAR(state.envelope, std::pow(release, 7 * 64), 1e-9);
}

TEST(ModulationFollower, LevelMapsMinus48To0dBFSOntoZeroToOne)
{
    struct Case
    {
        float level;
        double sensDb, expected;
    };
    // The mapping is linear in dB from -48 dBFS (0) to 0 dBFS (1); -24 dBFS gives 0.5, and -36 +
    // 24 = -12 dB gives (48 - 12) / 48 = 0.75.
    const Case cases[] = {
        { 1.0f, 0.0, 1.0 },
        { 0.001f, 0.0, 0.0 },          // -60 dBFS
        { 0.0158489319f, 24.0, 0.75 }, // -36 dBFS + 24 dB
        { 0.0630957344f, 0.0, 0.5 },   // -24 dBFS
        { 0.0f, 24.0, 0.0 },
    };
    juce::Random random(1);
    for (const auto& c : cases)
    {
        SubBlockFeed feed({ c.level, c.level }, {});
        rd::ModSourceState state;
        // 200 sub-blocks with a 1 ms attack leave the envelope settled at the level.
        const float v = run(follower(1.0, 5.0, c.sensDb), state, feed.block(), 200, random);
        EXPECT_NEAR(v, c.expected, 1e-4) << "level " << c.level;
    }
}

TEST(ModulationFollower, ListensToTheChosenInputAndTheLouderChannel)
{
    struct Case
    {
        const char* name;
        std::vector<float> main, sidechain;
        int input;
        double expectedPeak;
    };
    // Channels are combined by absolute peak, so -0.5 beats 0.1; a sidechain that is not chosen is
    // ignored, and a chosen but missing sidechain falls back to main.
    const Case cases[] = {
        { "main, stereo peak", { 0.1f, -0.5f }, { 0.9f }, 0, 0.5 },
        { "sidechain chosen", { 0.1f }, { 0.25f, -0.8f }, 1, 0.8 },
        { "sidechain missing: main", { 0.3f }, {}, 1, 0.3 },
        { "no channels: silence", {}, {}, 0, 0.0 },
    };
    juce::Random random(1);
    for (const auto& c : cases)
    {
        SubBlockFeed feed(c.main, c.sidechain);
        rd::ModSourceState state;
        // A 0.1 ms attack over 100 sub-blocks settles the envelope on the constant peak.
        run(follower(0.1, 5.0, 0.0, c.input), state, feed.block(), 100, random);
        EXPECT_NEAR(state.envelope, c.expectedPeak, 1e-6) << c.name;
    }
}

TEST(ModulationFollower, NonFiniteInputDoesNotStickTheEnvelope)
{
    juce::Random random(1);
    rd::ModSourceState state;
    // Infinity, NaN and a finite but huge 3e38 are tried in turn.
    for (float bad : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 3.0e38f })
    {
        SubBlockFeed broken({ bad, 0.5f }, {});
        // The state is shared across the loop, so each bad input starts from whatever the previous
        // one left.
        const float v = run(follower(1.0, 5.0), state, broken.block(), 2, random);
        EXPECT_TRUE(std::isfinite(state.envelope)) << bad;
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << bad;
    }

    SubBlockFeed silent({ 0.0f }, {});
    // Silence afterwards must bring the value down to exactly 0, so no bad value lingers in the
    // state.
    EXPECT_EQ(run(follower(1.0, 5.0), state, silent.block(), 200, random), 0.0f);
}

//==============================================================================
namespace
{
rd::ModSourceSettings randomSource(double rateHz, double smooth)
{
    rd::ModSourceSettings s;
    s.type = (int) rd::ModType::random;
    s.rateHz = rateHz;
    s.smooth = smooth;
    return s;
}

// A fresh generator and fresh state on each call, so two calls with equal seeds must give equal
// sequences.
std::vector<float> randomSequence(juce::int64 seed, double rateHz, int subBlocks)
{
    juce::Random random(seed);
    rd::ModSourceState state;
    std::vector<float> values;
    for (int i = 0; i < subBlocks; ++i)
        values.push_back(rd::advanceModSource(randomSource(rateHz, 0.0), state, silentBlock(), rate48k, random));
    return values;
}
} // namespace

TEST(ModulationRandom, StaysInRangeAndRepeatsWithTheSameSeed)
{
    // At 40 Hz one step is 1200 samples, 18.75 sub-blocks, so 4000 sub-blocks take in about 213
    // steps.
    const auto a = randomSequence(1234, 40.0, 4000);
    const auto b = randomSequence(1234, 40.0, 4000);
    const auto c = randomSequence(4321, 40.0, 4000);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    float lo = 1.0f, hi = -1.0f;
    for (float v : a)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_LT(lo, -0.9f); // the values spread over the whole range
    EXPECT_GT(hi, 0.9f);

    // Before the first step ends the source sits at 0.
    EXPECT_EQ(randomSequence(1234, 1.0, 10).back(), 0.0f);
}

TEST(ModulationRandom, SmoothGlidesOverItsShareOfTheStepThenHolds)
{
    // 2 Hz: one step is 0.5 s = 375 sub-blocks of 64 at 48 kHz; smooth 50%
    // glides over the first 0.25 s.
    juce::Random random(99);
    rd::ModSourceState state;
    const auto s = randomSource(2.0, 0.5);
    int subBlocks = 0;
    // Runs until randomTo becomes non-zero, which marks the end of the first step; the 400 limit
    // stops a stuck source.
    while (state.randomTo == 0.0f && subBlocks < 400)
    {
        rd::advanceModSource(s, state, silentBlock(), rate48k, random);
        ++subBlocks;
    }
    ASSERT_NEAR(subBlocks, 375, 1);
    const float from = state.randomFrom, to = state.randomTo;
    EXPECT_EQ(from, 0.0f); // starts from 0 after preparation
    EXPECT_NE(to, 0.0f);
    // While the step phase is below the smooth share, the value glides linearly: from + (to -
    // from) x phase / 0.5.
    EXPECT_NEAR(state.value, from + (to - from) * (state.randomPhase / 0.5), 1e-6);

    // 93 sub-blocks is 0.124 s, 0.248 of the 0.5 s step, which is about halfway through the glide.
    const float quarter = run(s, state, silentBlock(), 93, random); // about 1/4 into the step
    const double t = state.randomPhase / 0.5;
    EXPECT_NEAR(t, 0.5, 0.01);
    EXPECT_NEAR(quarter, from + (to - from) * t, 1e-6);

    // 100 more sub-blocks put the phase at about 0.515, past the glide, so the value holds exactly
    // at to.
    const float held = run(s, state, silentBlock(), 100, random);
    EXPECT_EQ(held, to);
    EXPECT_EQ(run(s, state, silentBlock(), 100, random), to);

    // Next step: the old target becomes the start.
    run(s, state, silentBlock(), 100, random);
    EXPECT_EQ(state.randomFrom, to);
}

TEST(ModulationRandom, VeryFastStepsStayBoundedAndCheap)
{
    juce::Random random(5);
    rd::ModSourceState state;
    auto s = randomSource(0.0, 0.0);
    // The free rate is 0, so only sync decides the step rate.
    s.sync = 8;                                  // 1/32
    const auto b = silentBlock(1.0e6);           // absurd host tempo: thousands of steps per sub-block
    for (int i = 0; i < 100; ++i)
    {
        const float v = rd::advanceModSource(s, state, b, rate48k, random);
        ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
        // The step phase must stay within [0, 1) however many steps fall inside one sub-block.
        ASSERT_TRUE(state.randomPhase >= 0.0 && state.randomPhase < 1.0);
    }
}

//==============================================================================
TEST(ModulationAmounts, AddInNormalisedSpaceAndClampAtBothEnds)
{
    // Over -24 to 24, 0 sits at normalised 0.5, so +0.25 gives 0.75, which is 12; +1.2 gives 1.7,
    // which is clamped to 24.
    const juce::NormalisableRange<float> linear(-24.0f, 24.0f);
    juce::NormalisableRange<float> logFreq(10.0f, 30000.0f);
    // Skewed so that the geometric mean, about 548 Hz, sits at the centre, giving a logarithmic
    // feel.
    logFreq.setSkewForCentre(std::sqrt(10.0f * 30000.0f));

    struct Case
    {
        const juce::NormalisableRange<float>* range;
        float amount, plain, expected;
    };
    // A plain value of 40 lies above the range, so it starts from normalised 1 and +0.1 is clamped
    // back to 24; -30 starts from 0.
    const Case cases[] = {
        { &linear, 0.25f, 0.0f, 12.0f },
        { &linear, -0.25f, 0.0f, -12.0f },
        { &linear, 1.2f, 0.0f, 24.0f },    // clamped high
        { &linear, -1.2f, 0.0f, -24.0f },  // clamped low
        { &linear, 0.1f, 40.0f, 24.0f },   // plain beyond the range starts from its end
        { &linear, -0.5f, -30.0f, -24.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(rd::applyModAmount(*c.range, c.amount, c.plain), c.expected, 1e-4)
            << c.amount << " on " << c.plain;

    // On a logarithmic scale the amount moves along the control's own curve.
    const float u = logFreq.convertTo0to1(1000.0f);
    // The 1e-2 tolerance in Hz allows for float error in the skewed conversion.
    EXPECT_NEAR(rd::applyModAmount(logFreq, 0.1f, 1000.0f), logFreq.convertFrom0to1(u + 0.1f), 1e-2);
    EXPECT_EQ(rd::applyModAmount(logFreq, 2.0f, 1000.0f), 30000.0f);
    EXPECT_EQ(rd::applyModAmount(logFreq, -2.0f, 1000.0f), 10.0f);

    // Exactly 0 returns the very same bits, even off the range's grid or outside it.
    for (float plain : { 1234.5677f, 0.1f, 99999.0f, -0.0f })
    {
        const float out = rd::applyModAmount(logFreq, 0.0f, plain);
        EXPECT_EQ(std::memcmp(&out, &plain, sizeof(float)), 0) << plain;
    }
}

TEST(ModulationAmounts, SmoothingHasA4msTimeConstantAndSnapsToZero)
{
    // The per-sub-block coefficient is 1 - exp(-64 / 192) = 1 - exp(-1/3), which is a 4 ms time
    // constant at 48 kHz.
    const float k = (float) (1.0 - std::exp(-64.0 / (0.004 * rate48k)));
    float amount[1] = { 0.0f };
    const float one[1] = { 1.0f }, zero[1] = { 0.0f };

    for (int i = 0; i < 3; ++i) // 3 x 64 samples = 4 ms
        rd::smoothModAmounts(amount, one, 1, k);
    // Three steps from 0 toward 1 give 1 - (1 - k)^3 = 1 - e^-1, about 0.632.
    EXPECT_NEAR(amount[0], 1.0 - std::exp(-1.0), 1e-5);

    int steps = 0;
    while (amount[0] != 0.0f && steps < 1000)
    {
        rd::smoothModAmounts(amount, zero, 1, k);
        ++steps;
    }
    EXPECT_EQ(amount[0], 0.0f);
    // A plain exponential in float would crawl through tiny values for far longer, so the smoother
    // must snap to exactly 0.
    EXPECT_LT(steps, 60); // settles within a few dozen sub-blocks, not asymptotically

    // A NaN amount must be cleared on the next call rather than spreading into the target sum.
    amount[0] = std::numeric_limits<float>::quiet_NaN();
    rd::smoothModAmounts(amount, one, 1, k);
    EXPECT_TRUE(std::isfinite(amount[0]));
    rd::smoothModAmounts(amount, one, 1, k);
    EXPECT_GT(amount[0], 0.0f);
}

//==============================================================================
// The processor's matrix, driven through its parameters.
namespace
{
// Drives a real processor's matrix through its parameter tree.
class ModulationMatrix : public ::testing::Test
{
protected:
    ResonidaProcessor processor;

    void SetUp() override
    {
        // One range per target is required for indexing modTargetRanges by target.
        ASSERT_EQ(processor.modTargetRanges.size(), (size_t) rd::numModTargets);
        // Every test starts from prepared state at 48 kHz.
        processor.prepareModulation(rate48k);
    }

    void set(const juce::String& id, float plain) { harness::setPlain(processor.apvts, id, plain); }

    // Modulator 1 as a square LFO that stays high for the whole test.
    void holdSourceHigh(int source = 1)
    {
        const auto m = "m" + juce::String(source) + "_";
        set(m + "type", 0.0f);
        set(m + "shape", 4.0f);
        set(m + "rate", 0.01f);
        set(m + "phase", 0.0f);
        set(m + "sync", 0.0f);
    }

    // Route and source numbers are 1-based in the IDs; src 0 is Off, and amt is in percent.
    void route(int index, int source, int target, float amountPercent)
    {
        const auto r = "r" + juce::String(index) + "_";
        set(r + "src", (float) source);
        set(r + "dst", (float) target);
        set(r + "amt", amountPercent);
    }

    // Settings are read once per batch, and the published atomics change only in
    // publishModulation.
    void runSubBlocks(int count)
    {
        processor.readModSourceSettings();
        for (int i = 0; i < count; ++i)
            processor.runModulation(silentBlock());
        processor.publishModulation();
    }
};
} // namespace

TEST_F(ModulationMatrix, RouteMovesBandFrequencyByItsAmount)
{
    holdSourceHigh();
    route(1, 1, 0, 50.0f); // EQ 1 Frequency
    set("b1_freq", 440.0f);
    runSubBlocks(200);

    EXPECT_EQ(processor.modSourceValues[0].load(), 1.0f);
    // 50% becomes 0.5 in normalised space once smoothing has settled.
    EXPECT_NEAR(processor.modAmountsDisplay[0].load(), 0.5f, 1e-6);

    const float plain = harness::getPlain(processor.apvts, "b1_freq"); // 440 after the parameter's round trip
    ASSERT_NEAR(plain, 440.0f, 1e-3f);
    const auto& range = processor.modTargetRanges[0];
    // The expected value is the plain value moved by +0.5 along the target's own normalised range.
    const float expected = range.convertFrom0to1(range.convertTo0to1(plain) + 0.5f);
    EXPECT_GT(expected, plain * 4.0f); // a big move on the logarithmic scale
    EXPECT_NEAR(processor.displayModulated(0, plain), expected, expected * 1e-5f);
    EXPECT_NEAR(processor.modulated(0, plain), expected, expected * 1e-5f);
    EXPECT_NEAR(processor.targetValue(0, true), expected, expected * 1e-5f);
    // targetValue with false gives the unmodulated plain value.
    EXPECT_EQ(processor.targetValue(0, false), plain);

    // Other targets stay put.
    EXPECT_EQ(processor.displayModulated(1, 3.0f), 3.0f);
    EXPECT_EQ(processor.modulated(3, 440.0f), 440.0f);
}

TEST_F(ModulationMatrix, RoutesOnOneTargetSumAndClamp)
{
    struct Case
    {
        const char* name;
        std::vector<float> amounts;
        float expectedDb;
    };
    const Case cases[] = {
        { "two +60% clamp at the top", { 60.0f, 60.0f }, 24.0f },
        { "two -60% clamp at the bottom", { -60.0f, -60.0f }, -24.0f },
        { "three routes add", { 30.0f, 20.0f, -10.0f }, 0.4f * 48.0f },
        { "single full route", { 100.0f }, 24.0f },
    };
    holdSourceHigh();
    for (const auto& c : cases)
    {
        // Resets every route to src 0, Off, so routes from the previous case drop out; their 25%
        // does nothing while Off.
        for (int r = 1; r <= rd::numModRoutes; ++r)
            route(r, 0, 0, 25.0f);
        int r = 1;
        for (float amt : c.amounts)
            route(r++, 1, 114, amt); // output gain
        route(r, 0, 114, 100.0f);    // an Off route adds nothing
        // 300 sub-blocks let the 4 ms smoothing settle fully.
        runSubBlocks(300);

        float sum = 0.0f;
        for (float amt : c.amounts)
            sum += amt * 0.01f;
        // modTargetSums holds the unclamped sum; for example 0.3 + 0.2 - 0.1 = 0.4, giving 0.5 +
        // 0.4 = 0.9, which is 19.2 dB.
        EXPECT_NEAR(processor.modTargetSums[114], sum, 1e-5) << c.name;
        EXPECT_NEAR(processor.modulated(114, 0.0f), c.expectedDb, 1e-3) << c.name;
        EXPECT_NEAR(processor.displayModulated(114, 0.0f), c.expectedDb, 1e-3) << c.name;
    }
}

TEST_F(ModulationMatrix, ZeroAmountLeavesEveryPlainValueBitIdentical)
{
    holdSourceHigh();
    route(1, 1, 114, 100.0f);
    runSubBlocks(50);
    EXPECT_NE(processor.modulated(114, 0.0f), 0.0f);

    // Switching the route off: the amount decays and then becomes exactly 0.
    route(1, 0, 114, 100.0f);
    runSubBlocks(100);
    EXPECT_EQ(processor.modAmounts[114], 0.0f);

    for (int t = 0; t < rd::numModTargets; ++t)
    {
        const auto& range = processor.modTargetRanges[(size_t) t];
        // A value that does not survive a trip through normalised space.
        const float plain = std::nextafter(range.convertFrom0to1(0.377f), range.end);
        const float a = processor.modulated(t, plain);
        const float b = processor.displayModulated(t, plain);
        ASSERT_EQ(std::memcmp(&a, &plain, sizeof(float)), 0) << t;
        ASSERT_EQ(std::memcmp(&b, &plain, sizeof(float)), 0) << t;
        ASSERT_EQ(processor.targetValue(t, true), processor.targetValue(t, false)) << t;
    }
}

TEST_F(ModulationMatrix, EveryTargetReadsItsOwnParameter)
{
    // Distinct values everywhere, so a target wired to another target's
    // parameter shows up.
    const auto& targets = rd::modulationTargets();
    // Normalised values 0.1 + 0.004t run from 0.1 to 0.896, distinct for all 200 targets.
    for (size_t t = 0; t < targets.size(); ++t)
        processor.apvts.getParameter(targets[t].paramID)->setValueNotifyingHost(0.1f + 0.004f * (float) t);

    for (size_t t = 0; t < targets.size(); ++t)
    {
        auto* p = processor.apvts.getParameter(targets[t].paramID);
        const float expected = p->convertFrom0to1(p->getValue());
        // The tolerance is relative, since targets span Hz, dB and percent.
        EXPECT_NEAR(processor.targetValue((int) t, false), expected, std::abs(expected) * 1e-6f) << targets[t].paramID;
    }
}

TEST_F(ModulationMatrix, PreparationResetsTheRunningStateButNotThePublishedCopy)
{
    holdSourceHigh();
    set("m2_type", 2.0f); // random
    set("m2_rate", 40.0f);
    // Routes Mod 1 at -30% to target 5, so there is a published amount to check after preparation.
    route(1, 1, 5, -30.0f);
    runSubBlocks(100);
    const float published = processor.modAmountsDisplay[5].load();
    EXPECT_NEAR(published, -0.3f, 1e-5);

    // Preparation clears the running state; the published atomics are left for the editor until
    // the next publish.
    processor.prepareModulation(96000.0);
    EXPECT_EQ(processor.modSampleRate, 96000.0);
    EXPECT_EQ(processor.modAmounts[5], 0.0f);
    EXPECT_EQ(processor.modTargetSums[5], 0.0f);
    for (const auto& s : processor.modSourceStates)
    {
        EXPECT_EQ(s.value, 0.0f);
        EXPECT_EQ(s.lfoPhase, 0.0);
        EXPECT_EQ(s.randomTo, 0.0f);
    }
    EXPECT_EQ(processor.modAmountsDisplay[5].load(), published);
    EXPECT_EQ(processor.modSourceValues[0].load(), 1.0f);
}

TEST_F(ModulationMatrix, SourceSettingsComeFromTheModulatorParameters)
{
    set("m3_type", 1.0f);
    set("m3_shape", 3.0f);
    set("m3_rate", 4.0f);
    set("m3_sync", 6.0f);
    set("m3_phase", 90.0f);
    set("m3_attack", 5.0f);
    set("m3_release", 200.0f);
    set("m3_sens", 6.0f);
    set("m3_input", 1.0f);
    set("m3_smooth", 40.0f);
    processor.readModSourceSettings();

    const auto& s = processor.modSourceSettings[2];
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.shape, 3);
    EXPECT_EQ(s.sync, 6);
    EXPECT_EQ(s.input, 1);
    EXPECT_NEAR(s.rateHz, 4.0, 1e-4);
    // The phase parameter is in degrees, so 90 becomes 0.25 cycles, and smooth in percent becomes
    // 0.4.
    EXPECT_NEAR(s.phase, 0.25, 1e-6);
    EXPECT_NEAR(s.attackMs, 5.0, 1e-4);
    EXPECT_NEAR(s.releaseMs, 200.0, 1e-3);
    EXPECT_NEAR(s.sensitivityDb, 6.0, 1e-5);
    EXPECT_NEAR(s.smooth, 0.4, 1e-6);
}

TEST_F(ModulationMatrix, BlockFunctionStepPassesTempoPositionAndSidechain)
{
    set("m1_type", 0.0f);
    set("m1_shape", 2.0f); // saw up
    set("m1_sync", 5.0f);  // 1/4
    set("m2_type", 1.0f);  // follower on the sidechain
    set("m2_input", 1.0f);
    set("m2_attack", 0.1f);
    set("m3_type", 1.0f);  // follower on the main input
    set("m3_attack", 0.1f);
    processor.readModSourceSettings();

    // Main at 0.001 is -60 dBFS, below the -48 dB floor, so its follower reads 0, while the
    // sidechain at 1.0 reads 1.
    std::vector<float> left(64, 0.001f), right(64, 0.001f), side(64, 1.0f);
    BlockContext block;
    block.bpm = 120.0;
    SubBlock sub;
    sub.numSamples = 64;
    sub.main = { left.data(), right.data() };
    sub.numMain = 2;
    // One sidechain channel; numSidechain limits reads to it, so the second pointer is not used.
    sub.sidechain = { side.data(), nullptr };
    sub.numSidechain = 1;
    sub.hasSongPosition = true;
    // With the 1/4 sync saw up, 2.25 quarters gives a phase of 0.25, which is -0.5.
    sub.songPositionQn = 2.25;

    // 20 sub-blocks with a 0.1 ms attack settle both followers.
    for (int i = 0; i < 20; ++i)
        processor.runModulation(block, sub);
    processor.publishModulation();

    EXPECT_NEAR(processor.modSourceValues[0].load(), -0.5f, 1e-6);
    EXPECT_NEAR(processor.modSourceValues[1].load(), 1.0f, 1e-4);
    EXPECT_EQ(processor.modSourceValues[2].load(), 0.0f); // -60 dBFS
}

TEST_F(ModulationMatrix, AmountFollowsASumStepWithA4msTimeConstant)
{
    holdSourceHigh();
    route(1, 1, 114, 100.0f);
    // 3 x 64 = 192 samples, which is 4 ms at 48 kHz.
    runSubBlocks(3); // 3 x 64 samples at 48 kHz = 4 ms
    EXPECT_NEAR(processor.modAmountsDisplay[114].load(), 1.0 - std::exp(-1.0), 1e-4);

    // The same 4 ms at 96 kHz takes twice the samples.
    processor.prepareModulation(96000.0);
    // 6 x 64 = 384 samples, also 4 ms at 96 kHz, so the coefficient must follow the sample rate.
    runSubBlocks(6);
    EXPECT_NEAR(processor.modAmountsDisplay[114].load(), 1.0 - std::exp(-1.0), 1e-4);
}
