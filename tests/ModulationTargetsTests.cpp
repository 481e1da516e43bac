/*
 * Checks the modulation target table returned by rd::modulationTargets(): its 200 entries, the
 * IDs, names and groups at the edges of each family, and the index formulas built from the rd
 * first-index constants. It also checks that every entry is a float parameter of the plugin layout
 * with a unique name and ID, that the groups form 61 runs for the menu headers, and that every
 * call returns the same table object.
 */
#include <gtest/gtest.h>

#include <set>

#include "parameters/ModulationTargets.h"
#include "parameters/ParamIds.h"
#include "tests/ParameterTestSupport.h"

TEST(ModulationTargets, AnchorEntries)
{
    const auto& t = rd::modulationTargets();
    // 200 entries: 72 EQ (24 x 3), 36 saturation (6 x 6), 5 crossovers, saturation mix, output, 75
    // delay (25 x 3), delay master, and 3 each for tape, compressor and ADT.
    ASSERT_EQ(t.size(), 200u);

    // Anchors sit at the first and last entry of each family, so a shift anywhere changes at least
    // one of them.
    const std::tuple<int, const char*, const char*, const char*> cases[] = {
        { 0, "b1_freq", "EQ 1 Frequency", "EQ Band 1" },
        { 1, "b1_gain", "EQ 1 Gain", "EQ Band 1" },
        { 71, "b24_q", "EQ 24 Q", "EQ Band 24" },
        { 72, "s1_drive", "Sat 1 Drive", "Saturation Band 1" },
        { 73, "s1_dyn", "Sat 1 Dynamics", "Saturation Band 1" },
        { 107, "s6_level", "Sat 6 Level", "Saturation Band 6" },
        { 108, "sat_x1", "Crossover 1", "Saturation" },
        { 112, "sat_x5", "Crossover 5", "Saturation" },
        { 113, "sat_mix", "Saturation Mix", "Saturation" },
        { 114, "output", "Output Gain", "Output" },
        { 115, "dlf_time", "Delay Full Mix Time", "Delay Full Mix" },
        { 117, "dlf_mix", "Delay Full Mix Echo Level", "Delay Full Mix" },
        { 118, "b1_dltime", "Delay EQ 1 Time", "Delay EQ 1" },
        { 189, "b24_dlmix", "Delay EQ 24 Echo Level", "Delay EQ 24" },
        { 190, "dly_mix", "Delay Master Level", "Delay" },
        { 191, "tape_drive", "Tape Drive", "Tape" },
        { 192, "tape_wow", "Tape Wow & Flutter", "Tape" },
        { 193, "tape_mix", "Tape Mix", "Tape" },
        { 194, "comp_thresh", "Comp Threshold", "Compressor" },
        { 196, "comp_mix", "Comp Mix", "Compressor" },
        { 197, "adt_delay", "ADT Delay", "Double Tracker" },
        { 198, "adt_depth", "ADT Depth", "Double Tracker" },
        { 199, "adt_level", "ADT Level", "Double Tracker" },
    };

    for (const auto& [index, id, name, group] : cases)
    {
        EXPECT_EQ(t[(size_t) index].paramID, juce::String(id)) << index;
        EXPECT_EQ(t[(size_t) index].name, juce::String(name)) << index;
        EXPECT_EQ(t[(size_t) index].group, juce::String(group)) << index;
    }
}

TEST(ModulationTargets, FamiliesAreNumberedByFormula)
{
    const auto& t = rd::modulationTargets();
    const char* band[] = { "freq", "gain", "q" };
    const char* sat[] = { "drive", "dyn", "tone", "fb", "mix", "level" };
    const char* echo[] = { "time", "fb", "mix" };

    // Bands are numbered from 1 here and from 0 in bandParamID; for example, band 24 with q is
    // firstBandTarget + 69 + 2.
    for (int i = 1; i <= 24; ++i)
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(t[(size_t) (rd::firstBandTarget + 3 * (i - 1) + p)].paramID, rd::bandParamID(i - 1, band[p]));

    // Six parameters per saturation band, in the order drive, dyn, tone, fb, mix, level.
    for (int i = 1; i <= 6; ++i)
        for (int q = 0; q < 6; ++q)
            EXPECT_EQ(t[(size_t) (rd::firstSatBandTarget + 6 * (i - 1) + q)].paramID,
                      rd::satBandParamID(i - 1, sat[q]));

    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(t[(size_t) (rd::firstCrossoverTarget + i - 1)].paramID, "sat_x" + juce::String(i));

    // 25 delay slots, k = 0 to 24, each with time, fb and mix; the anchors place these 75 entries
    // at 115 to 189.
    for (int k = 0; k <= 24; ++k)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(t[(size_t) (rd::firstDelayTarget + 3 * k + j)].paramID, rd::delaySlotParamID(k, echo[j]));

    EXPECT_EQ(t[(size_t) rd::satMixTarget].paramID, "sat_mix");
    EXPECT_EQ(t[(size_t) rd::outputTarget].paramID, "output");
    EXPECT_EQ(t[(size_t) rd::delayMasterTarget].paramID, "dly_mix");
    EXPECT_EQ(t[(size_t) rd::firstTapeTarget].paramID, "tape_drive");
    EXPECT_EQ(t[(size_t) rd::firstCompTarget].paramID, "comp_thresh");
    EXPECT_EQ(t[(size_t) rd::firstAdtTarget].paramID, "adt_delay");
}

TEST(ModulationTargets, EveryTargetIsAContinuousParameterOfTheLayout)
{
    rdtest::LayoutHost host;
    std::set<juce::String> names, ids;

    for (const auto& target : rd::modulationTargets())
    {
        // The cast yields null both when the ID is missing and when the parameter is not a float
        // parameter, so either failure is caught.
        EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(host.apvts.getParameter(target.paramID)), nullptr)
            << target.paramID;
        names.insert(target.name);
        ids.insert(target.paramID);
    }

    // Sets drop duplicates, so a size of 200 proves every name and every ID is unique.
    EXPECT_EQ(names.size(), 200u);
    EXPECT_EQ(ids.size(), 200u);
}

TEST(ModulationTargets, GroupRunsGiveOneMenuHeaderPerSection)
{
    int headers = 0;
    juce::String previous;

    for (const auto& target : rd::modulationTargets())
    {
        // The headers == 0 test makes the first entry count even when its group matches the empty
        // starting value.
        if (headers == 0 || target.group != previous)
            ++headers;

        previous = target.group;
    }

    // 61 runs: 24 EQ bands, 6 saturation bands, Saturation, Output, Delay Full Mix, 24 Delay EQ,
    // Delay, Tape, Compressor and Double Tracker.
    EXPECT_EQ(headers, 61);
}

TEST(ModulationTargets, TableIsBuiltOnce)
{
    // The same address on every call shows the table is one object, so the addresses taken by the
    // page and the processor stay valid.
    EXPECT_EQ(&rd::modulationTargets(), &rd::modulationTargets());
}
