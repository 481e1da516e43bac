#include "processor/ResonidaProcessor.h"

#include "parameters/ChoiceLists.h"

#include <cmath>

// Estimates the equaliser's average level change over 32 log-spaced probes
// from 20 Hz to 20 kHz and returns its opposite, so that switching bands in
// and out keeps the loudness roughly steady. Plain parameters only: no
// modulation, no dynamic gain.
float ResonidaProcessor::computeAutoGainDb()
{
    // Redesigning 24 bands at 32 probes costs far more than the rest of an
    // idle block, so the estimate is kept until one of its inputs moves.
    std::array<float, autoGainInputCount> inputs;
    size_t n = 0;
    inputs[n++] = (float) currentSampleRate.load();
    inputs[n++] = rd::valueOf(gainScaleParam);
    for (const auto& row : bandParams)
        for (const int col : { rd::BandCol::used, rd::BandCol::bypass, rd::BandCol::freq, rd::BandCol::gain,
                               rd::BandCol::q, rd::BandCol::shape, rd::BandCol::slope, rd::BandCol::place })
            inputs[n++] = rd::valueOf(row[(size_t) col]);

    if (autoGainValid && inputs == autoGainInputs)
        return autoGainCachedDb;

    autoGainInputs = inputs;
    autoGainCachedDb = estimateAutoGainDb();
    autoGainValid = true;
    return autoGainCachedDb;
}

float ResonidaProcessor::estimateAutoGainDb() const
{
    constexpr int numProbes = 32;
    const double sampleRate = currentSampleRate.load();
    const double scale = rd::valueOf(gainScaleParam) * 0.01;
    const double limit = 0.49 * sampleRate;

    double accumulators[numProbes] {};
    double probes[numProbes];
    for (int k = 0; k < numProbes; ++k)
        probes[k] = 20.0 * std::pow(1000.0, k / 31.0);

    for (int b = 0; b < rd::numBands; ++b)
    {
        const auto& row = bandParams[(size_t) b];
        if (! rd::isOn(row[rd::BandCol::used]) || rd::isOn(row[rd::BandCol::bypass]))
            continue;

        auto settings = getBandSettings(b);
        settings.gain *= scale;
        const auto cascade = rd::designBand(settings, sampleRate);
        const double weight = settings.place == static_cast<int>(rd::Placement::stereo) ? 1.0 : 0.5;

        for (int k = 0; k < numProbes && probes[k] < limit; ++k)
            accumulators[k] += weight * cascade.magnitudeDbAt(probes[k], sampleRate);
    }

    double sum = 0.0;
    int counted = 0;
    for (int k = 0; k < numProbes && probes[k] < limit; ++k, ++counted)
        sum += accumulators[k];
    if (counted == 0)
        return 0.0f;

    const double offset = -sum / counted;
    // A broken band value must not turn the output gain into NaN.
    return std::isfinite(offset) ? (float) juce::jlimit(-24.0, 24.0, offset) : 0.0f;
}
