/*
 * Drives each audio block. prepareToPlay sizes every stage for the rate and channel count.
 * processBlock gathers per-block state (sidechain view, EQ mode, play head, auto gain and latency)
 * into a BlockContext, then cuts the buffer into sub-blocks of at most 64 samples. Each sub-block
 * runs modulation first, then the equaliser, character, saturation, echo, tape, double tracker,
 * compressor, output gain and solo in that order, so the stages that read modulation see amounts
 * refreshed for that sub-block. Only the first two main channels are worked on. The analyzer and
 * match-learning feeds, and the end-of-block publishing, bracket the loop.
 */
#include "processor/ResonidaProcessor.h"

#include "processor/SignalBlock.h"

namespace
{
// Bounds how long modulation and parameter reads stay fixed: a 200-sample block runs as sub-blocks
// of 64, 64, 64 and 8.
constexpr int subBlockSize = 64;

// Treats -100 dB and below as silence; above that it gives 10^(dB/20), so -6 dB becomes about
// 0.501.
float decibelsToGainOrZero(float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow(10.0f, db * 0.05f);
}

// The master and at least one slot switch on. A band slot also needs its
// band used and not bypassed, which the full read decides; this only spares
// the read while every switch is off.
bool anyEchoSlotSwitchedOn(const rd::DelayParamTable& p) noexcept
{
    if (!rd::isOn(p[rd::DelayCol::on]))
        return false;
    for (int k = 0; k < rd::numDelaySlots; ++k)
        if (rd::isOn(p[(size_t) (rd::DelayCol::slotBase + rd::DelayCol::perSlot * k + rd::DelayCol::slotOn)]))
            return true;
    return false;
}

// Zero when there is no main input bus, which makes workingChannels zero and makes
// processEqualiser return early.
int mainInputChannelCount(const juce::AudioProcessor& processor)
{
    const auto* bus = processor.getBus(true, 0);
    return bus != nullptr ? bus->getNumberOfChannels() : 0;
}
} // namespace

void ResonidaProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Stored atomically because the designer thread and the auto-gain estimate read the rate; the
    // channel count is clamped to mono or stereo before the stages are prepared with it.
    currentSampleRate.exchange(sampleRate);
    const int channels = juce::jlimit(1, 2, mainInputChannelCount(*this));
    numChannels.exchange(channels);

    saturation.prepare(sampleRate, channels, maximumExpectedSamplesPerBlock);
    echo.prepare(sampleRate, channels);
    tape.prepare(sampleRate, channels);
    doubleTracker.prepare(sampleRate, channels);
    compressor.prepare(sampleRate, channels);
    prepareModulation(sampleRate);
    prepareEqualiser(sampleRate, maximumExpectedSamplesPerBlock);

    // Output gain ramps over 30 ms, so at 48 kHz floor(0.03 * 48000) gives 1440 steps. It starts
    // at the plain output level, without modulation or auto gain, so the first block ramps only
    // toward those.
    const auto rampSteps = static_cast<int>(std::floor(0.03 * sampleRate));
    outputGain.reset(rampSteps);
    outputGain.setCurrentAndTargetValue(decibelsToGainOrZero(rd::valueOf(outputParam)));

    prepareBypass(sampleRate);

    announceParameterValuesToLv2Host();
}

void ResonidaProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int mainIn = mainInputChannelCount(*this);
    const int totalOut = getTotalNumOutputChannels();
    // Output channels beyond the main input carry no processed audio, so they are cleared.
    for (int ch = mainIn; ch < totalOut && ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, numSamples);

    BlockContext block;
    block.mainInputChannels = mainIn;
    // At most two channels are processed, and never more than the buffer holds.
    block.workingChannels = juce::jmin(2, mainIn, buffer.getNumChannels());
    block.analyzerOn = rd::isOn(analyzerParam);
    takeSidechainView(buffer, block);
    // Input enters the bypass delay on every block, so a switch to bypass plays audio already
    // lined up with the reported latency.
    bypassDelay.push(buffer.getArrayOfReadPointers(), block.workingChannels, numSamples);

    pushInputFeeds(buffer, block);
    handleEqMode(block);

    readPlayHead(block);
    // Published for other threads; readPlayHead leaves 120 BPM when the host gives no tempo.
    hostBpm.exchange(block.bpm);
    readModSourceSettings();
    block.character = rd::choiceIndex(characterParam);

    // Computed once per block rather than per sub-block, and 0 dB when auto gain is off; the
    // atomic copy lets other threads read it.
    block.autoGainDb = rd::isOn(autoGainParam) ? computeAutoGainDb() : 0.0f;
    autoGainDb.store(block.autoGainDb, std::memory_order_relaxed);

    // Must follow handleEqMode, which sets lastEqMode and block.spectralOn, both of which the
    // latency sum depends on.
    updateLatency(block);

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        SubBlock sub;
        sub.start = start;
        sub.numSamples = juce::jmin(subBlockSize, numSamples - start);
        sub.numMain = block.workingChannels;
        for (int ch = 0; ch < sub.numMain; ++ch)
            sub.main[(size_t) ch] = buffer.getWritePointer(ch, start);
        sub.numSidechain = block.sidechainChannels;
        for (int ch = 0; ch < sub.numSidechain; ++ch)
            sub.sidechain[(size_t) ch] = block.sidechain[(size_t) ch] + start;
        sub.hasSongPosition = block.hasSongPosition;
        // Each sub-block's song position moves by its offset in quarter notes. At 48 kHz and 120
        // BPM, a start of 9600 samples adds 0.2 s * 2 = 0.4 quarters.
        if (block.hasSongPosition)
            sub.songPositionQn = block.songPositionQn
                                 + (start / currentSampleRate.load()) * block.bpm / 60.0;

        processSubBlock(block, sub);
    }

    publishEndOfBlock(buffer, block);
}

void ResonidaProcessor::processSubBlock(const BlockContext& block, const SubBlock& sub)
{
    runModulation(block, sub);
    processEqualiser(block, sub);

    // Character choice 0 skips the stage.
    if (block.character > 0)
        character.process(sub.main.data(), sub.numMain, sub.numSamples, block.character, currentSampleRate.load());

    // A stage that is off only needs to hear so: its settings are not read,
    // and default-constructed settings are off.
    juce::dsp::AudioBlock<float> view(sub.main.data(), (size_t) sub.numMain, (size_t) sub.numSamples);
    saturation.process(view, rd::isOn(satParams[rd::SatCol::on]) ? readSaturationSettings(true) : rd::SatSettings {});
    echo.process(view, anyEchoSlotSwitchedOn(delayParams) ? readDelaySettings(true) : rd::DelaySettings {});

    tape.process(rd::isOn(tapeParams[rd::TapeCol::on]) ? readTapeSettings(true) : rd::TapeSettings {},
                 sub.main.data(), sub.numMain, sub.numSamples);

    // The double tracker stays active when either its on switch or its rot switch is set.
    const bool adtOff = !rd::isOn(adtParams[rd::AdtCol::on]) && !rd::isOn(adtParams[rd::AdtCol::rot]);
    doubleTracker.process(adtOff ? rd::AdtSettings {} : readAdtSettings(true), sub.main.data(), sub.numMain,
                          sub.numSamples);

    compressor.process(rd::isOn(compParams[rd::CompCol::on]) ? readCompSettings(true) : rd::CompSettings {},
                       sub.main.data(), sub.numMain, sub.sidechain.data(), sub.numSidechain, sub.numSamples,
                       compMeters);

    // Solo runs after the output gain, so a band is auditioned at the gained level, auto gain
    // included.
    applyOutputGain(block, sub);
    processSolo(sub);
}

void ResonidaProcessor::applyOutputGain(const BlockContext& block, const SubBlock& sub)
{
    // The target is set again on every sub-block, so modulation and auto gain change it at most
    // every 64 samples, and the smoother ramps between those steps.
    const float levelDb = modulated(rd::outputTarget, rd::valueOf(outputParam)) + block.autoGainDb;
    outputGain.setTargetValue(decibelsToGainOrZero(levelDb));

    // Once the ramp has settled, one vector multiply per channel replaces per-sample stepping.
    if (!outputGain.isSmoothing())
    {
        const float gain = outputGain.getTargetValue();
        if (gain == 1.0f)
            return;  // multiplying by one changes nothing
        for (int ch = 0; ch < sub.numMain; ++ch)
            juce::FloatVectorOperations::multiply(sub.main[(size_t) ch], gain, sub.numSamples);
        return;
    }

    for (int i = 0; i < sub.numSamples; ++i)
    {
        // While the ramp runs, each sample takes the next smoothed value and applies it to every
        // channel, so the channels stay balanced.
        const float gain = outputGain.getNextValue();
        for (int ch = 0; ch < sub.numMain; ++ch)
            sub.main[(size_t) ch][i] *= gain;
    }
}

void ResonidaProcessor::takeSidechainView(juce::AudioBuffer<float>& buffer, BlockContext& block)
{
    // Sidechain channels count only when a second input bus exists, is enabled and has a channel.
    // At most two are kept, as read-only views into this block's buffer.
    block.sidechainChannels = 0;
    if (getBusCount(true) < 2)
        return;

    const auto* bus = getBus(true, 1);
    if (bus == nullptr || !bus->isEnabled() || bus->getNumberOfChannels() < 1)
        return;

    auto sidechain = getBusBuffer(buffer, true, 1);
    block.sidechainChannels = juce::jmin(2, sidechain.getNumChannels());
    for (int ch = 0; ch < block.sidechainChannels; ++ch)
        block.sidechain[(size_t) ch] = sidechain.getReadPointer(ch);
}

void ResonidaProcessor::readPlayHead(BlockContext& block)
{
    // A position is kept only while the transport plays, so a stopped host reports no song
    // position to the modulation sources.
    block.bpm = 120.0;
    block.hasSongPosition = false;

    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;

    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return;

    if (const auto bpm = position->getBpm())
        block.bpm = *bpm;
    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && position->getIsPlaying())
    {
        block.hasSongPosition = true;
        block.songPositionQn = *ppq;
    }
}

void ResonidaProcessor::updateLatency(const BlockContext& block)
{
    // Sums the delay added by the equaliser mode, spectral dynamics, saturation oversampling, tape
    // and compressor lookahead. A stage adds nothing while it is switched off.
    int latency = equaliserLatency();
    if (block.spectralOn)
        latency += rd::SpectralDynamics::latencySamples;
    latency += saturation.getLatencySamples(rd::isOn(satParams[rd::SatCol::on]),
                                            rd::choiceIndex(satParams[rd::SatCol::oversampling]));
    if (rd::isOn(tapeParams[rd::TapeCol::on]))
        latency += tape.latencySamples;
    if (rd::isOn(compParams[rd::CompCol::on]))
        latency += rd::Compressor::lookaheadSamples(rd::valueOf(compParams[rd::CompCol::look]),
                                                    rd::choiceIndex(compParams[rd::CompCol::mode]) == 1,
                                                    compressor.sampleRate, compressor.lineSize);
    // Reported only when the total changes, so the host is not told the same value on every block.
    if (latency != getLatencySamples())
        setLatencySamples(latency);
}

void ResonidaProcessor::pushInputFeeds(const juce::AudioBuffer<float>& buffer, const BlockContext& block)
{
    // The FIFO copies are skipped unless the analyzer is shown or match learning is listening.
    if (!block.analyzerOn && !matchLearning.load())
        return;

    // Captured before any stage runs, so this feed holds the unprocessed input.
    inputFifo.push(buffer.getArrayOfReadPointers(), block.workingChannels, buffer.getNumSamples());
    if (block.sidechainChannels > 0)
        sidechainFifo.push(block.sidechain.data(), block.sidechainChannels, buffer.getNumSamples());
}

void ResonidaProcessor::publishEndOfBlock(const juce::AudioBuffer<float>& buffer, const BlockContext& block)
{
    // Publishes the active engine's dynamic gains, which bandAsHeard adds to the band gains it
    // reports.
    activeEqEngine().publishDynamicGains(bandDynamicGainDb);
    publishModulation();
    // Pushed after every sub-block has run, so this feed holds the processed block.
    if (block.analyzerOn)
        outputFifo.push(buffer.getArrayOfReadPointers(), block.workingChannels, buffer.getNumSamples());
}
