#include "processor/ResonidaProcessor.h"

#include "editor/ResonidaEditor.h"
#include "parameters/ParameterLayout.h"

// The framework's LV2 wrapper enables every bus and copies each input port
// without checking that the host connected it, so a host leaving an optional
// sidechain port unconnected would crash it. As LV2 the plug-in therefore
// offers no sidechain; every other format keeps it.
juce::AudioProcessor::BusesProperties ResonidaProcessor::declaredBuses()
{
    auto buses = BusesProperties()
                     .withInput("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput("Output", juce::AudioChannelSet::stereo(), true);
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_LV2)
        return buses;
    return buses.withInput("Sidechain", juce::AudioChannelSet::stereo(), false);
}

ResonidaProcessor::ResonidaProcessor()
    : juce::AudioProcessor(declaredBuses()),
      apvts(*this, nullptr, "Resonida", rd::createParameterLayout())
{
    cacheParameterPointers();
    wireEqualiserEngines();
}

ResonidaProcessor::~ResonidaProcessor()
{
    // The designer reads the processor; it must be gone before any member is.
    linearPhaseEq.stop();
}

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
