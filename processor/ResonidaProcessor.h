#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/AnalyzerFifo.h"
#include "dsp/BandDesign.h"
#include "dsp/BypassDelay.h"
#include "dsp/CharacterStage.h"
#include "dsp/Compressor.h"
#include "dsp/DelaySettings.h"
#include "dsp/DoubleTracker.h"
#include "dsp/EchoProcessor.h"
#include "dsp/EqEngine.h"
#include "dsp/HalfBandFir.h"
#include "dsp/LinearPhaseEq.h"
#include "dsp/SatSettings.h"
#include "dsp/SaturationProcessor.h"
#include "dsp/SpectralDynamics.h"
#include "dsp/TapeProcessor.h"
#include "dsp/ModulationSources.h"
#include "dsp/ParamTables.h"
#include "processor/SignalBlock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The plug-in's audio processor. It never listens to its parameters: every
// block polls the raw values through pointers cached at construction.
class ResonidaProcessor : public juce::AudioProcessor
{
public:
    ResonidaProcessor();
    ~ResonidaProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Resonida"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // Delays the input by the reported latency, so bypassing never moves the audio in time.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 2.5; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // Programs are the factory presets.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Applies a factory preset (the preset bar applies its choice even when it
    // is already current).
    void loadPreset(int index);

    // Loaded as LV2, tells the host every parameter's current value by
    // notifying the parameters' listeners, the framework's wrapper among them;
    // elsewhere does nothing. Host or message thread, never the audio thread.
    void announceParameterValuesToLv2Host();

    // A band as stored in its parameters: no modulation, no live dynamic gain,
    // no gain scale. Reads the cached pointers without a lock; band is 0..23.
    rd::BandSettings getBandSettings(int band) const;

    // A band as heard, for the graph and the linear-phase design: modulated
    // (the end-of-block copy), with its live dynamic gain, gain and range
    // scaled by "gain_scale". Any thread; band is 0..23.
    rd::BandSettings bandAsHeard(int band) const;

    //==============================================================================
    // Compressor test signal: written by the compressor page, read by the audio thread.
    std::atomic<bool> testToneOn { false };
    std::atomic<float> testToneHighDb { -6.0f };
    std::atomic<float> testToneLowDb { -30.0f };
    std::atomic<float> testTonePeriodMs { 600.0f };

    juce::AudioProcessorValueTreeState apvts;

    // Guards the tree's root properties between the state writer, the state
    // reader and the editor's write of "displayRange".
    juce::CriticalSection stateLock;

    std::atomic<int> currentProgram { 0 };

    // Counts loaded presets (program changes) and restored states. Written on
    // whichever thread the host calls from, polled by the editor, which then
    // forgets the bands it was showing; the audio thread never touches it.
    std::atomic<std::uint32_t> stateChanges { 0 };

    // Audio for the analyzer display: the audio thread produces, the EQ graph's timer consumes.
    AnalyzerFifo inputFifo;
    AnalyzerFifo outputFifo;
    AnalyzerFifo sidechainFifo;

    std::atomic<bool> matchLearning { false };
    std::array<std::atomic<float>, rd::numBands> bandDynamicGainDb {};
    rd::SpectralDynamics spectralDynamics;
    std::atomic<bool> spectralActive { false };

    rd::RawValue soloBandParam = nullptr;
    rd::RawValue autoGainParam = nullptr;
    rd::RawValue gainScaleParam = nullptr;
    rd::RawValue characterParam = nullptr;
    std::atomic<float> autoGainDb { 0.0f };

    // Band solo audition: the soloed band's weighting filter replaces the output.
    rd::BiquadCoeffs soloFilter;
    double soloFilterState[2][2] {};
    int lastSoloBand = -1;

    rd::BandParamTable bandParams {};
    rd::EqEngine eqEngine;   // host rate
    rd::EqEngine eqEngine2x; // twice the host rate, for Natural Phase
    std::unique_ptr<rd::HalfBandFirOversampler> eqOversampler;
    std::unique_ptr<rd::HalfBandFirOversampler> eqSidechainOversampler;
    rd::LinearPhaseEq linearPhaseEq;
    rd::RawValue eqModeParam = nullptr;
    rd::RawValue lpResParam = nullptr;
    int lastEqMode = -1;
    std::atomic<int> numChannels { 2 };

    rd::CharacterStage character;

    rd::SatParamTable satParams {};
    rd::SaturationProcessor saturation;
    rd::DelayParamTable delayParams {};
    rd::EchoProcessor echo;
    std::atomic<double> hostBpm { 120.0 };
    rd::TapeParamTable tapeParams {};
    rd::TapeProcessor tape;
    rd::AdtParamTable adtParams {};
    rd::DoubleTracker doubleTracker;
    rd::CompParamTable compParams {};
    rd::Compressor compressor;

    // Compressor meters and history rings for the compressor page (one
    // history entry per 16 samples); written by the audio thread only.
    rd::CompressorMeters compMeters;
    std::array<std::atomic<float>, rd::CompressorMeters::historySize>& compHistoryInputDb = compMeters.historyInputDb;
    std::array<std::atomic<float>, rd::CompressorMeters::historySize>& compHistoryOutputDb = compMeters.historyOutputDb;
    std::array<std::atomic<float>, rd::CompressorMeters::historySize>& compHistoryGainReductionDb =
        compMeters.historyGainReductionDb;
    std::atomic<std::int64_t>& compHistoryWriteCount = compMeters.historyWriteCount;
    std::atomic<float>& compInputLevelDb = compMeters.inputLevelDb;
    std::atomic<float>& compGainReductionDb = compMeters.gainReductionDb;

    rd::ModSourceParamTable modSourceParams {};
    rd::ModRouteParamTable modRouteParams {};
    using ModSourceSettings = rd::ModSourceSettings;
    using ModSourceState = rd::ModSourceState;
    std::array<ModSourceState, rd::numModSources> modSourceStates {};
    double modSampleRate = 44100.0;
    juce::Random modRandom; // seeded randomly by its constructor
    std::vector<juce::NormalisableRange<float>> modTargetRanges;
    std::array<rd::RawValue, rd::numModTargets> modTargetParams {}; // raw value of each target's parameter
    std::array<float, rd::numModTargets> modAmounts {};
    std::array<float, rd::numModTargets> modTargetSums {};
    bool modAmountsActive = false; // some amount is not yet settled at zero
    std::array<std::atomic<float>, rd::numModTargets> modAmountsDisplay {};
    std::array<std::atomic<float>, rd::numModSources> modSourceValues {};
    std::array<ModSourceSettings, rd::numModSources> modSourceSettings {}; // read once per block

    // Modulation entry points of the block function, in call order:
    // prepareModulation from prepareToPlay; readModSourceSettings once per
    // block; runModulation first in every sub-block; publishModulation at the
    // end of every block (also for an empty block).
    void prepareModulation(double sampleRate) noexcept;
    void readModSourceSettings() noexcept;
    void runModulation(const rd::ModSubBlock& subBlock) noexcept;
    void runModulation(const BlockContext& block, const SubBlock& sub) noexcept;
    void publishModulation() noexcept;

    // Plain value of target 0..199 with the current amount applied (audio
    // thread only) or with the end-of-block copy (any thread).
    float modulated(int target, float plain) const noexcept;
    float displayModulated(int target, float plain) const noexcept;
    // Reads target 0..199's parameter, modulated on the audio thread or plain
    // for the editor.
    float targetValue(int target, bool applyModulation) const noexcept;

    // Section settings with modulation applied (audio thread) or plain (editor).
    rd::SatSettings readSaturationSettings(bool applyModulation) const noexcept;
    rd::DelaySettings readDelaySettings(bool applyModulation) const noexcept;
    rd::AdtSettings readAdtSettings(bool applyModulation) const noexcept;
    rd::TapeSettings readTapeSettings(bool applyModulation) const noexcept;
    rd::CompSettings readCompSettings(bool applyModulation) const noexcept;

    rd::RawValue outputParam = nullptr;
    rd::RawValue analyzerParam = nullptr;
    juce::SmoothedValue<float> outputGain { 0.0f };
    std::atomic<double> currentSampleRate { 44100.0 };

private:
    static BusesProperties declaredBuses();
    void cacheParameterPointers();
    void wireEqualiserEngines();
    rd::EqSnapshot makeEqSnapshot() const;

    // Equaliser stages: modes, spectral dynamics and the solo audition.
    void prepareEqualiser(double sampleRate, int maximumBlockSize);
    void handleEqMode(BlockContext& block);
    void processEqualiser(const BlockContext& block, const SubBlock& sub);
    void processSolo(const SubBlock& sub);
    rd::EqEngine& activeEqEngine() noexcept { return lastEqMode == 1 ? eqEngine2x : eqEngine; }
    int equaliserLatency() const;
    rd::SpectralDynamics::Bands spectralBands {};

    // The block function's steps, in the order processBlock runs them.
    void takeSidechainView(juce::AudioBuffer<float>& buffer, BlockContext& block);
    void pushInputFeeds(const juce::AudioBuffer<float>& buffer, const BlockContext& block);
    void readPlayHead(BlockContext& block);
    float computeAutoGainDb();
    float estimateAutoGainDb() const;
    static constexpr size_t autoGainInputCount = 2 + 8 * rd::numBands;
    std::array<float, autoGainInputCount> autoGainInputs {};
    float autoGainCachedDb = 0.0f;
    bool autoGainValid = false;
    void updateLatency(const BlockContext& block);
    void processSubBlock(const BlockContext& block, const SubBlock& sub);
    void applyOutputGain(const BlockContext& block, const SubBlock& sub);
    void publishEndOfBlock(const juce::AudioBuffer<float>& buffer, const BlockContext& block);

    // Input history for host bypass; processBlock feeds it too, so that
    // engaging bypass continues the signal without a gap.
    void prepareBypass(double sampleRate);
    rd::BypassDelay bypassDelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ResonidaProcessor)
};
