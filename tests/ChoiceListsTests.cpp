/*
 * Pins each choice list's size and exact item texts. It checks that the Shape and Placement
 * enumerations cast to the index of their own name, and which shape indices carry gain, including
 * indices outside the list.
 */
#include <gtest/gtest.h>

#include "parameters/ChoiceLists.h"

TEST(ChoiceLists, SizesAndExactTexts)
{
    // Each row holds a label for messages, the list, its expected size, an index into it and the
    // exact text at that index; a list may appear in several rows.
    const std::tuple<const char*, const juce::StringArray*, int, int, const char*> cases[] = {
        { "shape", &rd::shapeNames, 8, 7, "Tilt Shelf" },
        { "slope", &rd::slopeNames, 8, 1, "12 dB/oct" },
        { "placement", &rd::placementNames, 5, 4, "Side" },
        { "styles", &rd::saturationStyles, 17, 16, "Brit Desk 70s" },
        { "oversampling", &rd::oversamplingNames, 4, 1, "2x" },
        { "delaySync", &rd::delaySyncNames, 14, 9, "1/4" },
        { "delaySync", &rd::delaySyncNames, 14, 0, "Free (ms)" },
        { "delaySync", &rd::delaySyncNames, 14, 2, "1/16 T" },
        { "tapeSpeed", &rd::tapeSpeedNames, 3, 1, "15 ips" },
        { "compShape", &rd::compShapeNames, 4, 3, "S-Curve" },
        { "compDetector", &rd::compDetectorNames, 2, 0, "Feed-Forward" },
        { "modType", &rd::modTypeNames, 3, 1, "Envelope Follower" },
        { "lfoShape", &rd::lfoShapeNames, 5, 3, "Saw Down" },
        { "sync", &rd::syncNames, 14, 0, "Free (Hz)" },
        { "sync", &rd::syncNames, 14, 9, "1/4 Triplet" },
        { "sync", &rd::syncNames, 14, 13, "1/8 Dotted" },
        { "followerInput", &rd::followerInputNames, 2, 1, "Sidechain" },
        { "eqMode", &rd::eqModeNames, 3, 2, "Linear Phase" },
        { "lpResolution", &rd::linearPhaseResolutionNames, 4, 3, "Very High" },
    };

    for (const auto& [name, list, size, index, text] : cases)
    {
        EXPECT_EQ(list->size(), size) << name;
        EXPECT_EQ((*list)[index], juce::String(text)) << name << " item " << index;
    }
}

TEST(ChoiceLists, EnumerationsIndexTheirLists)
{
    EXPECT_EQ(rd::shapeNames[static_cast<int>(rd::Shape::highShelf)], "High Shelf");
    EXPECT_EQ(rd::shapeNames[static_cast<int>(rd::Shape::bandPass)], "Band Pass");
    EXPECT_EQ(rd::placementNames[static_cast<int>(rd::Placement::mid)], "Mid");
}

TEST(ChoiceLists, OnlyBellShelvesAndTiltCarryGain)
{
    // The order follows shapeNames: Bell, Low Shelf, Low Cut, High Shelf, High Cut, Notch, Band
    // Pass, Tilt Shelf. Only Bell, both shelves and Tilt Shelf are expected to carry gain.
    const bool expected[] = { true, true, false, true, false, false, false, true };

    for (int shape = 0; shape < 8; ++shape)
        EXPECT_EQ(rd::isGainCarrying(shape), expected[shape]) << rd::shapeNames[shape];

    // Negative and past-the-end indices must give false.
    for (int shape : { -1, 8, 9, 31, 1000 })
        EXPECT_FALSE(rd::isGainCarrying(shape)) << shape;
}
