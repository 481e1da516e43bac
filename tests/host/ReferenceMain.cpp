// Renders the host scenarios with the processor linked in and writes what a
// host should see (parameters, programs, latency, tail, output audio) to the
// file named on the command line. The host tests load the bundles in a process
// of their own, with the framework built for hosting, and compare against it.

#include "HostScenarios.h"
#include "processor/ResonidaProcessor.h"

#include <algorithm>
#include <iostream>
#include <thread>

namespace
{
using namespace hostcheck;

// The nearest values each parameter can hold, so that a value survives any
// round trip through a host or a saved state unchanged.
std::vector<float> legalValues(juce::AudioProcessor& processor, std::vector<float> values)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*>(processor.getParameters()[(int) i]);
        values[i] = ranged->convertTo0to1(ranged->convertFrom0to1(values[i]));
    }
    return values;
}

struct Rendered
{
    std::vector<float> audio;
    int latency = 0;
};

// Mirrors the host side: lay out, prepare, then apply the settings, then play.
// With perturbTiming the render pauses now and then, so that output which
// depends on background threads shows up as not reproducible.
Rendered render(const Scenario& s, bool perturbTiming)
{
    ResonidaProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(channelSet(s.channels));
    layout.outputBuses.add(channelSet(s.channels));
    layout.inputBuses.add(channelSet(s.sidechainChannels));
    if (!processor.setBusesLayout(layout))
        throw std::runtime_error("layout refused: " + s.name.toStdString());

    StoppedPlayHead playHead;
    processor.setPlayHead(&playHead);
    processor.setRateAndBufferSizeDetails(s.sampleRate, s.blockSize);
    processor.prepareToPlay(s.sampleRate, s.blockSize);

    if (s.program >= 0)
        processor.setCurrentProgram(s.program);
    if (s.automationSeed != 0)
    {
        const auto values = legalValues(processor, randomNormalisedValues(s.automationSeed, processor.getParameters().size()));
        for (int i = 0; i < processor.getParameters().size(); ++i)
            processor.getParameters()[i]->setValueNotifyingHost(values[(size_t) i]);
    }

    settleBeforePlaying(processor, s.channels + s.sidechainChannels, s.blockSize);

    Rendered result;
    result.audio.resize((size_t) (s.channels * scenarioSamples));
    juce::AudioBuffer<float> buffer(s.channels + s.sidechainChannels, s.blockSize);
    juce::MidiBuffer midi;
    int blockIndex = 0;
    for (int start = 0; start < scenarioSamples; start += s.blockSize, ++blockIndex)
    {
        const int n = juce::jmin(s.blockSize, scenarioSamples - start);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        fillInput(view, view.getNumChannels(), start, n);
        processor.processBlock(view, midi);
        for (int ch = 0; ch < s.channels; ++ch)
            std::copy(view.getReadPointer(ch), view.getReadPointer(ch) + n,
                      result.audio.begin() + ch * scenarioSamples + start);
        if (perturbTiming && blockIndex % 8 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.latency = processor.getLatencySamples();
    processor.setPlayHead(nullptr);
    return result;
}

void storeValues(juce::ValueTree& node, juce::AudioProcessor& processor, const std::vector<float>& normalised)
{
    std::vector<float> plain;
    for (int i = 0; i < (int) normalised.size(); ++i)
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*>(processor.getParameters()[i]);
        plain.push_back(ranged->convertFrom0to1(normalised[(size_t) i]));
    }
    node.setProperty(ids::values, toBlock(normalised.data(), normalised.size()), nullptr);
    node.setProperty(ids::plain, toBlock(plain.data(), plain.size()), nullptr);
}

juce::ValueTree describe()
{
    juce::ValueTree reference(ids::reference);
    ResonidaProcessor probe;
    reference.setProperty(ids::tail, probe.getTailLengthSeconds(), nullptr);

    for (auto* parameter : probe.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            throw std::runtime_error("a parameter without a range");
        const auto& range = ranged->getNormalisableRange();
        juce::ValueTree p(ids::parameter);
        p.setProperty(ids::id, ranged->getParameterID(), nullptr);
        p.setProperty(ids::name, ranged->getName(1024), nullptr);
        p.setProperty(ids::start, range.start, nullptr);
        p.setProperty(ids::end, range.end, nullptr);
        reference.appendChild(p, nullptr);
    }

    for (int program = 0; program < probe.getNumPrograms(); ++program)
    {
        ResonidaProcessor processor;
        processor.setCurrentProgram(program);
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back(parameter->getValue());
        juce::ValueTree p(ids::program);
        p.setProperty(ids::name, processor.getProgramName(program), nullptr);
        storeValues(p, processor, values);
        reference.appendChild(p, nullptr);
    }

    for (const auto& s : makeScenarios(probe.getNumPrograms()))
    {
        // Three renders, one with its timing disturbed: identical output means
        // the host's render must match sample for sample; otherwise their
        // spread of levels says how closely the host's level must agree.
        const Rendered renders[] = { render(s, false), render(s, true), render(s, false) };
        const auto& first = renders[0];
        bool reproducible = true;
        double lowest = rmsDb(first.audio), highest = lowest;
        for (const auto& r : renders)
        {
            reproducible = reproducible && r.audio == first.audio && r.latency == first.latency;
            lowest = std::min(lowest, rmsDb(r.audio));
            highest = std::max(highest, rmsDb(r.audio));
        }
        juce::ValueTree node(ids::scenario);
        node.setProperty(ids::name, s.name, nullptr);
        node.setProperty(ids::audio, toBlock(first.audio.data(), first.audio.size()), nullptr);
        node.setProperty(ids::latency, first.latency, nullptr);
        node.setProperty(ids::reproducible, reproducible, nullptr);
        node.setProperty(ids::levelDb, rmsDb(first.audio), nullptr);
        node.setProperty(ids::levelSpreadDb, highest - lowest, nullptr);
        if (s.automationSeed != 0)
            storeValues(node, probe,
                        legalValues(probe, randomNormalisedValues(s.automationSeed, probe.getParameters().size())));
        reference.appendChild(node, nullptr);
    }
    return reference;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " output-file\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        const auto reference = describe();
        juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
        file.deleteFile();
        juce::FileOutputStream out(file);
        if (!out.openedOk())
            throw std::runtime_error("cannot write " + file.getFullPathName().toStdString());
        reference.writeToStream(out);
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
