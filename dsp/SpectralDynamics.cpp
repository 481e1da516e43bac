/*
 * Per-bin dynamics over overlapping frames. Input samples collect into frames of frameSize with a
 * hop of hopSize, and each completed hop runs processFrame. processFrame windows and transforms up
 * to two channels plus an optional averaged sidechain, follows per-band envelopes on each bin
 * weighted by a filter-shaped curve, turns them into summed dB changes, and resynthesises by
 * overlap-add. Output is read from hopOutput, which the previous frame filled, so the stage delays
 * the signal. The constructor sizes every buffer; prepare() sets the rate and clears everything,
 * while reset() clears only the streaming state.
 */
#include "dsp/SpectralDynamics.h"

#include "dsp/SpectralKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rd
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Bins whose weighting magnitude falls below this are left alone by the band,
// detector included.
constexpr double weightFloor = 0.02;

// Detector readings above this (+120 dB over a full-scale sine) only come from
// runaway input; capping them keeps a burst of garbage from holding a band's
// envelope up for minutes. Non-finite readings count as silence.
constexpr float detectorCeiling = 1.0e6f;

// Selects the filter response that shapes a band's weighting curve.
enum WeightKind : int { bandPassWeight, lowPassWeight, highPassWeight, flatWeight };

// Cuts and shelves weight the side of the spectrum they act on, and tilt weights every bin except
// DC equally. Bell, notch, band-pass and any unknown shape fall back to a band-pass curve.
int weightKindOf(int shape) noexcept
{
    switch (static_cast<Shape>(shape))
    {
        case Shape::lowShelf:
        case Shape::lowCut: return lowPassWeight;
        case Shape::highShelf:
        case Shape::highCut: return highPassWeight;
        case Shape::tiltShelf: return flatWeight;
        case Shape::bell:
        case Shape::notch:
        case Shape::bandPass:
        default: return bandPassWeight;
    }
}

// Envelope time constant per hop; non-positive or invalid times follow at once.
float hopFactor(double hopSeconds, double timeMs) noexcept
{
    // Written as !(x > 0), so NaN also gives 0.
    if (! (timeMs > 0.0))
        return 0.0f;
    // e^(-hop/τ). For example, a 10 ms hop with a 100 ms time gives about 0.905.
    return static_cast<float>(std::exp(-hopSeconds / (timeMs * 0.001)));
}
} // namespace

SpectralDynamics::SpectralDynamics()
{
    // Every size is fixed, so everything is allocated here once; prepare() and
    // the audio thread never allocate.
    window.assign(frameSize, 0.0f);
    synthesisWindow.assign(frameSize, 0.0f);
    for (auto& v : inputFrame) v.assign(frameSize, 0.0f);
    for (auto& v : outputAccumulator) v.assign(frameSize, 0.0f);
    for (auto& v : hopOutput) v.assign(hopSize, 0.0f);
    for (auto& v : spectrumReal) v.assign(numBins, 0.0f);
    for (auto& v : spectrumImag) v.assign(numBins, 0.0f);
    sidechainFrame.assign(frameSize, 0.0f);
    sidechainReal.assign(numBins, 0.0f);
    sidechainImag.assign(numBins, 0.0f);
    inputMagnitude.assign(numBins, 0.0f);
    sidechainMagnitude.assign(numBins, 0.0f);
    gainDb.assign(numBins, 0.0f);
    binGain.assign(numBins, 1.0f);
    // envelope and weights each hold one numBins row per band, addressed as band × numBins + bin.
    envelope.assign(static_cast<size_t>(numBands * numBins), 0.0f);
    weights.assign(static_cast<size_t>(numBands * numBins), 0.0f);
    binCos.assign(numBins, 1.0);
    binSin.assign(numBins, 0.0);
    binCos2.assign(numBins, 1.0);
    binSin2.assign(numBins, 0.0);

    // Periodic square-root Hann: analysis and synthesis windows multiply to a
    // Hann window, which sums to 2 at four-fold overlap.
    double sum = 0.0;
    for (int n = 0; n < frameSize; ++n)
    {
        // Periodic form: the divisor is frameSize, not frameSize - 1.
        const double w = std::sqrt(0.5 - 0.5 * std::cos(2.0 * pi * n / frameSize));
        window[static_cast<size_t>(n)] = static_cast<float>(w);
        // The sum is taken from the stored floats, so the scale matches the window actually
        // applied.
        sum += static_cast<double>(window[static_cast<size_t>(n)]);
    }
    // A full-scale sine centred on a bin reads 1.
    magnitudeScale = static_cast<float>(2.0 / sum);

    // The Hann sum of 2 halved, and the inverse transform's factor of
    // frameSize taken out; both powers of two, so folding them into the
    // window changes no rounding.
    constexpr float synthesisScale = 0.5f / static_cast<float>(frameSize);
    // The synthesis window is the analysis window scaled, so one multiply per sample does
    // windowing and normalisation together.
    for (int n = 0; n < frameSize; ++n)
        synthesisWindow[static_cast<size_t>(n)] = window[static_cast<size_t>(n)] * synthesisScale;

    // Bin j sits at j * rate / frameSize, so its angle does not depend on the rate.
    for (int j = 0; j < numBins; ++j)
    {
        // Angle of e^-jw for bin j. The double-angle identities below give e^-2jw without another
        // cos/sin call.
        const double w = -2.0 * pi * j / frameSize;
        const double c = std::cos(w), s = std::sin(w);
        binCos[static_cast<size_t>(j)] = c;
        binSin[static_cast<size_t>(j)] = s;
        binCos2[static_cast<size_t>(j)] = c * c - s * s;
        binSin2[static_cast<size_t>(j)] = 2.0 * s * c;
    }
}

SpectralDynamics::~SpectralDynamics() = default;

void SpectralDynamics::prepare(double newSampleRate)
{
    // A zero, negative, infinite or NaN rate falls back to 44100.
    rate = newSampleRate > 0.0 && std::isfinite(newSampleRate) ? newSampleRate : 44100.0;
    sampleRate.store(rate, std::memory_order_relaxed);

    // Weight curves depend on the rate, so all of them are redesigned on next use.
    for (auto& c : weightCache)
        c.valid = false;

    for (auto& v : spectrumReal) std::fill(v.begin(), v.end(), 0.0f);
    for (auto& v : spectrumImag) std::fill(v.begin(), v.end(), 0.0f);
    std::fill(sidechainReal.begin(), sidechainReal.end(), 0.0f);
    std::fill(sidechainImag.begin(), sidechainImag.end(), 0.0f);
    std::fill(inputMagnitude.begin(), inputMagnitude.end(), 0.0f);
    std::fill(sidechainMagnitude.begin(), sidechainMagnitude.end(), 0.0f);
    std::fill(gainDb.begin(), gainDb.end(), 0.0f);
    sidechainPresent = false;

    // Also clears the frames, overlap-add buffers, envelopes and meters.
    reset();
}

void SpectralDynamics::reset() noexcept
{
    for (auto& v : inputFrame) std::fill(v.begin(), v.end(), 0.0f);
    for (auto& v : outputAccumulator) std::fill(v.begin(), v.end(), 0.0f);
    for (auto& v : hopOutput) std::fill(v.begin(), v.end(), 0.0f);
    std::fill(sidechainFrame.begin(), sidechainFrame.end(), 0.0f);
    std::fill(envelope.begin(), envelope.end(), 0.0f);

    for (auto& v : reductionDb) v.store(0.0f, std::memory_order_relaxed);
    for (auto& v : bandReductionDb) v.store(0.0f, std::memory_order_relaxed);

    // Restarts hop counting, so the next frame runs only after a full hop of new input.
    hopPosition = 0;
}

// When the any-enabled state flips, the streaming state is cleared and the flag stored, so the
// stage restarts from silence instead of stale frames. The return value is just anyEnabled.
bool SpectralDynamics::updateActive(bool anyEnabled, std::atomic<bool>& activeFlag) noexcept
{
    if (anyEnabled != activeFlag.load())
    {
        reset();
        activeFlag.exchange(anyEnabled);
    }
    return anyEnabled;
}

void SpectralDynamics::process(float* const* channels, int numChannels, const float* const* sidechain,
                               int numSidechainChannels, int numSamples, const Bands& bands) noexcept
{
    // Only the first two channels take part; any further channels are not touched.
    const int chans = std::min(numChannels, 2);
    if (chans <= 0 || numSamples <= 0)
        return;

    sidechainPresent = numSidechainChannels > 0 && sidechain != nullptr;
    // Used to average the summed sidechain channels, so two channels are each weighted 0.5.
    const float sidechainNorm = sidechainPresent ? 1.0f / static_cast<float>(numSidechainChannels) : 0.0f;

    int done = 0;
    while (done < numSamples)
    {
        // n stops at the end of the block or at the end of the current hop, whichever comes first.
        // For example, with a hop of 256, hopPosition 200 and 100 samples left, 56 samples run
        // now, then a frame, then 44.
        const int n = std::min(numSamples - done, hopSize - hopPosition);
        // New input lands in the frame's last hop, after the older hops.
        const int at = frameSize - hopSize + hopPosition;

        for (int ch = 0; ch < chans; ++ch)
        {
            float* io = channels[ch] + done;
            std::memcpy(inputFrame[static_cast<size_t>(ch)].data() + at, io, sizeof(float) * static_cast<size_t>(n));
            // The same samples are used in place: the input is saved into the frame first, then
            // overwritten with output held from the last frame.
            std::memcpy(io, hopOutput[static_cast<size_t>(ch)].data() + hopPosition,
                        sizeof(float) * static_cast<size_t>(n));
        }

        float* sc = sidechainFrame.data() + at;
        if (sidechainPresent)
        {
            // The first channel is copied and the rest are added, then the total is scaled by
            // 1/count.
            std::memcpy(sc, sidechain[0] + done, sizeof(float) * static_cast<size_t>(n));
            for (int c = 1; c < numSidechainChannels; ++c)
            {
                const float* src = sidechain[c] + done;
                for (int k = 0; k < n; ++k)
                    sc[k] += src[k];
            }
            if (numSidechainChannels > 1)
                for (int k = 0; k < n; ++k)
                    sc[k] *= sidechainNorm;
        }
        else
        {
            // A sidechain that comes back starts from silence, not from a stale hop.
            std::fill(sc, sc + n, 0.0f);
        }

        hopPosition += n;
        done += n;

        // A full hop triggers a frame, which shifts inputFrame and refills hopOutput.
        if (hopPosition == hopSize)
        {
            hopPosition = 0;
            processFrame(chans, bands);
        }
    }
}

// Windows frameSize samples into the transform's time buffer and writes the forward spectrum into
// real and imag.
void SpectralDynamics::analyse(const float* frame, float* real, float* imag) noexcept
{
    const float* w = window.data();
    float* work = fft.time();
    for (int k = 0; k < frameSize; ++k)
        work[k] = frame[k] * w[k];

    fft.forward(real, imag);
}

void SpectralDynamics::updateWeights(int band, const Band& b) noexcept
{
    auto& cache = weightCache[static_cast<size_t>(band)];
    const int kind = weightKindOf(b.shape);
    // Frequency is clamped to 5 Hz..0.49 × rate, and NaN goes to 5 Hz. For example, 30000 at a
    // 48000 rate becomes 23520.
    const double f = ! (b.freq >= 5.0) ? 5.0 : std::min(b.freq, 0.49 * rate);
    // d is twice Q, with Q capped at 40, and is used only by band-pass kinds. A Q under 0.1 or NaN
    // gives 0.2. Every other kind stores 0, so Q changes do not invalidate its cache.
    const double d = kind != bandPassWeight ? 0.0 : (! (b.q >= 0.1) ? 0.2 : 2.0 * std::min(b.q, 40.0));

    // If the design is unchanged, the stored curve and bin limits stay as they are.
    if (cache.valid && cache.kind == kind && cache.freq == f && cache.d == d)
        return;

    cache.valid = true;
    cache.kind = kind;
    cache.freq = f;
    cache.d = d;

    float* w = weights.data() + static_cast<size_t>(band) * numBins;
    w[0] = 0.0f; // DC is never changed

    if (kind == flatWeight)
    {
        std::fill(w + 1, w + numBins, 1.0f);
        cache.firstBin = 1;
        cache.lastBin = numBins - 1;
        return;
    }

    const double w0 = 2.0 * pi * f / rate;
    const double cw = std::cos(w0), sw = std::sin(w0);
    double b0, b1, b2, a0, a1, a2;

    // Band-pass whose peak is 0 dB, with alpha = sin(w0)/d, so a higher Q narrows the curve.
    if (kind == bandPassWeight)
    {
        // Constant 0 dB peak.
        const double alpha = sw / d;
        b0 = alpha; b1 = 0.0; b2 = -alpha;
        a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
    }
    else
    {
        // Low- and high-pass curves use a fixed Q of about 0.707.
        const double alpha = sw / 1.4142;
        a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
        if (kind == lowPassWeight)
        {
            b0 = b2 = (1.0 - cw) / 2.0;
            b1 = 1.0 - cw;
        }
        else
        {
            b0 = b2 = (1.0 + cw) / 2.0;
            b1 = -(1.0 + cw);
        }
    }
    // Normalised so a0 is 1, which weightMagnitudes expects.
    b0 /= a0; b1 /= a0; b2 /= a0; a1 /= a0; a2 /= a0;

    // |H| = |N(z)| / |D(z)| at each bin centre, from the precomputed e^-jw and
    // e^-2jw, with no trigonometry per bin, so a band whose frequency moves can
    // be redesigned every frame.
    spectral::weightMagnitudes({ b0, b1, b2, a1, a2 }, binCos.data(), binSin.data(), binCos2.data(), binSin2.data(),
                               1, numBins, weightFloor, w);

    // The first and last bins with weight above zero bound every per-bin loop of this band in
    // processFrame.
    int first = 1, last = numBins - 1;
    while (first < numBins && ! (w[first] > 0.0f))
        ++first;
    while (last >= first && ! (w[last] > 0.0f))
        --last;
    // If no bin has weight, last is set to 0, below first, so those loops run zero times.
    if (first == numBins)
        last = 0;
    cache.firstBin = first;
    cache.lastBin = last;
}

const float* SpectralDynamics::processFrame(int numChannels, const Bands& bands) noexcept
{
    const int chans = std::clamp(numChannels, 1, 2);

    // 1. Analysis: the detector of each bin is the louder channel.
    std::fill(inputMagnitude.begin(), inputMagnitude.end(), 0.0f);
    for (int ch = 0; ch < chans; ++ch)
    {
        float* re = spectrumReal[static_cast<size_t>(ch)].data();
        float* im = spectrumImag[static_cast<size_t>(ch)].data();
        analyse(inputFrame[static_cast<size_t>(ch)].data(), re, im);
        // maxMagnitudes keeps the per-bin maximum across calls. That is why the buffer is cleared
        // first, and why both channels fold into one detector.
        spectral::maxMagnitudes(re, im, numBins, magnitudeScale, detectorCeiling, inputMagnitude.data());
    }

    // 2. Sidechain analysis, only when a band listens to it.
    bool needSidechain = false;
    for (const auto& b : bands)
        needSidechain = needSidechain || (b.enabled && b.useSidechain);
    // A band that wants the sidechain while none is connected uses the input detector instead (see
    // det below).
    needSidechain = needSidechain && sidechainPresent;

    if (needSidechain)
    {
        analyse(sidechainFrame.data(), sidechainReal.data(), sidechainImag.data());
        std::fill(sidechainMagnitude.begin(), sidechainMagnitude.end(), 0.0f);
        spectral::maxMagnitudes(sidechainReal.data(), sidechainImag.data(), numBins, magnitudeScale,
                                detectorCeiling, sidechainMagnitude.data());
    }

    // 3./4. Per band and bin: detector, envelope, gain computer.
    std::fill(gainDb.begin(), gainDb.end(), 0.0f);
    // Envelopes advance once per hop, so their time constants use the hop duration.
    const double hopSeconds = static_cast<double>(hopSize) / rate;
    float* gains = gainDb.data();

    for (int i = 0; i < numBands; ++i)
    {
        const Band& b = bands[static_cast<size_t>(i)];
        if (! b.enabled)
        {
            bandReductionDb[static_cast<size_t>(i)].store(0.0f, std::memory_order_relaxed);
            continue;
        }

        updateWeights(i, b);
        const auto& cache = weightCache[static_cast<size_t>(i)];
        const float* w = weights.data() + static_cast<size_t>(i) * numBins;
        float* env = envelope.data() + static_cast<size_t>(i) * numBins;
        const float* det = (b.useSidechain && sidechainPresent) ? sidechainMagnitude.data() : inputMagnitude.data();

        const float ka = hopFactor(hopSeconds, b.attackMs);
        const float kr = hopFactor(hopSeconds, b.releaseMs);
        const int lo = cache.firstBin, hi = cache.lastBin;

        // Only bins lo..hi are followed; envelopes outside that span keep their old values.
        spectral::followEnvelopes(det, w, ka, kr, lo, hi + 1, env);

        // A ratio at or below 1, or NaN, counts as 1, giving slope 0 and no change. For example,
        // ratio 4 gives slope 0.75.
        const double ratio = b.ratio > 1.0 ? b.ratio : 1.0;
        const float slope = static_cast<float>(1.0 - 1.0 / ratio);
        // A non-finite range counts as 0, which also leaves the band without effect.
        const float range = std::isfinite(b.rangeDb) ? static_cast<float>(b.rangeDb) : 0.0f;
        const bool thresholdValid = std::isfinite(b.thresholdDb);
        const float threshold = static_cast<float>(b.thresholdDb);
        float kept = 0.0f;

        if (thresholdValid && slope > 0.0f && range != 0.0f)
        {
            // Levels a hair below the threshold cannot be over it, and levels a
            // hair above the point where the change reaches the range can only
            // give the range: neither needs the logarithm, and the result is the
            // same as computing it.
            const float below = b.thresholdDb > -180.0
                                    ? static_cast<float>(std::pow(10.0, (b.thresholdDb - 0.001) / 20.0))
                                    : -1.0f;
            // The level over threshold at which slope × over exceeds |range| by 0.001 dB. For
            // example, range -12 at ratio 4 gives 12.001/0.75 ≈ 16 dB, so envelopes above
            // threshold + 16 dB take the full range without a log.
            const double capOver = (std::abs(static_cast<double>(range)) + 0.001) / static_cast<double>(slope);
            const float capped = static_cast<float>(std::pow(10.0, (b.thresholdDb + capOver) / 20.0));

            for (int j = lo; j <= hi; ++j)
            {
                const float wj = w[j];
                const float e = env[j];
                // A threshold at or below -180 dB sets below to -1, so this test skips no bin.
                if (wj <= 0.0f || e < below)
                    continue;

                float d = range;
                if (! (e > capped))
                {
                    const float over = 20.0f * std::log10(std::max(e, 1.0e-9f)) - threshold;
                    if (over <= 0.0f)
                        continue;

                    const float g = slope * over;
                    // A positive range raises the bin by up to range, and a negative one lowers
                    // it. For example, 8 dB over with slope 0.75 and range -12 gives -6 dB.
                    d = range >= 0.0f ? std::min(g, range) : std::max(-g, range);
                }

                // The change is scaled by the bin's weight and summed across bands. kept records
                // the weighted change with the largest magnitude, for this band's meter.
                const float dw = d * wj;
                gains[j] += dw;
                if (std::abs(dw) > std::abs(kept))
                    kept = dw;
            }
        }

        // A band with nothing over its threshold, or with slope or range at zero, reports 0.
        bandReductionDb[static_cast<size_t>(i)].store(kept, std::memory_order_relaxed);
    }

    // 5. Synthesis with one gain per bin for both channels.
    float* g = binGain.data();
    bool anyGain = false;
    for (int j = 0; j < numBins; ++j)
    {
        const float db = gains[j];
        // A change of exactly 0 dB stays at unity gain, and anything at or below -100 dB mutes the
        // bin. For example, -6 dB gives about 0.501.
        if (db == 0.0f)
        {
            g[j] = 1.0f;
            continue;
        }
        anyGain = true;
        g[j] = db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f;
    }

    const float* win = synthesisWindow.data();
    const float* out = fft.time();
    for (int ch = 0; ch < chans; ++ch)
    {
        float* re = spectrumReal[static_cast<size_t>(ch)].data();
        float* im = spectrumImag[static_cast<size_t>(ch)].data();
        // With no change on any bin, the spectrum is inverted unaltered.
        if (anyGain)
        {
            for (int j = 0; j < numBins; ++j)
            {
                re[j] *= g[j];
                im[j] *= g[j];
            }
        }

        // inverse writes into the transform's time buffer, which is read here through out.
        fft.inverse(re, im);

        float* acc = outputAccumulator[static_cast<size_t>(ch)].data();
        // Overlap-add of the windowed frame into the accumulator.
        for (int k = 0; k < frameSize; ++k)
            acc[k] += out[k] * win[k];

        // The accumulator's first hop is now complete and becomes the next output. The rest shifts
        // down and the freed tail is zeroed for the next frame.
        std::memcpy(hopOutput[static_cast<size_t>(ch)].data(), acc, sizeof(float) * hopSize);
        std::memmove(acc, acc + hopSize, sizeof(float) * (frameSize - hopSize));
        std::fill(acc + frameSize - hopSize, acc + frameSize, 0.0f);

        float* in = inputFrame[static_cast<size_t>(ch)].data();
        // The input frame shifts by one hop, so process() appends the next hop at the end.
        std::memmove(in, in + hopSize, sizeof(float) * (frameSize - hopSize));
    }

    // The sidechain frame shifts even when unused, keeping it aligned with the input.
    std::memmove(sidechainFrame.data(), sidechainFrame.data() + hopSize, sizeof(float) * (frameSize - hopSize));

    for (int j = 0; j < numBins; ++j)
        reductionDb[static_cast<size_t>(j)].store(gains[j], std::memory_order_relaxed);

    // The per-bin dB change summed over bands, valid until the next frame overwrites it.
    return gainDb.data();
}
} // namespace rd
