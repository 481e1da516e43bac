#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/ModulationView.h"
#include "dsp/ParamTables.h"
#include "dsp/RealFft.h"
#include "parameters/ChoiceLists.h"

#include <array>
#include <atomic>
#include <vector>

namespace rd
{
// Per-bin dynamics for equaliser bands switched to spectral mode: a short-time
// spectrum (2048-point frames, hop 512, square-root Hann analysis and
// synthesis) in which every band compresses or expands each bin on its own,
// so only the bins that cross the threshold move. All bands share one gain per
// bin (their changes add in dB) and both channels get the same gains, detected
// from the louder channel of each bin.
//
// Audio-thread use per block:
//   1. anyOn = SpectralDynamics::readBands(bandParams, gainScale, modulated, bands);
//   2. runs  = spectral.updateActive(anyOn, spectralActive);
//   3. in each sub-block, when runs and there is a main channel:
//        spectral.process(channels, numChannels, sidechain, numSidechain, n, bands);
// The stage delays the signal by exactly latencySamples while it runs.
class SpectralDynamics
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int frameSize = 1 << fftOrder;
    static constexpr int hopSize = frameSize / 4;
    static constexpr int numBins = frameSize / 2 + 1;
    static constexpr int latencySamples = frameSize;

    struct Band
    {
        bool enabled = false;
        bool useSidechain = false;
        int shape = 0;            // an rd::Shape value
        double freq = 1000.0;     // Hz
        double q = 1.0;
        double thresholdDb = -24.0; // 0 dB is a full-scale sine
        double rangeDb = -6.0;    // negative cuts, positive boosts, at most this far
        double ratio = 3.0;       // below 1 counts as 1
        double attackMs = 10.0;
        double releaseMs = 120.0;
    };

    using Bands = std::array<Band, numBands>;

    SpectralDynamics();
    ~SpectralDynamics();

    // Host thread, while no block runs. Sizes nothing new: every buffer has its
    // fixed size from the constructor, so this only clears and recomputes.
    void prepare(double newSampleRate);

    // Clears the signal history, the detectors and the display values.
    void reset() noexcept;

    // Fills the band records from the cached band parameters; `modulated` is
    // called as modulated(int target, float plain) -> float for the frequency
    // and Q targets (ModTargetNo) of each enabled band. Returns whether any
    // band is enabled.
    template <typename Modulated>
    static bool readBands(const BandParamTable& params, float gainScalePercent, Modulated&& modulated, Bands& out);

    // Switching the stage on or off always starts from cleared buffers. Stores
    // the new state into `activeFlag` (which the editor reads) by exchange and
    // returns whether the stage runs this block.
    bool updateActive(bool anyEnabled, std::atomic<bool>& activeFlag) noexcept;

    // Streams one sub-block in place. The main channels (only the first two are
    // used) are replaced by the processed signal, latencySamples late; the
    // sidechain (its channels averaged) is read when numSidechainChannels > 0.
    void process(float* const* channels, int numChannels, const float* const* sidechain, int numSidechainChannels,
                 int numSamples, const Bands& bands) noexcept;

    // One analysis/synthesis frame; process() calls it once per hop. Returns the
    // per-bin gain change of the frame in dB (numBins values).
    const float* processFrame(int numChannels, const Bands& bands) noexcept;

    // Display values, written by the audio thread, read by the editor.
    // A frequency f sits at the fractional bin f * frameSize / sampleRate.
    std::atomic<double> sampleRate { 44100.0 };
    std::array<std::atomic<float>, numBins> reductionDb {};
    // Per band, the weighted change with the largest magnitude in the last
    // frame (signed); 0 for bands that were not enabled.
    std::array<std::atomic<float>, numBands> bandReductionDb {};

private:
    struct WeightCache
    {
        bool valid = false;
        int kind = 0;
        double freq = 0.0;
        double d = 0.0;
        int firstBin = 1; // bins outside [firstBin, lastBin] all weigh below the floor
        int lastBin = 0;
    };

    void updateWeights(int band, const Band& b) noexcept;
    void analyse(const float* frame, float* real, float* imag) noexcept;

    RealFft fft { fftOrder };
    std::vector<float> window;
    std::vector<float> synthesisWindow; // window x 0.5 / frameSize: overlap gain and the unscaled inverse
    std::array<std::vector<float>, 2> inputFrame;
    std::array<std::vector<float>, 2> outputAccumulator;
    std::array<std::vector<float>, 2> hopOutput;
    std::array<std::vector<float>, 2> spectrumReal, spectrumImag; // numBins each
    std::vector<float> sidechainFrame;
    std::vector<float> sidechainReal, sidechainImag;
    std::vector<float> inputMagnitude;
    std::vector<float> sidechainMagnitude;
    std::vector<float> gainDb;
    std::vector<float> binGain;          // linear gain of each bin, filled where gainDb is not 0
    std::vector<float> envelope;         // numBands x numBins, linear detector level
    std::vector<float> weights;          // numBands x numBins, cached weighting magnitudes
    std::vector<double> binCos, binSin, binCos2, binSin2; // e^-jw and e^-2jw at each bin centre
    std::array<WeightCache, numBands> weightCache {};
    bool sidechainPresent = false;
    int hopPosition = 0;
    double rate = 44100.0;
    float magnitudeScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE(SpectralDynamics)
};

template <typename Modulated>
bool SpectralDynamics::readBands(const BandParamTable& params, float gainScalePercent, Modulated&& modulated,
                                 Bands& out)
{
    bool any = false;
    const double rangeScale = static_cast<double>(gainScalePercent) / 100.0;

    for (int i = 0; i < numBands; ++i)
    {
        const auto& row = params[static_cast<size_t>(i)];
        Band b;
        const int shape = choiceIndex(row[BandCol::shape]);
        const bool qualifies = isOn(row[BandCol::dyn]) && isGainCarrying(shape) && isOn(row[BandCol::spec])
                               && isOn(row[BandCol::used]);

        if (qualifies && ! isOn(row[BandCol::bypass]))
        {
            b.enabled = true;
            b.useSidechain = isOn(row[BandCol::sc]);
            b.shape = shape;
            b.freq = static_cast<double>(modulated(ModTargetNo::bandFreq(i), valueOf(row[BandCol::freq])));
            b.q = static_cast<double>(modulated(ModTargetNo::bandQ(i), valueOf(row[BandCol::q])));
            b.thresholdDb = static_cast<double>(valueOf(row[BandCol::thresh]));
            b.rangeDb = static_cast<double>(valueOf(row[BandCol::range])) * rangeScale;
            b.ratio = static_cast<double>(valueOf(row[BandCol::ratio]));
            b.attackMs = static_cast<double>(valueOf(row[BandCol::attack]));
            b.releaseMs = static_cast<double>(valueOf(row[BandCol::release]));
            any = true;
        }

        out[static_cast<size_t>(i)] = b;
    }

    return any;
}
} // namespace rd
