/*
 * ResonidaProcessor's input bus count depends on the wrapper type it was loaded through: only LV2
 * instances drop to a single input bus. LoadedAs overrides JUCE's global current-wrapper value for
 * one scope and restores it afterwards. Each case constructs a fresh processor inside that scope
 * and checks one output bus and a two-channel main input.
 */
#include "processor/ResonidaProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Pretends, for one scope, that the plug-in was loaded through the given wrapper.
struct LoadedAs
{
    explicit LoadedAs(juce::AudioProcessor::WrapperType type)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
    }
    ~LoadedAs() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous; }

    // The default member initialiser runs before the constructor body, so `previous` records the
    // wrapper type before the constructor overwrites it.
    juce::AudioProcessor::WrapperType previous = juce::PluginHostType::getPluginLoadedAs();
};
} // namespace

TEST(WrapperBuses, Lv2InstancesOfferNoSidechainOthersDo)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        int inputBuses;
    };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_LV2, 1 },
        { juce::AudioProcessor::wrapperType_VST3, 2 },
        { juce::AudioProcessor::wrapperType_Standalone, 2 },
        { juce::AudioProcessor::wrapperType_AudioUnit, 2 },
    };

    for (const auto& c : cases)
    {
        LoadedAs loadedAs(c.type);
        ResonidaProcessor processor;
        EXPECT_EQ(processor.getBusCount(true), c.inputBuses) << (int) c.type;
        EXPECT_EQ(processor.getBusCount(false), 1) << (int) c.type;
        EXPECT_EQ(processor.getMainBusNumInputChannels(), 2) << (int) c.type;
    }
}
