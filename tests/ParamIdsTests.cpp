/*
 * Checks the rd identifier builders, each taking an index and a suffix and returning a prefixed
 * parameter ID. A table of cases covers the band, saturation band, modulation, route and delay
 * slot builders, and a loop checks that band delay slots share the band prefix. For the first four
 * builders the number in the ID is the index plus one; delaySlotParamID counts from zero for the
 * full-mix slot and from one for the band slots.
 */
#include <gtest/gtest.h>

#include "parameters/ParamIds.h"

namespace
{
using IdFunction = juce::String (*)(int, const char*);

// One table row: the builder's name for failure messages, the builder itself, its arguments and
// the expected ID.
struct IdCase
{
    const char* function;
    IdFunction build;
    int index;
    const char* suffix;
    const char* expected;
};
} // namespace

TEST(ParamIds, BuildIndexedIdentifiers)
{
    // Index 0 gives number 1, and index 24 is expected to give b25_freq with no clamping. For
    // delaySlotParamID, slot 0 gives the dlf_ prefix and slot k gives band k with dl before the
    // suffix: slot 1 with time gives b1_dltime.
    const IdCase cases[] = {
        { "band", rd::bandParamID, 0, "freq", "b1_freq" },
        { "band", rd::bandParamID, 9, "q", "b10_q" },
        { "band", rd::bandParamID, 23, "spec", "b24_spec" },
        { "band", rd::bandParamID, 24, "freq", "b25_freq" },
        { "satBand", rd::satBandParamID, 0, "drive", "s1_drive" },
        { "satBand", rd::satBandParamID, 5, "solo", "s6_solo" },
        { "mod", rd::modParamID, 0, "type", "m1_type" },
        { "mod", rd::modParamID, 3, "smooth", "m4_smooth" },
        { "route", rd::routeParamID, 0, "src", "r1_src" },
        { "route", rd::routeParamID, 7, "amt", "r8_amt" },
        { "delaySlot", rd::delaySlotParamID, 0, "time", "dlf_time" },
        { "delaySlot", rd::delaySlotParamID, 1, "time", "b1_dltime" },
        { "delaySlot", rd::delaySlotParamID, 10, "on", "b10_dlon" },
        { "delaySlot", rd::delaySlotParamID, 24, "mix", "b24_dlmix" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(c.build(c.index, c.suffix), juce::String(c.expected))
            << c.function << "(" << c.index << ", " << c.suffix << ")";
}

TEST(ParamIds, BandEchoLivesUnderTheBandPrefix)
{
    for (int k = 1; k <= 24; ++k)
    {
        // Slot k is one-based while bandParamID takes a zero-based index, hence k - 1: slot 1 and
        // band index 0 both give b1_dl plus the suffix.
        EXPECT_EQ(rd::delaySlotParamID(k, "on"), rd::bandParamID(k - 1, "dlon")) << k;
        EXPECT_EQ(rd::delaySlotParamID(k, "mix"), rd::bandParamID(k - 1, "dlmix")) << k;
    }
}
