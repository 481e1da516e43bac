/*
 * Test helpers that drive a ResonidaProcessor as a host would. prepare chooses a bus layout and
 * sample rate before prepareToPlay. setPlain and getPlain move parameters by plain, unnormalised
 * value through the value tree state. processInBlocks cuts one long buffer into host-sized blocks
 * that are processed in place. FixedPlayHead reports whatever position its info field holds.
 */
#pragma once

#include "processor/ResonidaProcessor.h"

#include <gtest/gtest.h>

// Helpers that drive a processor the way a host does.
namespace harness
{
inline void setPlain(juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float plainValue)
{
    auto* parameter = apvts.getParameter(id);
    // ASSERT_NE in a void helper returns only from this helper, so the calling test carries on
    // after a bad id.
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

inline float getPlain(juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    return apvts.getRawParameterValue(id)->load();
}

// Stereo in and out, sidechain disabled unless asked for.
inline void prepare(ResonidaProcessor& processor, double sampleRate, int blockSize, int channels = 2,
                    int sidechainChannels = 0)
{
    juce::AudioProcessor::BusesLayout layout;
    const auto main = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add(main);
    layout.outputBuses.add(main);
    // The sidechain bus is always present as the second input: disabled for 0 channels, mono for
    // 1, stereo for any other count.
    layout.inputBuses.add(sidechainChannels == 0   ? juce::AudioChannelSet::disabled()
                          : sidechainChannels == 1 ? juce::AudioChannelSet::mono()
                                                   : juce::AudioChannelSet::stereo());
    ASSERT_TRUE(processor.setBusesLayout(layout));
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
}

// Runs a whole signal through the processor in host blocks of the given size.
inline void processInBlocks(ResonidaProcessor& processor, juce::AudioBuffer<float>& signal, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 512 gives 512, then 488.
        const int n = juce::jmin(blockSize, signal.getNumSamples() - start);
        // The view aliases signal's own channel memory from start, so the processor's output lands
        // back in signal.
        juce::AudioBuffer<float> view(signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        processor.processBlock(view, midi);
    }
}

struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};
} // namespace harness
