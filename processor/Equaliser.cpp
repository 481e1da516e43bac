#include "processor/ResonidaProcessor.h"

namespace
{
enum EqMode
{
    zeroLatency = 0,
    naturalPhase = 1,
    linearPhase = 2
};

// The framework's 2x half-band equiripple stage at maximum quality, run a
// block at a time rather than a sample at a time.
std::unique_ptr<rd::HalfBandFirOversampler> makeEqOversampler(int maximumBlockSize)
{
    auto oversampler = std::make_unique<rd::HalfBandFirOversampler>();
    oversampler->prepare(2, maximumBlockSize);
    return oversampler;
}
} // namespace

void ResonidaProcessor::wireEqualiserEngines()
{
    for (auto* engine : { &eqEngine, &eqEngine2x })
    {
        engine->bandParams = &bandParams;
        engine->modAmounts = &modAmounts;
        engine->modTargetRanges = &modTargetRanges;
        engine->gainScale = gainScaleParam;
    }
}

void ResonidaProcessor::prepareEqualiser(double sampleRate, int maximumBlockSize)
{
    eqEngine.prepare(sampleRate);
    eqEngine2x.prepare(2.0 * sampleRate);

    // The sub-block loop never hands the oversamplers more than one sub-block.
    const int oversamplerBlock = juce::jmax(1, juce::jmin(maximumBlockSize, 64));
    eqOversampler = makeEqOversampler(oversamplerBlock);
    eqSidechainOversampler = makeEqOversampler(oversamplerBlock);

    // The designer thread must not run while its provider and engines change.
    linearPhaseEq.stop();
    linearPhaseEq.setResolution(rd::choiceIndex(lpResParam));
    linearPhaseEq.setSnapshotProvider([this] { return makeEqSnapshot(); });
    linearPhaseEq.prepare(sampleRate, numChannels.load());

    lastEqMode = -1;

    spectralDynamics.prepare(sampleRate);
    spectralActive.exchange(false);

    lastSoloBand = -1;
}

void ResonidaProcessor::handleEqMode(BlockContext& block)
{
    const int value = rd::choiceIndex(eqModeParam);
    const int mode = juce::jlimit(0, 2, value);
    if (mode != lastEqMode)
    {
        eqEngine.reset();
        eqEngine2x.reset();
        eqOversampler->reset();
        eqSidechainOversampler->reset();
        linearPhaseEq.reset();
        lastEqMode = mode;
    }
    block.eqMode = mode;
    linearPhaseEq.setEnabled(value >= linearPhase);
    linearPhaseEq.setResolution(rd::choiceIndex(lpResParam));

    activeEqEngine().updateBands();

    // An offline render outruns the designer's polling: without this, a
    // bounce would play the old responses for as long as the designer lags.
    if (mode == linearPhase && isNonRealtime())
        linearPhaseEq.bringUpToDate();

    const bool anySpectral = rd::SpectralDynamics::readBands(
        bandParams, rd::valueOf(gainScaleParam), [this](int target, float plain) { return modulated(target, plain); },
        spectralBands);
    block.spectralOn = spectralDynamics.updateActive(anySpectral, spectralActive);
}

void ResonidaProcessor::processEqualiser(const BlockContext& block, const SubBlock& sub)
{
    if (block.mainInputChannels < 1)
        return;

    if (block.eqMode == naturalPhase)
    {
        const int numMain = juce::jmin(sub.numMain, 2);
        float* const* upMain = eqOversampler->processUp(sub.main.data(), numMain, sub.numSamples);

        std::array<const float*, 2> upSidechain {};
        const int numSidechain = juce::jmin(sub.numSidechain, 2);
        if (numSidechain > 0)
        {
            float* const* upSc = eqSidechainOversampler->processUp(sub.sidechain.data(), numSidechain, sub.numSamples);
            for (int ch = 0; ch < numSidechain; ++ch)
                upSidechain[(size_t) ch] = upSc[ch];
        }

        eqEngine2x.process(upMain, numMain, upSidechain.data(), numSidechain, 2 * sub.numSamples, true);
        eqOversampler->processDown(sub.main.data(), numMain, sub.numSamples);
    }
    else
    {
        // In Linear Phase the engine still runs its ramps, modulation and
        // detectors (which feed the designer) without touching the audio.
        eqEngine.process(sub.main.data(), sub.numMain, sub.sidechain.data(), sub.numSidechain, sub.numSamples,
                         block.eqMode == zeroLatency);
        if (block.eqMode == linearPhase)
            linearPhaseEq.process(sub.main.data(), sub.numMain, sub.numSamples);
    }

    if (block.spectralOn)
        spectralDynamics.process(sub.main.data(), sub.numMain, sub.sidechain.data(), sub.numSidechain,
                                 sub.numSamples, spectralBands);
}

void ResonidaProcessor::processSolo(const SubBlock& sub)
{
    const int solo = rd::choiceIndex(soloBandParam);
    if (solo < 1 || solo > rd::numBands || !rd::isOn(bandParams[(size_t) (solo - 1)][rd::BandCol::used]))
    {
        lastSoloBand = -1;
        return;
    }

    const int band = solo - 1;
    if (band != lastSoloBand)
    {
        std::fill(&soloFilterState[0][0], &soloFilterState[0][0] + 4, 0.0);
        lastSoloBand = band;
    }

    const auto& row = bandParams[(size_t) band];
    const float freq = modulated(rd::ModTargetNo::bandFreq(band), rd::valueOf(row[rd::BandCol::freq]));
    const float q = modulated(rd::ModTargetNo::bandQ(band), rd::valueOf(row[rd::BandCol::q]));
    soloFilter = rd::EqEngine::designDetector(rd::choiceIndex(row[rd::BandCol::shape]), freq, q,
                                              currentSampleRate.load());

    const auto& c = soloFilter;
    for (int ch = 0; ch < sub.numMain; ++ch)
    {
        float* samples = sub.main[(size_t) ch];
        double z1 = soloFilterState[ch][0];
        double z2 = soloFilterState[ch][1];
        for (int i = 0; i < sub.numSamples; ++i)
        {
            const double x = samples[i];
            const double y = c.b0 * x + z1;
            z1 = c.b1 * x - c.a1 * y + z2;
            z2 = c.b2 * x - c.a2 * y;
            samples[i] = (float) y;
        }
        // A burst of non-finite input must not leave the audition silent for good.
        if (!std::isfinite(z1) || !std::isfinite(z2))
            z1 = z2 = 0.0;
        soloFilterState[ch][0] = z1;
        soloFilterState[ch][1] = z2;
    }
}

int ResonidaProcessor::equaliserLatency() const
{
    if (lastEqMode == naturalPhase)
        return (int) std::lround(eqOversampler->getLatencyInSamples());
    if (lastEqMode == linearPhase)
        return linearPhaseEq.getLatency();
    return 0;
}

// The display copy of the modulation and the dynamic gains published at the
// end of the last block, so the graph and the linear-phase responses follow
// the settings rather than the engine's ramps.
rd::BandSettings ResonidaProcessor::bandAsHeard(int band) const
{
    auto s = getBandSettings(band);
    s.freq = displayModulated(rd::ModTargetNo::bandFreq(band), (float) s.freq);
    s.gain = displayModulated(rd::ModTargetNo::bandGain(band), (float) s.gain);
    s.q = displayModulated(rd::ModTargetNo::bandQ(band), (float) s.q);
    if (s.dynamic)
        s.gain += bandDynamicGainDb[(size_t) band].load(std::memory_order_relaxed);
    const double scale = rd::valueOf(gainScaleParam) * 0.01f;
    s.gain *= scale;
    s.range *= scale;
    return s;
}

// Runs on the designer thread.
rd::EqSnapshot ResonidaProcessor::makeEqSnapshot() const
{
    rd::EqSnapshot snapshot;
    snapshot.sampleRate = currentSampleRate.load();
    snapshot.numChannels = numChannels.load();

    for (int b = 0; b < rd::numBands; ++b)
    {
        const auto& row = bandParams[(size_t) b];
        snapshot.active[b] = rd::isOn(row[rd::BandCol::used]) && ! rd::isOn(row[rd::BandCol::bypass]);
        snapshot.bands[b] = bandAsHeard(b);
    }
    return snapshot;
}
