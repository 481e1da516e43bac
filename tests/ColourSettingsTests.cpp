/*
 * Checks readSaturationSettings and readDelaySettings, which read raw parameter values through
 * tables of pointers and return settings structs. They return either plain values or values moved
 * by a ModulationView of per-target amounts and ranges. RawStore owns the atomic values a table
 * points to, and ModulationFixture owns the amounts and ranges behind the view. flatten lays each
 * settings struct out as floats so that changedFields can show exactly which field a target moved.
 * Each fixture binds its tables in its constructor, so set calls made later in a test are seen by
 * the next read.
 */
#include <gtest/gtest.h>

#include "dsp/DelaySettings.h"
#include "dsp/SatSettings.h"

#include <cmath>
#include <vector>

namespace
{
// Raw values behind a pointer table, as the parameter tree keeps them.
template <size_t N>
struct RawStore
{
    // The values are zero-initialised, and bind points each table slot at one of them. The store
    // must therefore outlive every read through the table, and set() changes what the next read
    // sees without rebinding.
    std::array<std::atomic<float>, N> values {};

    template <typename Table>
    void bind(Table& table)
    {
        for (size_t i = 0; i < N; ++i)
            table[i] = &values[i];
    }
    void set(size_t i, float v) { values[i].store(v); }
};

struct ModulationFixture
{
    // Every target gets a linear 0..100 range, so an amount a shifts a value by 100 × a; for
    // example, 0.05 adds 5. The crossovers and bandFreq(4) get the log range instead.
    ModulationFixture()
    {
        // Linear 0..100 ranges, except logarithmic ones where the value is a frequency.
        ranges.assign(rd::numModTargets, juce::NormalisableRange<float>(0.0f, 100.0f));
        // The log range runs from 20 Hz to 20 kHz with value = 20 × 1000^u. Adding 0.1 in
        // normalised terms therefore multiplies a frequency by 1000^0.1 ≈ 1.995.
        const auto logRange = juce::NormalisableRange<float>(
            20.0f, 20000.0f, [](float s, float e, float u) { return s * std::pow(e / s, u); },
            [](float s, float e, float v) { return std::log(v / s) / std::log(e / s); });
        for (int x = 0; x < 5; ++x)
            ranges[(size_t) rd::ModTargetNo::crossover(x)] = logRange;
        ranges[(size_t) rd::ModTargetNo::bandFreq(4)] = logRange;
    }

    // The view points into amounts and ranges, so it is valid only while the fixture lives and it
    // sees later changes to amounts.
    rd::ModulationView view() const { return { amounts.data(), ranges.data() }; }

    std::array<float, rd::numModTargets> amounts {};
    std::vector<juce::NormalisableRange<float>> ranges;
};

std::vector<float> flatten(const rd::SatSettings& s)
{
    // Positions: on, bands, oversampling and mix at 0 to 3, five crossovers at 4 to 8, then nine
    // fields per band starting at 9.
    std::vector<float> v { (float) s.on, (float) s.bands, (float) s.oversampling, s.mix };
    v.insert(v.end(), s.crossover.begin(), s.crossover.end());
    for (const auto& b : s.band)
        v.insert(v.end(), { (float) b.style, b.driveDb, b.dynamics, b.tone, b.feedback, b.mix, b.levelDb, (float) b.on, (float) b.solo });
    return v;
}

std::vector<float> flatten(const rd::DelaySettings& s)
{
    // Positions: on, level and bpm at 0 to 2, then twelve fields per slot starting at 3.
    std::vector<float> v { (float) s.on, s.level, (float) s.bpm };
    for (const auto& k : s.slot)
        v.insert(v.end(), { (float) k.on, (float) k.pingPong, (float) k.sync, k.timeMs, k.feedback, k.tone, k.duck,
                            k.spread, k.mix, (float) k.filterType, k.freq, k.q });
    return v;
}

std::vector<size_t> changedFields(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<size_t> changed;
    // Both vectors come from the same flatten, so they have the same length; fields are compared
    // exactly.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            changed.push_back(i);
    return changed;
}

class SatReaderTest : public testing::Test, protected ModulationFixture
{
protected:
    SatReaderTest()
    {
        raw.bind(table);
        raw.set(rd::SatCol::on, 1.0f);
        // A stored 3 is expected to read back as 4 bands.
        raw.set(rd::SatCol::bands, 3.0f);
        raw.set(rd::SatCol::oversampling, 2.9f);  // choices truncate
        raw.set(rd::SatCol::mix, 80.0f);
        for (int x = 0; x < 5; ++x)
            raw.set((size_t) (rd::SatCol::crossover1 + x), 100.0f * (float) (x + 1));
        for (int k = 0; k < rd::numSatBands; ++k)
        {
            const auto base = (size_t) (rd::SatCol::bandBase + rd::SatCol::perBand * k);
            // Style k + 0.5 truncates to k. Percentages become fractions, for example -40 to -0.4
            // and 20 to 0.2. The two switches at 0.6 and 0.4 read as on and off.
            const float values[] = { (float) k + 0.5f, 6.0f, -40.0f, 20.0f, 30.0f, 50.0f, -3.0f, 0.6f, 0.4f };
            for (size_t c = 0; c < 9; ++c)
                raw.set(base + c, values[c]);
        }
    }

    RawStore<rd::SatCol::count> raw;
    rd::SatParamTable table {};
};
} // namespace

TEST_F(SatReaderTest, PlainValuesBecomeFractionsIndicesAndSwitches)
{
    const auto s = rd::readSaturationSettings(table, rd::PlainValues {});
    EXPECT_TRUE(s.on);
    EXPECT_EQ(s.bands, 4);
    EXPECT_EQ(s.oversampling, 2);
    EXPECT_FLOAT_EQ(s.mix, 0.8f);
    EXPECT_FLOAT_EQ(s.crossover[4], 500.0f);
    const auto& b = s.band[3];
    EXPECT_EQ(b.style, 3);
    EXPECT_FLOAT_EQ(b.driveDb, 6.0f);
    EXPECT_FLOAT_EQ(b.dynamics, -0.4f);
    EXPECT_FLOAT_EQ(b.tone, 0.2f);
    EXPECT_FLOAT_EQ(b.feedback, 0.3f);
    EXPECT_FLOAT_EQ(b.mix, 0.5f);
    EXPECT_FLOAT_EQ(b.levelDb, -3.0f);
    EXPECT_TRUE(b.on);
    EXPECT_FALSE(b.solo);

    // With every amount at exactly 0 modulation returns the plain values.
    EXPECT_EQ(flatten(rd::readSaturationSettings(table, view())), flatten(s));
}

TEST_F(SatReaderTest, EachTargetMovesExactlyItsOwnField)
{
    const auto plain = flatten(rd::readSaturationSettings(table, rd::PlainValues {}));
    // Field positions in flatten(): 4 + crossover, 9 + 9 * band + member.
    std::vector<std::pair<int, size_t>> cases { { rd::ModTargetNo::satMix, 3 } };
    for (int x = 0; x < 5; ++x)
        cases.push_back({ rd::ModTargetNo::crossover(x), (size_t) (4 + x) });
    // Members 0 to 5 are drive, dynamics, tone, feedback, mix and level, at offsets 1 to 6 within
    // a band. The style at offset 0 and the two switches are not among the targets tested.
    for (int k = 0; k < rd::numSatBands; ++k)
        for (int member = 0; member < 6; ++member)
            cases.push_back({ rd::ModTargetNo::satBandMember(k, member), (size_t) (9 + 9 * k + 1 + member) });

    for (const auto& [target, field] : cases)
    {
        // Amounts are cleared for every case, so only one target is non-zero at a time.
        amounts = {};
        // 0.05 on a 0..100 range adds 5 to the plain value.
        amounts[(size_t) target] = 0.05f;
        const auto moved = flatten(rd::readSaturationSettings(table, view()));
        EXPECT_EQ(changedFields(plain, moved), std::vector<size_t> { field }) << "target " << target;
    }
}

TEST_F(SatReaderTest, ModulationFollowsTheRangeCurveAndClamps)
{
    amounts[(size_t) rd::ModTargetNo::crossover(0)] = 0.1f;   // 100 Hz, a tenth of the log range up
    amounts[(size_t) rd::ModTargetNo::satMix] = 2.0f;         // beyond the top
    amounts[(size_t) rd::ModTargetNo::satBandMember(0, 5)] = -0.5f;
    const auto s = rd::readSaturationSettings(table, view());
    // 100 Hz sits at log(5)/log(1000) ≈ 0.233 on the curve. Adding 0.1 gives 0.333, which maps to
    // 20 × 1000^0.333 = 100 × 1000^0.1 ≈ 199.5 Hz.
    EXPECT_NEAR(s.crossover[0], 100.0f * std::pow(1000.0f, 0.1f), 0.01f);
    // 80 + 2 × 100 = 280 is held at the top of the range, 100, which reads as a fraction of 1.
    EXPECT_FLOAT_EQ(s.mix, 1.0f);
    EXPECT_FLOAT_EQ(s.band[0].levelDb, 0.0f);  // -3 on 0..100 goes to the bottom
}

//==============================================================================
namespace
{
class DelayReaderTest : public testing::Test, protected ModulationFixture
{
protected:
    // The band pointers are bound into a flat array first, then copied row by row into the
    // two-dimensional table the reader takes.
    DelayReaderTest()
    {
        raw.bind(table);
        bandRaw.bind(flatBands);
        for (size_t b = 0; b < (size_t) rd::numBands; ++b)
            for (size_t c = 0; c < (size_t) rd::BandCol::count; ++c)
                bandTable[b][c] = flatBands[b * rd::BandCol::count + c];

        raw.set(rd::DelayCol::on, 1.0f);
        raw.set(rd::DelayCol::mix, 90.0f);
        for (int k = 0; k < rd::numDelaySlots; ++k)
        {
            const auto base = (size_t) (rd::DelayCol::slotBase + rd::DelayCol::perSlot * k);
            // Percentages become fractions in each slot: feedback 40 to 0.4, tone -20 to -0.2,
            // spread 50 to 0.5, duck 25 to 0.25 and mix 60 to 0.6. The 9 is a sync index and 300 a
            // time in ms.
            const float values[] = { 1.0f, 9.0f, 300.0f, 40.0f, -20.0f, 1.0f, 50.0f, 25.0f, 60.0f };
            for (size_t c = 0; c < 9; ++c)
                raw.set(base + c, values[c]);
        }
        for (size_t b = 0; b < (size_t) rd::numBands; ++b)
        {
            setBand(b, rd::BandCol::used, 1.0f);
            setBand(b, rd::BandCol::freq, 2000.0f);
            setBand(b, rd::BandCol::q, 3.0f);
            // Band b gets shape b modulo 8, so slots 1 to 8 meet every shape once.
            setBand(b, rd::BandCol::shape, (float) (b % 8));
        }
    }

    void setBand(size_t band, int col, float v) { bandRaw.set(band * rd::BandCol::count + (size_t) col, v); }

    RawStore<rd::DelayCol::count> raw;
    RawStore<rd::numBands * rd::BandCol::count> bandRaw;
    std::array<rd::RawValue, rd::numBands * rd::BandCol::count> flatBands {};
    rd::DelayParamTable table {};
    rd::BandParamTable bandTable {};
};
} // namespace

TEST_F(DelayReaderTest, SlotsTakeTheirBandsSwitchesAndFilterShape)
{
    // Slot k reads band k - 1, so bypassing band 1 switches off slot 2, and clearing used on band
    // 2 switches off slot 3.
    setBand(1, rd::BandCol::bypass, 1.0f);  // slot 2
    setBand(2, rd::BandCol::used, 0.0f);    // slot 3
    const auto s = rd::readDelaySettings(table, bandTable, 97.5, rd::PlainValues {});

    EXPECT_TRUE(s.on);
    EXPECT_FLOAT_EQ(s.level, 0.9f);
    // The tempo is passed through untouched.
    EXPECT_EQ(s.bpm, 97.5);

    // Slot 0 takes no band, so its filter stays at none, 1000 Hz and Q 1.
    const auto& full = s.slot[0];
    EXPECT_TRUE(full.on);
    EXPECT_TRUE(full.pingPong);
    EXPECT_EQ(full.sync, 9);
    EXPECT_FLOAT_EQ(full.timeMs, 300.0f);
    EXPECT_FLOAT_EQ(full.feedback, 0.4f);
    EXPECT_FLOAT_EQ(full.tone, -0.2f);
    EXPECT_FLOAT_EQ(full.spread, 0.5f);
    EXPECT_FLOAT_EQ(full.duck, 0.25f);
    EXPECT_FLOAT_EQ(full.mix, 0.6f);
    EXPECT_EQ(full.filterType, rd::EchoFilter::none);
    EXPECT_EQ(full.freq, 1000.0f);
    EXPECT_EQ(full.q, 1.0f);

    EXPECT_TRUE(s.slot[1].on);
    EXPECT_FALSE(s.slot[2].on) << "bypassed band";
    EXPECT_FALSE(s.slot[3].on) << "unused band";

    // Shapes in order: Bell, Low Shelf, Low Cut, High Shelf, High Cut, Notch, Band Pass, Tilt Shelf.
    const int expected[] = { rd::EchoFilter::bandPass, rd::EchoFilter::lowPass,  rd::EchoFilter::highPass,
                             rd::EchoFilter::highPass, rd::EchoFilter::lowPass,  rd::EchoFilter::bandPass,
                             rd::EchoFilter::bandPass, rd::EchoFilter::none };
    // Slots 1 to 8 take bands 0 to 7, so slot k shows the echo filter for shape k - 1 together
    // with the band's frequency and Q.
    for (size_t k = 1; k <= 8; ++k)
    {
        EXPECT_EQ(s.slot[k].filterType, expected[(k - 1) % 8]) << "slot " << k;
        EXPECT_FLOAT_EQ(s.slot[k].freq, 2000.0f);
        EXPECT_FLOAT_EQ(s.slot[k].q, 3.0f);
    }
    // Shape indices outside 0 to 7 map to no filter.
    EXPECT_EQ(rd::echoFilterForShape(-1), rd::EchoFilter::none);
    EXPECT_EQ(rd::echoFilterForShape(9), rd::EchoFilter::none);
}

TEST_F(DelayReaderTest, EachTargetMovesExactlyItsOwnField)
{
    const auto plain = flatten(rd::readDelaySettings(table, bandTable, 120.0, rd::PlainValues {}));
    // With all amounts zero, the modulated reading must equal the plain one.
    EXPECT_EQ(plain, flatten(rd::readDelaySettings(table, bandTable, 120.0, view())));

    // Field positions in flatten(): 3 + 12 * slot + (3 time, 4 feedback, 8 mix, 10 freq, 11 q).
    std::vector<std::pair<int, size_t>> cases { { rd::ModTargetNo::echoMasterLevel, 1 } };
    for (int k = 0; k < rd::numDelaySlots; ++k)
    {
        const auto base = (size_t) (3 + 12 * k);
        cases.push_back({ rd::ModTargetNo::echoMember(k, 0), base + 3 });
        cases.push_back({ rd::ModTargetNo::echoMember(k, 1), base + 4 });
        cases.push_back({ rd::ModTargetNo::echoMember(k, 2), base + 8 });
        // Slot 0 has no band, so only later slots get band frequency and Q targets, with
        // bandFreq(k - 1) moving slot k.
        if (k > 0)
        {
            cases.push_back({ rd::ModTargetNo::bandFreq(k - 1), base + 10 });
            cases.push_back({ rd::ModTargetNo::bandQ(k - 1), base + 11 });
        }
    }

    for (const auto& [target, field] : cases)
    {
        amounts = {};
        // A step of -5 on the 0..100 ranges must change only the one field listed for the target.
        amounts[(size_t) target] = -0.05f;
        const auto moved = flatten(rd::readDelaySettings(table, bandTable, 120.0, view()));
        EXPECT_EQ(changedFields(plain, moved), std::vector<size_t> { field }) << "target " << target;
    }

    // A band's frequency target moves the echo filter on the band's own curve.
    amounts = {};
    // bandFreq(4) has the log range and moves slot 5: 2000 × 1000^0.1 ≈ 3990 Hz.
    amounts[(size_t) rd::ModTargetNo::bandFreq(4)] = 0.1f;
    const auto s = rd::readDelaySettings(table, bandTable, 120.0, view());
    EXPECT_NEAR(s.slot[5].freq, 2000.0f * std::pow(1000.0f, 0.1f), 0.5f);
}
