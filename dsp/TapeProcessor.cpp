/*
 * Designs the tape stage's three filters from its settings and runs the tape stage in place on up
 * to two channels. prepare must come first: it sizes the delay lines and creates the oversampler,
 * and process does nothing while that is null. process cuts each sub-block into 64-sample chunks.
 * processChunk captures the dry input, applies emphasis and drive, saturates at twice the rate,
 * then runs de-emphasis, DC blocking, the three biquads, the wow line, hiss and the dry/wet mix
 * sample by sample. The write positions, the phases, the drift and the random generator are shared
 * by both channels.
 */
#include "dsp/TapeProcessor.h"

#include "dsp/DecibelGain.h"
#include "dsp/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace rd
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Keeps the speed a valid index into the three-entry per-speed tables.
inline int clampedSpeed(int speed) noexcept
{
    return std::clamp(speed, 0, 2);
}

// Transposed direct form II biquad in double; z1 and z2 carry the state from one call to the next.
inline float runSection(TapeProcessor::Section& s, float x) noexcept
{
    const auto& c = s.coeffs;
    const double in = x;
    const double out = c.b0 * in + s.z1;
    s.z1 = c.b1 * in - c.a1 * out + s.z2;
    s.z2 = c.b2 * in - c.a2 * out;
    return (float) out;
}
} // namespace

TapeFilterSet designTapeFilters(const TapeSettings& settings, double sampleRate) noexcept
{
    const int s = clampedSpeed(settings.speed);
    const double bumpHz = bumpHzForSpeed[(size_t) s];

    BandSettings band;
    band.place = (int) Placement::stereo;
    band.slope = 1;

    TapeFilterSet set;
    band.shape = (int) Shape::bell;
    band.freq = bumpHz;
    // Bump 0.5 gives a 2.5 dB bell.
    band.gain = 5.0 * settings.bump;
    band.q = 1.0;
    set.bump = designBand(band, sampleRate);

    // No bump leaves the cut at 10 Hz; full bump moves it up to 0.4 x the bump.
    band.shape = (int) Shape::lowCut;
    // Speed 1 (60 Hz bump) with bump 0.5 gives 10 + 0.5 × (24 − 10) = 17 Hz.
    band.freq = 10.0 + settings.bump * (0.4 * bumpHz - 10.0);
    band.gain = 0.0;
    band.q = 0.707;
    set.lowCut = designBand(band, sampleRate);

    // A geometric move from the top of the band (no loss) to the speed's reference (full loss).
    const double limit = 0.45 * sampleRate;
    const double top = std::min(limit, 22000.0);
    const double ref = 0.55 * topHzForSpeed[(size_t) s];
    // hfLoss 0 gives top and hfLoss 1 gives ref. At 48 kHz, speed 1 and loss 0.4, that is 21600 ×
    // (8250 / 21600)^0.4, about 14.7 kHz.
    const double h = std::exp(std::log(top) + (std::log(ref) - std::log(top)) * settings.hfLoss);
    band.shape = (int) Shape::highCut;
    band.freq = std::min(limit, h);
    band.q = 0.6;
    set.highCut = designBand(band, sampleRate);

    set.bumpHz = bumpHz;
    set.highCutHz = h;
    return set;
}

TapeProcessor::TapeProcessor() = default;
TapeProcessor::~TapeProcessor() = default;

void TapeProcessor::prepare(double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate;
    // Two Channel slots and two work rows exist, so more than two channels can never be prepared.
    numChannels = std::clamp(newNumChannels, 1, 2);

    oversampler = std::make_unique<HalfBandFirOversampler>();
    oversampler->prepare(numChannels, chunk);

    // 144 samples at 48 kHz.
    baseDelaySamples = (int) std::lround(0.003 * sampleRate);
    latencySamples = (int) std::lround(oversampler->getLatencyInSamples()) + baseDelaySamples;

    for (auto& ch : channels)
    {
        // Three times the centre delay leaves room on both sides of it for the modulated read; at
        // 48 kHz this is 440 samples.
        ch.wowLine.assign((size_t) (3 * baseDelaySamples + 8), 0.0f);
        // A whole chunk of up to 64 samples is written before any of it is read, so the line holds
        // the latency plus a chunk without the oldest read being overwritten.
        ch.dryLine.assign((size_t) (latencySamples + 65), 0.0f);
    }

    // One-pole smoothing factors, 1 − e^(−2π·fc/sr), for 3 kHz and 1.5 kHz. dcCoeff is a pole just
    // under 1, about 0.9987 at 48 kHz.
    emphasisCoeff = (float) (1.0 - std::exp(-twoPi * 3000.0 / sampleRate));
    dcCoeff = (float) (1.0 - twoPi * 10.0 / sampleRate);
    hissCoeff = (float) (1.0 - std::exp(-twoPi * 1500.0 / sampleRate));

    clearState();
}

void TapeProcessor::clearState() noexcept
{
    for (auto& ch : channels)
    {
        ch.emphasisLp = ch.deemphasisLp = 0.0f;
        ch.dcIn = ch.dcOut = 0.0f;
        ch.hissLp = 0.0f;
        for (auto* section : { &ch.bumpFilter, &ch.lowCutFilter, &ch.highCutFilter })
            section->z1 = section->z2 = 0.0;
        std::fill(ch.wowLine.begin(), ch.wowLine.end(), 0.0f);
        std::fill(ch.dryLine.begin(), ch.dryLine.end(), 0.0f);
    }
    if (oversampler != nullptr)
        oversampler->reset();
    wowWritePos = 0;
    dryWritePos = 0;
    drift.centre();
}

void TapeProcessor::process(const TapeSettings& s, float* const* data, int blockChannels, int numSamples) noexcept
{
    // Clearing wasOn here makes the next active call start from silent state.
    if (blockChannels <= 0 || data == nullptr || ! s.on || oversampler == nullptr)
    {
        wasOn = false;
        outputPeak.store(0.0f, std::memory_order_relaxed);
        return;
    }
    if (! wasOn)
    {
        // Phases and the drift countdown carry on; everything that holds audio starts silent.
        clearState();
        wasOn = true;
    }

    // Redesigned every sub-block so modulated settings glide without resets;
    // the states carry on.
    const auto filters = designTapeFilters(s, sampleRate);
    for (auto& ch : channels)
    {
        ch.bumpFilter.coeffs = filters.bump.sections[0];
        ch.lowCutFilter.coeffs = filters.lowCut.sections[0];
        ch.highCutFilter.coeffs = filters.highCut.sections[0];
    }

    // Prepared channels beyond the block's channels get silent input further down.
    const int nc = std::min(numChannels, std::min(blockChannels, 2));
    float peak = 0.0f;
    for (int start = 0; start < numSamples; start += chunk)
        peak = std::max(peak, processChunk(s, data, nc, start, std::min(chunk, numSamples - start)));
    outputPeak.store(peak, std::memory_order_relaxed);
}

float TapeProcessor::processChunk(const TapeSettings& s, float* const* data, int nc, int start, int n) noexcept
{
    const double sr = sampleRate;
    const int speed = clampedSpeed(s.speed);
    const float driveGain = gainFromDb(s.driveDb);
    const float emphasisGain = gainFromDb(emphasisDbForSpeed[(size_t) speed] - 3.0f * s.bias);
    // gainFromDb gives 0 at −100 dB or lower, so the inverse falls back to 0 instead of dividing
    // by zero.
    const float invEmphasis = emphasisGain > 0.0f ? 1.0f / emphasisGain : 0.0f;
    const float invDrive = driveGain > 0.0f ? 1.0f / driveGain : 0.0f;
    const int dryLength = (int) channels[0].dryLine.size();
    const int wowLength = (int) channels[0].wowLine.size();

    // Input stage at the host rate: remember the dry input, raise the top
    // above about 3 kHz, then drive.
    for (int ch = 0; ch < nc; ++ch)
    {
        auto& state = channels[ch];
        float* const dry = state.dryLine.data();
        float* const w = work[ch];
        float lp = state.emphasisLp;
        for (int i = 0; i < n; ++i)
        {
            const float x = guardSample(data[ch][start + i]);
            dry[(dryWritePos + i) % dryLength] = x;
            // One-pole lowpass. Adding the scaled high part (x − lp) lifts content above about 3
            // kHz by emphasisGain and leaves the lows unchanged. At speed 1 with no bias that is 6
            // dB.
            lp += (x - lp) * emphasisCoeff;
            w[i] = (lp + (x - lp) * emphasisGain) * driveGain;
        }
        state.emphasisLp = lp;
    }
    for (int ch = nc; ch < numChannels; ++ch)
        std::fill(work[ch], work[ch] + n, 0.0f);

    // Saturation at twice the rate; under-bias adds an even-order term.
    {
        float* rows[2] = { work[0], work[1] };
        float* const* up = oversampler->processUp(rows, n);
        // The squared term makes the curve asymmetric. Bias −1 gives a = 0.18; bias 0 or above
        // keeps a at 0.03.
        const float a = 0.03f + 0.15f * std::max(0.0f, -s.bias);
        constexpr float halfPi = 1.5707963f;
        constexpr float twoOverPi = 0.63661977f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* const p = up[ch];
            for (int j = 0; j < 2 * n; ++j)
            {
                const float x = p[j];
                const float u = std::clamp(x + a * x * x, -8.0f, 8.0f);
                // (2/π)·atan(π/2·u) has slope 1 at zero and stays inside ±1; the clamp at ±8 caps
                // it near 0.95.
                p[j] = twoOverPi * std::atan(halfPi * u);
            }
        }
        oversampler->processDown(rows, n);
    }

    const float wow = s.wow;
    // At 48 kHz with wow 0.15, the wow depth is 10.8 samples and the flutter depth 0.58 samples.
    const double wowDepth = 0.0015 * sr * wow;
    const double flutterDepth = 0.00008 * sr * wow;
    const double wowStep = wowRateForSpeed[(size_t) speed] / sr;
    const double flutterStep = 7.3 / sr;
    // Hiss 1 gives −42 dB of noise and hiss 0.5 gives −60 dB.
    const float hissGain = s.hiss > 0.0f ? gainFromDb(36.0f * s.hiss - 78.0f) : 0.0f;
    const int driftPeriod = (int) (0.25 * sr);
    const float driftStep = (float) (1.0 / (0.3 * sr));
    const float mix = s.mix;
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float driftValue = drift.next(random, driftPeriod, driftStep);

        wowPhase += wowStep;
        wowPhase -= std::floor(wowPhase);
        flutterPhase += flutterStep;
        flutterPhase -= std::floor(flutterPhase);

        const double offset = (0.7 * std::sin(twoPi * wowPhase) + 0.3 * driftValue) * wowDepth
                              + std::sin(twoPi * flutterPhase) * flutterDepth;
        // The read sits baseDelaySamples behind the write, moved by the modulation. Negative
        // positions wrap by whole line lengths, and frac drives linear interpolation between r0
        // and r1.
        double p = (double) (wowWritePos - baseDelaySamples) - offset;
        while (p < 0.0)
            p += wowLength;
        const double pFloor = std::floor(p);
        const float frac = (float) (p - pFloor);
        const int r0 = (int) pFloor % wowLength;
        const int r1 = r0 + 1 < wowLength ? r0 + 1 : 0;
        // Adding dryLength keeps the index non-negative when the latency reaches back past the
        // start of the line.
        const int dryRead = (i + dryLength + dryWritePos - latencySamples) % dryLength;

        for (int ch = 0; ch < nc; ++ch)
        {
            auto& state = channels[ch];
            const float x = work[ch][i];

            state.deemphasisLp += (x - state.deemphasisLp) * emphasisCoeff;
            // Divides the high part by the emphasis gain again, undoing the lift applied before
            // saturation.
            const float y = state.deemphasisLp + (x - state.deemphasisLp) * invEmphasis;

            // DC blocker; dividing by the drive leaves only its colour, not its level.
            float v = y - state.dcIn + dcCoeff * state.dcOut;
            state.dcIn = y;
            state.dcOut = v;
            v *= invDrive;

            v = runSection(state.bumpFilter, v);
            v = runSection(state.lowCutFilter, v);
            v = runSection(state.highCutFilter, v);

            float* const line = state.wowLine.data();
            line[wowWritePos] = v;
            float wet = line[r0] + (line[r1] - line[r0]) * frac;

            if (hissGain > 0.0f)
            {
                const float noise = 2.0f * random.nextFloat() - 1.0f;
                state.hissLp += (noise - state.hissLp) * hissCoeff;
                // Subtracting the 1.5 kHz lowpass from the noise leaves only its upper part.
                wet += (noise - state.hissLp) * hissGain;
            }

            const float dry = state.dryLine[(size_t) dryRead];
            const float out = dry + (wet - dry) * mix;
            data[ch][start + i] = out;
            peak = std::max(peak, std::abs(out));
        }

        // Advanced once per sample for all channels, since both channels read at the same r0 and
        // r1.
        wowWritePos = wowWritePos + 1 < wowLength ? wowWritePos + 1 : 0;
    }

    // Moved only after the chunk, because the reads above count from the chunk's starting
    // position.
    dryWritePos = (dryWritePos + n) % dryLength;
    return peak;
}
} // namespace rd
