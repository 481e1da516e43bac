/*
 * Runs the multiband saturation stage. prepare() builds oversamplers for choices 1 to 3 and gives
 * each of the four engines its own rate, 2^k times the host rate. Each process() call picks the
 * engine for the requested oversampling index and pushes the current settings into it through
 * updateEngine. It then runs the engine over the block in chunks of at most maxBlockSize samples,
 * passing through the oversampler's up and down stages whenever the index is above 0.
 * lastOversampling decides when an engine must be cleared first, and setting it to -1 forces the
 * next active call to clear.
 */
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

    // Coefficient of a one-pole smoother, 1 - e^(-2πf/rate). For example, 800 Hz at 48 kHz gives 1
    // - e^(-0.1047) ≈ 0.0994.
    float onePoleCoef(double hz, double rate) noexcept { return (float) (1.0 - std::exp(-twoPi * hz / rate)); }

    // One low and one high shelf, each given as a corner frequency in Hz and a gain in dB.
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

    // Every smoother ramps over 20 ms at the engine's own rate, so the ramp time is the same in
    // every engine. For example, the 2x engine at a 48 kHz host rate gets 0.02 × 96000 = 1920
    // steps.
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

    // Follower coefficients e^(-1/(t·rate)) for a 5 ms attack and an 80 ms release. At 44100 Hz
    // the attack coefficient is e^(-1/220.5) ≈ 0.9955.
    engine.attackCoef = (float) std::exp(-1.0 / (0.005 * rate));
    engine.releaseCoef = (float) std::exp(-1.0 / (0.08 * rate));
    engine.toneCoef = onePoleCoef(800.0, rate);
    // Pole of a DC blocker near 10 Hz, approximated as 1 - 2π·10/rate. At 44100 Hz this is about
    // 0.99858.
    engine.dcCoef = (float) (1.0 - twoPi * 10.0 / rate);
}

void SaturationProcessor::prepare(double hostSampleRate, int numChannels, int maximumBlockSize)
{
    sampleRate = hostSampleRate;
    // A request for 6 channels gets 2, and a request for 0 gets 1.
    channels = juce::jlimit(1, maxChannels, numChannels);
    maxBlockSize = std::max(1, maximumBlockSize);

    // k is both the array index and the factor exponent passed to the oversampler, so entry k
    // oversamples 2^k times.
    for (int k = 1; k < numOversamplingChoices; ++k)
    {
        oversamplers[(size_t) k] = std::make_unique<juce::dsp::Oversampling<float>>(
            (size_t) channels, (size_t) k, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
        // The buffers are sized for maxBlockSize host samples, and process() never hands over more
        // than that in one call.
        oversamplers[(size_t) k]->initProcessing((size_t) maxBlockSize);
    }

    for (int k = 0; k < numOversamplingChoices; ++k)
        prepareEngine(engines[(size_t) k], hostSampleRate * (double) (1 << k), channels);

    // Makes the first process() after prepare reset whichever engine it uses.
    lastOversampling = -1;
}

// Clears filter and band state and jumps the smoothers straight to the current settings, so a
// newly chosen engine does not ramp from stale values.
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

    // Index 0 has no oversampler to reset.
    if (index > 0)
        oversamplers[(size_t) index]->reset();
    lastOversampling = index;
}

void SaturationProcessor::updateEngine(Engine& e, const SatSettings& s) const noexcept
{
    // The band count is clamped to 1..numSatBands. With one band, no crossover frequency is set.
    const int numBands = juce::jlimit(1, numSatBands, s.bands);
    if (numBands >= 2)
    {
        // Limits come from the host rate, so every engine splits at the same frequencies.
        const auto maxF = (float) (0.45 * sampleRate);
        float previous = 0.0f;
        for (int m = 0; m < numBands - 1; ++m)
        {
            // Each crossover after the first is at least 1.1 times the one before, which keeps
            // them ascending. For example, settings of 200 and 150 become 200 and 220.
            float f = m == 0 ? std::max(s.crossover[0], 0.0f) : std::max(1.1f * previous, s.crossover[(size_t) m]);
            // Then clamped to the range 20 Hz to 0.45 × host rate. At 44100 Hz the top of that
            // range is 19845 Hz.
            f = f < 20.0f ? 20.0f : std::min(f, maxF);
            previous = f;

            e.crossovers[(size_t) m].setCutoffFrequency(f);
            // Every band's allpass row gets this cutoff as well.
            for (auto& row : e.allpasses)
                row[(size_t) m].setCutoffFrequency(f);
        }
    }

    // Targets are written for all bands, including any beyond the active band count.
    for (size_t k = 0; k < e.bands.size(); ++k)
    {
        const auto& set = s.band[k];
        auto& band = e.bands[k];
        band.drive.setTargetValue(gainFromDb(set.driveDb));
        band.mix.setTargetValue(set.mix);
        band.level.setTargetValue(gainFromDb(set.levelDb));
        // Tone tilts ±6 dB per unit, in opposite directions for the two sides. For example, tone
        // 0.5 gives -3 dB on the low side and +3 dB on the high side.
        band.toneLowGain = gainFromDb(-6.0f * set.tone);
        band.toneHighGain = gainFromDb(6.0f * set.tone);

        // Only the styles from britConsole to britDesk70s carry colour shelves. The offset from
        // britConsole indexes consoleColours.
        if (set.style >= Style::britConsole && set.style <= Style::britDesk70s)
        {
            const auto& c = consoleColours[set.style - Style::britConsole];
            // Coefficients are recomputed only when colour was off or a shelf value differs.
            // prepareEngine clears colourOn, which forces a recompute at the new rate.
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
                // Converts dB to linear gain. For example, 1.5 dB gives about 1.189.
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
    // Clamped into 0..3.
    const int index = juce::jlimit(0, numOversamplingChoices - 1, s.oversampling);

    // Off, or not prepared yet: the audio passes and the next start clears.
    if (numChannels <= 0 || ! s.on || (index > 0 && oversamplers[(size_t) index] == nullptr))
    {
        // Setting -1 makes the next active call clear its engine before use.
        lastOversampling = -1;
        return;
    }

    auto& engine = engines[(size_t) index];
    // The engine is cleared only when the oversampling choice changed since the last active call.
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
        // A block longer than maxBlockSize is split into pieces. For example, 1000 samples with
        // maxBlockSize 512 run as 512 samples, then 488.
        auto part = working.getSubBlock(start, std::min((size_t) maxBlockSize, numSamples - start));
        if (index == 0)
        {
            runEngine(engine, part, s);
        }
        else
        {
            auto& oversampler = *oversamplers[(size_t) index];
            // up is the oversampler's own buffer, 2^index times longer than part.
            // processSamplesDown writes the result back into part.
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
    // The index is capped at 3. The oversampler's fractional latency is rounded to whole samples,
    // and a null oversampler reports 0.
    const auto& oversampler = oversamplers[(size_t) std::min(oversamplingIndex, numOversamplingChoices - 1)];
    return oversampler != nullptr ? (int) std::lround(oversampler->getLatencyInSamples()) : 0;
}

int SaturationProcessor::getLatencySamples(const SatSettings& settings) const noexcept
{
    return getLatencySamples(settings.on, settings.oversampling);
}
} // namespace rd
