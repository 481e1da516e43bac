/*
 * Appends the 24 EQ band groups and the multiband saturation parameters to the layout. Band and
 * saturation band IDs come from a zero-based index through bandParamID and satBandParamID. Group
 * IDs and display names use that index plus one. Saturation adds its shared controls ungrouped
 * first, then one group per band.
 */
#include "parameters/ChoiceLists.h"
#include "parameters/LayoutSections.h"
#include "parameters/ParamIds.h"
#include "parameters/ParameterAttributes.h"

namespace rd::layout
{
void addEqBands(Layout& layout)
{
    for (int i = 0; i < 24; ++i)
    {
        // Display numbers start at 1. For i = 0 this gives the group "band1" and names like "Band
        // 1 Gain", while the IDs come from bandParamID(0, ...).
        const auto number = juce::String(i + 1);
        const auto prefix = "Band " + number + " ";
        const auto id = [i](const char* suffix) { return bandParamID(i, suffix); };

        auto group = makeGroup("band" + number, "Band " + number);
        group->addChild(makeSwitch(id("used"), prefix + "Used", false));
        group->addChild(makeSwitch(id("bypass"), prefix + "Bypass", false));
        group->addChild(makeFloat(id("freq"), prefix + "Frequency", logRange(10.0f, 30000.0f), 1000.0f,
                                  frequencyAttributes()));
        group->addChild(makeFloat(id("gain"), prefix + "Gain", steppedRange(-30.0f, 30.0f, 0.01f), 0.0f,
                                  decibelAttributes()));
        // The log range spans 0.025 to 40, with a default Q of 1.
        group->addChild(makeFloat(id("q"), prefix + "Q", logRange(0.025f, 40.0f), 1.0f, qAttributes()));
        group->addChild(makeChoice(id("shape"), prefix + "Shape", shapeNames, 0));
        // Slope defaults to item 1 of slopeNames, while shape and placement default to item 0.
        group->addChild(makeChoice(id("slope"), prefix + "Slope", slopeNames, 1));
        group->addChild(makeChoice(id("place"), prefix + "Stereo Placement", placementNames, 0));
        group->addChild(makeSwitch(id("dyn"), prefix + "Dynamic", false));
        group->addChild(makeFloat(id("thresh"), prefix + "Threshold", steppedRange(-60.0f, 0.0f, 0.1f), -24.0f,
                                  decibelAttributes()));
        group->addChild(makeFloat(id("range"), prefix + "Range", steppedRange(-30.0f, 30.0f, 0.01f), -6.0f,
                                  decibelAttributes()));
        // Skew 0.35 gives most of the travel to the low end of the 1 to 20 ratio range.
        group->addChild(makeFloat(id("ratio"), prefix + "Ratio", steppedRange(1.0f, 20.0f, 0.01f, 0.35f), 3.0f,
                                  ratioAttributes()));
        group->addChild(makeFloat(id("attack"), prefix + "Attack", logRange(0.1f, 200.0f), 10.0f,
                                  millisecondAttributes()));
        group->addChild(makeFloat(id("release"), prefix + "Release", logRange(5.0f, 2000.0f), 120.0f,
                                  millisecondAttributes()));
        group->addChild(makeSwitch(id("sc"), prefix + "External Sidechain", false));
        group->addChild(makeSwitch(id("spec"), prefix + "Spectral", false));
        layout.add(std::move(group));
    }
}

void addSaturation(Layout& layout)
{
    layout.add(makeSwitch("sat_on", "Saturation On", false));
    // Item n stands for n + 1 bands, so the default item 0 means one band.
    layout.add(makeChoice("sat_bands", "Saturation Bands", { "1", "2", "3", "4", "5", "6" }, 0));

    // Five crossovers split six bands. The defaults rise from 120 Hz to 12 kHz, and since n starts
    // at 1, sat_x1 takes crossoverDefaults[0].
    constexpr float crossoverDefaults[5] = { 120.0f, 600.0f, 2500.0f, 6000.0f, 12000.0f };

    for (int n = 1; n <= 5; ++n)
        layout.add(makeFloat("sat_x" + juce::String(n), "Crossover " + juce::String(n), logRange(20.0f, 20000.0f),
                             crossoverDefaults[n - 1], frequencyAttributes()));

    layout.add(makeChoice("sat_os", "Oversampling", oversamplingNames, 1));
    layout.add(makeFloat("sat_mix", "Saturation Mix", percentRange(0.0f), 100.0f, percentAttributes()));

    // One group is made for each of the six possible bands, whatever sat_bands is set to.
    for (int i = 0; i < 6; ++i)
    {
        const auto number = juce::String(i + 1);
        const auto prefix = "Sat " + number + " ";
        const auto id = [i](const char* suffix) { return satBandParamID(i, suffix); };

        auto group = makeGroup("satband" + number, "Saturation Band " + number);
        group->addChild(makeChoice(id("style"), prefix + "Style", saturationStyles, 0));
        group->addChild(makeFloat(id("drive"), prefix + "Drive", steppedRange(0.0f, 36.0f, 0.01f), 6.0f,
                                  decibelAttributes()));
        group->addChild(makeFloat(id("dyn"), prefix + "Dynamics", percentRange(-100.0f), 0.0f, percentAttributes()));
        group->addChild(makeFloat(id("tone"), prefix + "Tone", percentRange(-100.0f), 0.0f, percentAttributes()));
        group->addChild(makeFloat(id("fb"), prefix + "Feedback", steppedRange(0.0f, 90.0f, 0.1f), 0.0f,
                                  percentAttributes()));
        group->addChild(makeFloat(id("mix"), prefix + "Mix", percentRange(0.0f), 100.0f, percentAttributes()));
        group->addChild(makeFloat(id("level"), prefix + "Level", steppedRange(-24.0f, 24.0f, 0.01f), 0.0f,
                                  decibelAttributes()));
        // Each band defaults to on and not soloed.
        group->addChild(makeSwitch(id("on"), prefix + "On", true));
        group->addChild(makeSwitch(id("solo"), prefix + "Solo", false));
        layout.add(std::move(group));
    }
}
} // namespace rd::layout
