#include "dsp/SaturationProcessor.h"

#include "dsp/SampleGuard.h"
#include "dsp/Saturate.h"

#include <cmath>

namespace rd
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // The framework's conversion: 0 at or below -100 dB.
    float gainFromDb(float db) noexcept { return juce::Decibels::decibelsToGain(db); }

    float onePoleCoef(double hz, double rate) noexcept { return (float) (1.0 - std::exp(-twoPi * hz / rate)); }

    struct ConsoleColour
    {
        float lowHz, lowDb, highHz, highDb;
    };

    // Shelves that give the three console styles their voicing, by style 14, 15, 16.
    constexpr ConsoleColour consoleColours[] = {
        { 90.0f, 1.5f, 14000.0f, -1.0f },
        { 50.0f, -1.0f, 2500.0f, 1.0f },
        { 120.0f, 0.5f, 5000.0f, 2.0f },
    };

    // How a band takes part in the sum for the current sub-block.
    enum class BandRole
    {
        silent,  // another band is soloed: contributes nothing, state stands still
        through, // switched off: contributes its split signal unchanged
        shaped
    };

    inline float runBandChain(const SaturationProcessor::Engine& e, const SaturationProcessor::BandState& bs,
                              SaturationProcessor::ChannelState& st, const SatSettings::Band& set, float b,
                              float drive, float mix, float level, float comp) noexcept
    {
        const float a = std::abs(b);
        const float envCoef = a > st.envelope ? e.attackCoef : e.releaseCoef;
        st.envelope = a + (st.envelope - a) * envCoef;

        // Positive dynamics drive quiet passages harder (unity at -20 dBFS).
        float dg = 1.0f;
        if (set.dynamics != 0.0f)
            dg = juce::jlimit(0.1f, 10.0f, std::pow((st.envelope + 0.00001f) / 0.1f, -0.5f * set.dynamics));

        const float u = b * drive * dg + set.feedback * st.feedback;
        const float y = saturate(set.style, u);

        const float d = y - st.dcIn + e.dcCoef * st.dcOut;
        st.dcIn = y;
        st.dcOut = d;
        st.feedback = d;

        const float v = d / comp;
        st.toneLp += (v - st.toneLp) * e.toneCoef;
        float o = st.toneLp * bs.toneLowGain + (v - st.toneLp) * bs.toneHighGain;

        if (bs.colourOn)
        {
            st.colourLowLp += (o - st.colourLowLp) * bs.colourLowCoef;
            st.colourHighLp += (o - st.colourHighLp) * bs.colourHighCoef;
            o = o + (bs.colourLowGain - 1.0f) * st.colourLowLp + (bs.colourHighGain - 1.0f) * (o - st.colourHighLp);
        }

        return b + (o * level - b) * mix;
    }

    template <int NumChannels>
    void runEngineChannels(SaturationProcessor::Engine& e, float* const* data, int numSamples,
                           const SatSettings& s) noexcept
    {
        const int numBands = juce::jlimit(1, numSatBands, s.bands);

        bool anySolo = false;
        for (int k = 0; k < numBands; ++k)
            anySolo = anySolo || s.band[(size_t) k].solo;

        std::array<BandRole, numSatBands> roles {};
        for (int k = 0; k < numBands; ++k)
        {
            const auto& b = s.band[(size_t) k];
            roles[(size_t) k] = (anySolo && ! b.solo) ? BandRole::silent : (b.on ? BandRole::shaped : BandRole::through);
        }

        std::array<float, numSatBands> drive {}, mix {}, level {}, comp {};

        for (int i = 0; i < numSamples; ++i)
        {
            // The smoothers step once per sample, shared by the channels.
            const float g = e.mix.getNextValue();
            for (int k = 0; k < numBands; ++k)
            {
                auto& bs = e.bands[(size_t) k];
                drive[(size_t) k] = bs.drive.getNextValue();
                mix[(size_t) k] = bs.mix.getNextValue();
                level[(size_t) k] = bs.level.getNextValue();
                comp[(size_t) k] = std::sqrt(std::max(drive[(size_t) k], 1.0f));
            }

            for (int ch = 0; ch < NumChannels; ++ch)
            {
                const float x = data[ch][i];
                std::array<float, numSatBands> band;

                float rest = x;
                for (int m = 0; m < numBands - 1; ++m)
                    e.crossovers[(size_t) m].split(ch, rest, band[(size_t) m], rest);
                band[(size_t) (numBands - 1)] = rest;

                // Each band below the top two has missed the crossovers above its own.
                for (int j = 0; j < numBands - 2; ++j)
                    for (int m = j + 1; m < numBands - 1; ++m)
                        band[(size_t) j] = e.allpasses[(size_t) j][(size_t) m].allpass(ch, band[(size_t) j]);

                float sum = 0.0f;
                for (int k = 0; k < numBands; ++k)
                {
                    const auto kk = (size_t) k;
                    if (roles[kk] == BandRole::shaped)
                        sum += runBandChain(e, e.bands[kk], e.bands[kk].channels[(size_t) ch], s.band[kk], band[kk],
                                            drive[kk], mix[kk], level[kk], comp[kk]);
                    else if (roles[kk] == BandRole::through)
                        sum += band[kk];
                }

                data[ch][i] = x + (sum - x) * g;
            }
        }
    }
} // namespace

void SaturationProcessor::prepareEngine(Engine& engine, double rate, int numChannels, int)
{
    juce::ignoreUnused(numChannels);  // state for two channels always exists
    engine.sampleRate = rate;

    for (auto& x : engine.crossovers)
        x.prepare(rate);
    for (auto& row : engine.allpasses)
        for (auto& ap : row)
            ap.prepare(rate);

    const int rampSteps = (int) std::floor(0.02 * rate);
    for (auto& band : engine.bands)
    {
        band.drive.reset(rampSteps);
        band.mix.reset(rampSteps);
        band.level.reset(rampSteps);
        band.channels = {};
        band.colourOn = false;  // coefficients are rate-dependent: recompute on next use
    }
    engine.mix.reset(rampSteps);

    engine.attackCoef = (float) std::exp(-1.0 / (0.005 * rate));
    engine.releaseCoef = (float) std::exp(-1.0 / (0.08 * rate));
    engine.toneCoef = onePoleCoef(800.0, rate);
    engine.dcCoef = (float) (1.0 - twoPi * 10.0 / rate);
}

void SaturationProcessor::runEngine(Engine& engine, juce::dsp::AudioBlock<float>& block,
                                    const SatSettings& settings) noexcept
{
    const auto numChannels = std::min<size_t>(block.getNumChannels(), (size_t) maxChannels);
    const auto numSamples = (int) block.getNumSamples();
    float* data[maxChannels] = {};
    for (size_t ch = 0; ch < numChannels; ++ch)
        data[ch] = block.getChannelPointer(ch);

    if (numChannels == 2)
        runEngineChannels<2>(engine, data, numSamples, settings);
    else if (numChannels == 1)
        runEngineChannels<1>(engine, data, numSamples, settings);
}

void SaturationProcessor::prepare(double hostSampleRate, int numChannels, int maximumBlockSize)
{
    sampleRate = hostSampleRate;
    channels = juce::jlimit(1, maxChannels, numChannels);
    maxBlockSize = std::max(1, maximumBlockSize);

    for (int k = 1; k < numOversamplingChoices; ++k)
    {
        oversamplers[(size_t) k] = std::make_unique<juce::dsp::Oversampling<float>>(
            (size_t) channels, (size_t) k, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
        oversamplers[(size_t) k]->initProcessing((size_t) maxBlockSize);
    }

    for (int k = 0; k < numOversamplingChoices; ++k)
        prepareEngine(engines[(size_t) k], hostSampleRate * (double) (1 << k), channels);

    lastOversampling = -1;
}

void SaturationProcessor::resetEngine(Engine& e, int index, const SatSettings& s) noexcept
{
    for (auto& x : e.crossovers)
        x.reset();
    for (auto& row : e.allpasses)
        for (auto& ap : row)
            ap.reset();

    for (size_t k = 0; k < e.bands.size(); ++k)
    {
        auto& band = e.bands[k];
        band.channels = {};
        band.drive.setCurrentAndTargetValue(gainFromDb(s.band[k].driveDb));
        band.level.setCurrentAndTargetValue(gainFromDb(s.band[k].levelDb));
        band.mix.setCurrentAndTargetValue(s.band[k].mix);
    }
    e.mix.setCurrentAndTargetValue(s.mix);

    if (index > 0)
        oversamplers[(size_t) index]->reset();
    lastOversampling = index;
}

void SaturationProcessor::updateEngine(Engine& e, const SatSettings& s) const noexcept
{
    const int numBands = juce::jlimit(1, numSatBands, s.bands);
    if (numBands >= 2)
    {
        // Limits come from the host rate, so every engine splits at the same frequencies.
        const auto maxF = (float) (0.45 * sampleRate);
        float previous = 0.0f;
        for (int m = 0; m < numBands - 1; ++m)
        {
            float f = m == 0 ? std::max(s.crossover[0], 0.0f) : std::max(1.1f * previous, s.crossover[(size_t) m]);
            f = f < 20.0f ? 20.0f : std::min(f, maxF);
            previous = f;

            e.crossovers[(size_t) m].setCutoffFrequency(f);
            for (auto& row : e.allpasses)
                row[(size_t) m].setCutoffFrequency(f);
        }
    }

    for (size_t k = 0; k < e.bands.size(); ++k)
    {
        const auto& set = s.band[k];
        auto& band = e.bands[k];
        band.drive.setTargetValue(gainFromDb(set.driveDb));
        band.mix.setTargetValue(set.mix);
        band.level.setTargetValue(gainFromDb(set.levelDb));
        band.toneLowGain = gainFromDb(-6.0f * set.tone);
        band.toneHighGain = gainFromDb(6.0f * set.tone);

        if (set.style >= Style::britConsole && set.style <= Style::britDesk70s)
        {
            const auto& c = consoleColours[set.style - Style::britConsole];
            const bool unchanged = band.colourOn && band.colourLowHz == c.lowHz && band.colourLowDb == c.lowDb
                                   && band.colourHighHz == c.highHz && band.colourHighDb == c.highDb;
            if (! unchanged)
            {
                band.colourOn = true;
                band.colourLowHz = c.lowHz;
                band.colourLowDb = c.lowDb;
                band.colourHighHz = c.highHz;
                band.colourHighDb = c.highDb;
                band.colourLowCoef = onePoleCoef(c.lowHz, e.sampleRate);
                band.colourHighCoef = onePoleCoef(c.highHz, e.sampleRate);
                band.colourLowGain = std::pow(10.0f, c.lowDb / 20.0f);
                band.colourHighGain = std::pow(10.0f, c.highDb / 20.0f);
            }
        }
        else
        {
            band.colourOn = false;
        }
    }

    e.mix.setTargetValue(s.mix);
}

void SaturationProcessor::process(juce::dsp::AudioBlock<float> block, const SatSettings& s) noexcept
{
    const int numChannels = std::min(channels, (int) block.getNumChannels());
    const int index = juce::jlimit(0, numOversamplingChoices - 1, s.oversampling);

    // Off, or not prepared yet: the audio passes and the next start clears.
    if (numChannels <= 0 || ! s.on || (index > 0 && oversamplers[(size_t) index] == nullptr))
    {
        lastOversampling = -1;
        return;
    }

    auto& engine = engines[(size_t) index];
    if (index != lastOversampling)
        resetEngine(engine, index, s);
    updateEngine(engine, s);

    auto working = block.getSubsetChannelBlock(0, (size_t) numChannels);
    const auto numSamples = working.getNumSamples();
    for (size_t ch = 0; ch < (size_t) numChannels; ++ch)
        guardSamples(working.getChannelPointer(ch), (int) numSamples);

    // The oversamplers were sized for maxBlockSize; longer calls go in pieces.
    for (size_t start = 0; start < numSamples; start += (size_t) maxBlockSize)
    {
        auto part = working.getSubBlock(start, std::min((size_t) maxBlockSize, numSamples - start));
        if (index == 0)
        {
            runEngine(engine, part, s);
        }
        else
        {
            auto& oversampler = *oversamplers[(size_t) index];
            auto up = oversampler.processSamplesUp(part);
            runEngine(engine, up, s);
            oversampler.processSamplesDown(part);
        }
    }
}

int SaturationProcessor::getLatencySamples(bool on, int oversamplingIndex) const noexcept
{
    if (! on || oversamplingIndex < 1)
        return 0;
    const auto& oversampler = oversamplers[(size_t) std::min(oversamplingIndex, numOversamplingChoices - 1)];
    return oversampler != nullptr ? (int) std::lround(oversampler->getLatencyInSamples()) : 0;
}

int SaturationProcessor::getLatencySamples(const SatSettings& settings) const noexcept
{
    return getLatencySamples(settings.on, settings.oversampling);
}
} // namespace rd
