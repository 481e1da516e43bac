/*
 * Checks the parameter pointer tables that ResonidaProcessor caches. The tests confirm that every
 * slot is filled, that sample slots hold the same atomic the value tree returns for a given ID,
 * that the copied modulation target ranges convert exactly as their parameters do, and that a
 * value set through the tree can be read back at once through the cached pointer. Each test builds
 * its own processor, so no state carries over between tests.
 */
#include "ProcessorHarness.h"

#include "parameters/ModulationTargets.h"

namespace
{
// Works for any table with size() and indexing, and names the failing slot in the message as
// name[i].
template <typename Table>
void expectNoNull(const Table& table, const char* name)
{
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_NE(table[i], nullptr) << name << "[" << i << "]";
}
} // namespace

TEST(ParameterCache, EveryCachedPointerResolves)
{
    ResonidaProcessor p;
    for (const auto& row : p.bandParams)
        expectNoNull(row, "bandParams");
    expectNoNull(p.satParams, "satParams");
    expectNoNull(p.delayParams, "delayParams");
    expectNoNull(p.tapeParams, "tapeParams");
    expectNoNull(p.adtParams, "adtParams");
    expectNoNull(p.compParams, "compParams");
    for (const auto& row : p.modSourceParams)
        expectNoNull(row, "modSourceParams");
    for (const auto& row : p.modRouteParams)
        expectNoNull(row, "modRouteParams");

    // Single-parameter members are not tables, so they are checked one by one from an initializer
    // list.
    for (auto* single : { p.outputParam, p.analyzerParam, p.eqModeParam, p.lpResParam, p.soloBandParam,
                          p.autoGainParam, p.gainScaleParam, p.characterParam })
        EXPECT_NE(single, nullptr);
}

TEST(ParameterCache, TablesPointAtTheRightParameters)
{
    ResonidaProcessor p;
    // Returns the tree's own atomic for an ID, which each table entry must equal by address.
    auto raw = [&p](const char* id) { return p.apvts.getRawParameterValue(id); };

    // Table positions follow each table's own order. In delayParams two leading entries come
    // first, so dlf_on sits at 2 and the last of 25 nine-entry slots, b24_dlmix, sits at 2 + 25 *
    // 9 - 1 = 226.
    const std::pair<std::atomic<float>*, const char*> cases[] = {
        { p.bandParams[0][rd::BandCol::freq], "b1_freq" },
        { p.bandParams[23][rd::BandCol::spec], "b24_spec" },
        { p.satParams[4], "sat_x1" },
        { p.satParams[9], "s1_style" },
        { p.satParams[62], "s6_solo" },
        { p.delayParams[2], "dlf_on" },
        { p.delayParams[226], "b24_dlmix" },
        { p.adtParams[24], "adt_rotspread" },
        { p.compParams[18], "comp_mix" },
        { p.modRouteParams[7][2], "r8_amt" },
        { p.modSourceParams[3][rd::ModCol::smooth], "m4_smooth" },
        { p.tapeParams[rd::TapeCol::mix], "tape_mix" },
    };
    // Comparing addresses rather than values means a table holding a copy of the atomic fails,
    // even when its value happens to match.
    for (const auto& [pointer, id] : cases)
        EXPECT_EQ(pointer, raw(id)) << id;
}

TEST(ParameterCache, ModulationRangesConvertExactlyAsTheirParameters)
{
    ResonidaProcessor p;
    const auto& targets = rd::modulationTargets();
    // modTargetRanges must line up index for index with modulationTargets(), and both must hold
    // 200 entries.
    ASSERT_EQ(p.modTargetRanges.size(), targets.size());
    ASSERT_EQ(p.modTargetRanges.size(), 200u);

    for (size_t n = 0; n < targets.size(); ++n)
    {
        // A null here means a target names a parameter that is missing or has no normalisable
        // range.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p.apvts.getParameter(targets[n].paramID));
        ASSERT_NE(parameter, nullptr) << targets[n].paramID;
        const auto& copy = p.modTargetRanges[n];
        const auto& original = parameter->getNormalisableRange();
        // Both ends and several interior positions are sampled, so a range with a different start,
        // end or skew fails; the convertTo0to1 check covers the inverse mapping as well.
        for (const float u : { 0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f })
        {
            const float plain = original.convertFrom0to1(u);
            EXPECT_FLOAT_EQ(copy.convertFrom0to1(u), plain) << targets[n].paramID;
            EXPECT_FLOAT_EQ(copy.convertTo0to1(plain), original.convertTo0to1(plain)) << targets[n].paramID;
        }
    }
}

TEST(ParameterCache, AParameterChangeIsVisibleThroughItsPointerAtOnce)
{
    ResonidaProcessor p;
    // No message pumping happens between the write and the read, so the pointer must see the new
    // value directly.
    harness::setPlain(p.apvts, "b5_gain", 7.5f);
    EXPECT_FLOAT_EQ(rd::valueOf(p.bandParams[4][rd::BandCol::gain]), 7.5f);
}
