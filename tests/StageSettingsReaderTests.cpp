/*
 * Checks the settings readers for the ADT, tape and compressor stages. Each reader reads raw
 * values through a pointer table indexed by column and returns a settings struct, with percentage
 * columns turned into fractions. FakeTable stands in for the parameter tree's storage, and
 * Modulation supplies per-target amounts and ranges through a ModulationView. Passing PlainValues
 * gives unmodulated readings. Passing a view normalises a targeted value in its range, adds the
 * amount, clamps and maps back, while a zero amount returns the plain value untouched.
 */
#include <gtest/gtest.h>

#include "dsp/FinalStageSettings.h"

#include <array>
#include <vector>

namespace
{
// Raw values behind a pointer table, as the parameter tree would hold them.
template <size_t N>
struct FakeTable
{
    // The pointers aim at this object's own atomics, so they are valid only while this FakeTable
    // lives.
    std::array<std::atomic<float>, N> values {};
    std::array<rd::RawValue, N> pointers {};

    FakeTable()
    {
        for (size_t i = 0; i < N; ++i)
            pointers[i] = &values[i];
    }

    // Takes the int column constants from the reader enums and stores through the atomic, as the
    // live tree would.
    void set(int column, float v) { values[(size_t) column].store(v); }
};

struct Modulation
{
    // Amounts are indexed by modulation target and all start at zero, which the readers treat as
    // no modulation.
    std::array<float, rd::numModTargets> amounts {};
    // Every target defaults to a linear 0..100 range, so an amount of 0.5 there adds 50 to the
    // plain value.
    std::vector<juce::NormalisableRange<float>> ranges =
        std::vector<juce::NormalisableRange<float>>(rd::numModTargets, juce::NormalisableRange<float>(0.0f, 100.0f));

    rd::ModulationView view() const { return { amounts.data(), ranges.data() }; }
};
} // namespace

TEST(StageSettingsReaders, AdtReadsEveryColumnAndScalesPercentages)
{
    FakeTable<rd::AdtCol::count> t;
    // Percentage columns are expected back divided by 100, for example 40 becomes 0.4 and -50
    // becomes -0.5. Frequencies, times, rate and level pass through unchanged, and switch columns
    // read 1 as true and 0 as false.
    const float raw[rd::AdtCol::count] = { 1, 1, 250, 6000, 22, 40, 1.5f, 30, -50, 80, -60, -4.5f, 1,
                                           1, 1, 55, 150, 35, 1, 0, 20, 60, 45, -30, 75 };
    for (int c = 0; c < rd::AdtCol::count; ++c)
        t.set(c, raw[c]);

    const auto s = rd::readAdtSettings(t.pointers, rd::PlainValues {});
    EXPECT_TRUE(s.on);
    EXPECT_TRUE(s.bandOnly);
    EXPECT_FLOAT_EQ(s.lowHz, 250.0f);
    EXPECT_FLOAT_EQ(s.highHz, 6000.0f);
    EXPECT_FLOAT_EQ(s.delayMs, 22.0f);
    EXPECT_FLOAT_EQ(s.depth, 0.4f);
    EXPECT_FLOAT_EQ(s.rateHz, 1.5f);
    EXPECT_FLOAT_EQ(s.drift, 0.3f);
    EXPECT_FLOAT_EQ(s.feedback, -0.5f);
    EXPECT_FLOAT_EQ(s.spread, 0.8f);
    EXPECT_FLOAT_EQ(s.tone, -0.6f);
    EXPECT_FLOAT_EQ(s.levelDb, -4.5f); // a level, not a percentage
    EXPECT_TRUE(s.flip);
    EXPECT_TRUE(s.rotaryOn);
    EXPECT_TRUE(s.rotary.fast);
    EXPECT_FLOAT_EQ(s.rotary.depth, 0.55f);
    EXPECT_FLOAT_EQ(s.rotary.speed, 1.5f);
    EXPECT_FLOAT_EQ(s.rotary.wobble, 0.35f);
    EXPECT_TRUE(s.rotary.brake);
    EXPECT_FALSE(s.rotaryAll);
    EXPECT_FLOAT_EQ(s.rotary.drive, 0.2f);
    EXPECT_FLOAT_EQ(s.rotary.hornPeak, 0.6f);
    EXPECT_FLOAT_EQ(s.rotary.distance, 0.45f);
    EXPECT_FLOAT_EQ(s.rotary.balance, -0.3f);
    EXPECT_FLOAT_EQ(s.rotary.spread, 0.75f);
}

TEST(StageSettingsReaders, TapeAndCompressorReadTheirColumns)
{
    FakeTable<rd::TapeCol::count> tape;
    // A speed of 2.7 is expected back as the integer 2, so the reader drops the fraction rather
    // than rounding to the nearest value.
    const float tapeRaw[rd::TapeCol::count] = { 1, 2.7f, 9, -40, 70, 20, 35, 10, 65 };
    for (int c = 0; c < rd::TapeCol::count; ++c)
        tape.set(c, tapeRaw[c]);
    const auto ts = rd::readTapeSettings(tape.pointers, rd::PlainValues {});
    EXPECT_TRUE(ts.on);
    EXPECT_EQ(ts.speed, 2);
    EXPECT_FLOAT_EQ(ts.driveDb, 9.0f);
    EXPECT_FLOAT_EQ(ts.bias, -0.4f);
    EXPECT_FLOAT_EQ(ts.bump, 0.7f);
    EXPECT_FLOAT_EQ(ts.hfLoss, 0.2f);
    EXPECT_FLOAT_EQ(ts.wow, 0.35f);
    EXPECT_FLOAT_EQ(ts.hiss, 0.1f);
    EXPECT_FLOAT_EQ(ts.mix, 0.65f);

    FakeTable<rd::CompCol::count> comp;
    // The attack and release shapes read as integers and the sidechain high-pass stays in hertz.
    // Only percentage columns are divided by 100, such as curve (-50 to -0.5) and link (50 to
    // 0.5).
    const float compRaw[rd::CompCol::count] = { 1, -24, 3, 4, -50, -70, 2, 5, 80, 2, 3, 1, 1, 120, 4, 50, 3, 2, 75 };
    for (int c = 0; c < rd::CompCol::count; ++c)
        comp.set(c, compRaw[c]);
    const auto cs = rd::readCompSettings(comp.pointers, rd::PlainValues {});
    EXPECT_TRUE(cs.on);
    EXPECT_FLOAT_EQ(cs.thresh, -24.0f);
    EXPECT_FLOAT_EQ(cs.ratio, 3.0f);
    EXPECT_FLOAT_EQ(cs.knee, 4.0f);
    EXPECT_FLOAT_EQ(cs.curve, -0.5f);
    EXPECT_FLOAT_EQ(cs.expThresh, -70.0f);
    EXPECT_FLOAT_EQ(cs.expRatio, 2.0f);
    EXPECT_FLOAT_EQ(cs.attackMs, 5.0f);
    EXPECT_FLOAT_EQ(cs.releaseMs, 80.0f);
    EXPECT_EQ(cs.attackShape, 2);
    EXPECT_EQ(cs.releaseShape, 3);
    EXPECT_TRUE(cs.feedback);
    EXPECT_TRUE(cs.sidechain);
    EXPECT_FLOAT_EQ(cs.scHpfHz, 120.0f);
    EXPECT_FLOAT_EQ(cs.lookaheadMs, 4.0f);
    EXPECT_FLOAT_EQ(cs.link, 0.5f);
    EXPECT_FLOAT_EQ(cs.driveDb, 3.0f);
    EXPECT_FLOAT_EQ(cs.makeupDb, 2.0f);
    EXPECT_FLOAT_EQ(cs.mix, 0.75f);
    EXPECT_FALSE(cs.testTone); // the test signal is not a parameter
}

TEST(StageSettingsReaders, ModulationMovesOnlyTheModulatedTargets)
{
    FakeTable<rd::AdtCol::count> adt;
    adt.set(rd::AdtCol::delay, 18.0f);
    adt.set(rd::AdtCol::depth, 30.0f);
    adt.set(rd::AdtCol::level, -3.0f);
    adt.set(rd::AdtCol::rate, 0.6f);
    FakeTable<rd::TapeCol::count> tape;
    tape.set(rd::TapeCol::drive, 0.0f);
    tape.set(rd::TapeCol::wow, 15.0f);
    tape.set(rd::TapeCol::mix, 100.0f);
    FakeTable<rd::CompCol::count> comp;
    comp.set(rd::CompCol::thresh, -18.0f);
    comp.set(rd::CompCol::drive, 0.0f);
    comp.set(rd::CompCol::mix, 100.0f);

    Modulation mod;
    // A skewed range: modulation follows the control's own curve.
    mod.ranges[197] = juce::NormalisableRange<float>(0.5f, 60.0f, 0.0f, 0.3f);
    mod.ranges[199] = juce::NormalisableRange<float>(-30.0f, 6.0f);
    mod.ranges[191] = juce::NormalisableRange<float>(-12.0f, 24.0f);
    mod.ranges[194] = juce::NormalisableRange<float>(-60.0f, 0.0f);
    mod.ranges[195] = juce::NormalisableRange<float>(-12.0f, 24.0f);

    // Each pair is a target index and an amount. Traced through normalise, add, clamp to [0, 1]
    // and map back: tape drive 0 in -12..24 is 1/3, plus 0.25 gives 7/12, which is 9 dB. Comp
    // thresh -18 in -60..0 is 0.7, plus 0.5 clamps to 1, which is 0 dB. Comp drive 0 minus 0.25
    // gives 1/12, which is -9 dB.
    const float amounts[][2] = { { 197, 0.1f }, { 198, 0.2f }, { 199, -2.0f }, { 191, 0.25f }, { 192, 0.5f },
                                 { 193, -0.3f }, { 194, 0.5f }, { 195, -0.25f }, { 196, -0.5f } };
    for (const auto& a : amounts)
        mod.amounts[(size_t) a[0]] = a[1];

    // With the skewed range, the expected delay is computed through the range's own conversions
    // rather than written as a constant.
    const auto& delayRange = mod.ranges[197];
    const float expectedDelay = delayRange.convertFrom0to1(delayRange.convertTo0to1(18.0f) + 0.1f);

    const auto a = rd::readAdtSettings(adt.pointers, mod.view());
    EXPECT_NEAR(a.delayMs, expectedDelay, 1.0e-4f);
    // Depth 30 in 0..100 is 0.3; adding 0.2 gives 0.5, which maps back to 50 percent and is
    // returned as 0.5.
    EXPECT_NEAR(a.depth, 0.5f, 1.0e-4f);
    EXPECT_NEAR(a.levelDb, -30.0f, 1.0e-4f); // clamped at the bottom of the range
    EXPECT_NEAR(a.rateHz, 0.6f, 1.0e-4f);    // not a modulation target

    const auto t = rd::readTapeSettings(tape.pointers, mod.view());
    EXPECT_NEAR(t.driveDb, 9.0f, 1.0e-4f);
    // Wow 15 plus 0.5 of 0..100 gives 65 percent; mix 100 minus 0.3 gives 70 percent.
    EXPECT_NEAR(t.wow, 0.65f, 1.0e-4f);
    EXPECT_NEAR(t.mix, 0.7f, 1.0e-4f);

    const auto c = rd::readCompSettings(comp.pointers, mod.view());
    EXPECT_NEAR(c.thresh, 0.0f, 1.0e-4f);
    EXPECT_NEAR(c.driveDb, -9.0f, 1.0e-4f);
    EXPECT_NEAR(c.mix, 0.5f, 1.0e-4f);

    // An amount of exactly zero returns the plain value untouched, even outside the range.
    mod.amounts = {};
    adt.set(rd::AdtCol::delay, 75.0f);
    EXPECT_EQ(rd::readAdtSettings(adt.pointers, mod.view()).delayMs, 75.0f);
}
