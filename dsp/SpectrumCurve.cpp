#include "dsp/SpectrumCurve.h"

#include "dsp/AnalyzerFifo.h"
#include "dsp/SpectralKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A full-scale sine through the unnormalised Hann window peaks at about
// fftSize / 4, so this scaling makes it read 0 dB.
constexpr float magnitudeScale = 1.0f / 1024.0f;

// Anything beyond +60 dBFS is a fault upstream, not a signal. Bounding what
// enters the ring keeps the transform finite, so one bad block can neither
// pin the curve at +inf (it only ever decays by subtraction) nor poison the
// learned sums.
constexpr float sampleLimit = 1000.0f;
} // namespace

SpectrumCurve::SpectrumCurve()
    : learnedPower(numBins, 0.0),
      fft(fftOrder),
      window(static_cast<size_t>(fftSize), juce::dsp::WindowingFunction<float>::hann, false),
      ring(fftSize, 0.0f),
      binReal(numBins, 0.0f),
      binImag(numBins, 0.0f),
      binLevel(numBins, 0.0f),
      curveDb(numBins, floorDb),
      scratch(fftSize, 0.0f)
{
}

SpectrumCurve::~SpectrumCurve() = default;

void SpectrumCurve::setLearning(bool on)
{
    if (on && !learning)
    {
        std::fill(learnedPower.begin(), learnedPower.end(), 0.0);
        learnedFrames = 0;
        learnedSamples = 0.0;
    }
    learning = on;
}

void SpectrumCurve::appendToRing(const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        ring[static_cast<size_t>(ringPos)] = std::isfinite(x) ? std::clamp(x, -sampleLimit, sampleLimit) : 0.0f;
        if (++ringPos == fftSize)
            ringPos = 0;
    }
}

void SpectrumCurve::update(AnalyzerFifo& fifo)
{
    int received = 0;
    for (;;)
    {
        const int n = fifo.pop(scratch.data(), fftSize);
        if (n == 0)
            break;

        appendToRing(scratch.data(), n);
        newSamples += n;
        received += n;
        if (learning)
            learnedSamples += n;
    }

    if (newSamples < transformInterval)
    {
        if (received == 0)
            for (auto& db : curveDb)
                db = std::max(db - decayDb, floorDb);
        return;
    }

    newSamples = 0;
    transform();
}

void SpectrumCurve::transform() noexcept
{
    // Oldest first: the window must see the samples in time order, not rotated.
    const auto tail = static_cast<size_t>(fftSize - ringPos);
    float* time = fft.time();
    std::copy_n(ring.begin() + ringPos, tail, time);
    std::copy_n(ring.begin(), static_cast<size_t>(ringPos), time + tail);

    window.multiplyWithWindowingTable(time, static_cast<size_t>(fftSize));
    fft.forward(binReal.data(), binImag.data());

    // The scaled level of each bin, uncapped.
    std::fill(binLevel.begin(), binLevel.end(), 0.0f);
    rd::spectral::maxMagnitudes(binReal.data(), binImag.data(), numBins, magnitudeScale,
                                std::numeric_limits<float>::infinity(), binLevel.data());

    if (learning)
    {
        for (int k = 0; k < numBins; ++k)
        {
            const auto l = static_cast<double>(binLevel[static_cast<size_t>(k)]);
            learnedPower[static_cast<size_t>(k)] += l * l;
        }
        ++learnedFrames;
    }

    for (int k = 0; k < numBins; ++k)
    {
        const float level = binLevel[static_cast<size_t>(k)];
        const float fresh = level > 0.0f ? std::max(20.0f * std::log10(level), floorDb) : floorDb;
        auto& db = curveDb[static_cast<size_t>(k)];
        db = std::max(db - decayDb, fresh);
    }
}

float SpectrumCurve::averageDb(double lowHz, double highHz) const
{
    if (learnedFrames == 0)
        return floorDb;

    const double binsPerHz = fftSize / sampleRate;
    const int lastBin = numBins - 1;

    // Written so that a non-finite product (sample rate not yet known) still
    // lands on a valid bin instead of an undefined conversion.
    const double loBin = std::floor(lowHz * binsPerHz);
    const int lo = loBin >= lastBin ? lastBin : (loBin > 1.0 ? static_cast<int>(loBin) : 1);

    const double hiBin = std::ceil(highHz * binsPerHz);
    const int hi = hiBin >= lastBin ? lastBin : (hiBin > lo ? static_cast<int>(hiBin) : lo);

    double sum = 0.0;
    for (int k = lo; k <= hi; ++k)
        sum += learnedPower[static_cast<size_t>(k)];

    const double mean = sum / (static_cast<double>(hi - lo + 1) * learnedFrames);
    return static_cast<float>(10.0 * std::log10(std::max(mean, 1e-12)));
}
