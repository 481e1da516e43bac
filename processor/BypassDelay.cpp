#include "processor/ResonidaProcessor.h"

namespace
{
// Longer than the largest latency the stages can add together (linear phase
// at its finest resolution, oversampling, tape and lookahead) at any rate.
int bypassDelayBound(double sampleRate)
{
    return juce::jmax(static_cast<int>(std::ceil(sampleRate)), 16384);
}
} // namespace

void ResonidaProcessor::prepareBypass(double sampleRate)
{
    bypassDelay.prepare(bypassDelayBound(sampleRate));
}

// The framework's default passes audio through at once; with latency reported
// the host would then play bypassed audio early by that much.
void ResonidaProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int mainIn = juce::jmin(getMainBusNumInputChannels(), buffer.getNumChannels());
    bypassDelay.process(buffer.getArrayOfWritePointers(), juce::jmin(mainIn, rd::BypassDelay::maxChannels),
                        numSamples, getLatencySamples());

    for (int ch = mainIn; ch < getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, numSamples);
}
