#include "processor/ResonidaProcessor.h"

#include "editor/ResonidaEditor.h"
#include "parameters/ParameterLayout.h"

ResonidaProcessor::ResonidaProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), false)),
      apvts(*this, nullptr, "Resonida", rd::createParameterLayout())
{
    cacheParameterPointers();
}

ResonidaProcessor::~ResonidaProcessor() = default;

juce::AudioProcessorEditor* ResonidaProcessor::createEditor()
{
    return new ResonidaEditor(*this);
}

bool ResonidaProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    const auto mainOut = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                       : layouts.outputBuses.getReference(0);
    if (mainOut != mono && mainOut != stereo)
        return false;

    const auto mainIn = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                     : layouts.inputBuses.getReference(0);
    if (mainIn != mainOut)
        return false;

    if (layouts.inputBuses.size() < 2)
        return true;

    const auto& sidechain = layouts.inputBuses.getReference(1);
    return sidechain.isDisabled() || sidechain == mono || sidechain == stereo;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ResonidaProcessor();
}
