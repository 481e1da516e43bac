/*
 * Adds a delayed, wavering copy of the input to the input itself, and can route the copy, the mix
 * or the whole signal through the rotary cabinet. prepare() sizes one 80 ms ring per channel;
 * until it runs, lineSize is 0 and process() does nothing. process() clamps the band edges, clears
 * old state on switch-on and cuts the block into 64-sample chunks. processChunk() first fills the
 * copy buffers sample by sample, sharing writePos, the LFO phase and the smoothed delay across
 * both channels. It then mixes those buffers in one of three ways.
 */
#include "dsp/DoubleTracker.h"

#include "dsp/DecibelGain.h"
#include "dsp/SampleGuard.h"
#include "dsp/Tanh.h"

#include <algorithm>
#include <cmath>

namespace rd
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float twoPiF = 6.2831853f;
} // namespace

void DoubleTracker::prepare(double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate;
    // At most two channels, matching the two-entry channels array and copy buffers.
    numChannels = juce::jlimit(1, 2, newNumChannels);
    // The extra 8 samples keep the longest clamped delay and its interpolation neighbour inside
    // the ring: at 48 kHz the ring is 3848 samples and 79 ms reaches back 3792.
    lineSize = (int) std::ceil(0.08 * sampleRate) + 8;
    for (auto& ch : channels)
    {
        ch.line.assign((size_t) lineSize, 0.0f);
        ch.toneLp = 0.0f;
        ch.lastOut = 0.0f;
    }

    highPass.prepare(sampleRate);
    lowPass.prepare(sampleRate);

    writePos = 0;
    // A value of -1 makes the first sample take the delay setting directly instead of gliding up
    // from zero.
    smoothedDelayMs = -1.0f;
    rotary.prepare(sampleRate);
}

void DoubleTracker::process(const AdtSettings& s, float* const* data, int blockChannels, int numSamples) noexcept
{
    if (blockChannels <= 0 || lineSize == 0 || data == nullptr || numSamples <= 0)
        return;

    const int nc = std::min(numChannels, std::min(blockChannels, 2));

    // The cabinet is cleared only on its off-to-on edge, so sound left from an earlier run never
    // comes back.
    if (s.rotaryOn && ! rotaryWasOn)
        rotary.clear();
    rotaryWasOn = s.rotaryOn;

    // While the doubler is off, its lines stay untouched. Only the cabinet, if on, processes the
    // dry signal.
    if (! s.on)
    {
        wasOn = false;
        if (s.rotaryOn)
            for (int start = 0; start < numSamples; start += chunk)
                rotaryOnWholeSignal(s, data, nc, start, std::min(chunk, numSamples - start));
        return;
    }

    if (! wasOn)
    {
        // Switching on never replays what the lines held before the pause.
        for (auto& ch : channels)
        {
            std::fill(ch.line.begin(), ch.line.end(), 0.0f);
            ch.toneLp = 0.0f;
            ch.lastOut = 0.0f;
        }
        highPass.reset();
        lowPass.reset();
        writePos = 0;
        smoothedDelayMs = -1.0f;
        wasOn = true;
    }

    // The edges may come in either order; the band is at least 5 % wide.
    const float nyquistLimit = (float) (0.45 * sampleRate);
    const float lo = std::min(s.lowHz, s.highHz);
    const float hi = std::max(s.lowHz, s.highHz);
    // Example: lowHz 1000 and highHz 1020 give a low edge of 1000 and a high edge raised to 1050.
    // Edges below 20 Hz become 20.
    const float newLow = lo < 20.0f ? 20.0f : std::min(nyquistLimit, lo);
    const float newHigh = hi < 1.05f * newLow ? 1.05f * newLow : std::min(nyquistLimit, hi);
    highPass.setCutoffFrequency(newLow);
    lowPass.setCutoffFrequency(newHigh);

    for (int start = 0; start < numSamples; start += chunk)
        processChunk(s, data, nc, start, std::min(chunk, numSamples - start));
}

void DoubleTracker::processChunk(const AdtSettings& s, float* const* data, int nc, int start, int n) noexcept
{
    const double sr = sampleRate;
    float copyGain = gainFromDb(s.levelDb);
    if (s.flip)
        copyGain = -copyGain;
    // Depth is capped at 4 ms and at 80 % of the base delay. With 18 ms and depth 0.3 this gives
    // min(14.4, 4) × 0.3 = 1.2 ms.
    const float modDepthMs = std::min(0.8f * s.delayMs, 4.0f) * s.depth;
    // At full spread, the right channel's LFO runs a quarter cycle ahead and its delay is 3 ms
    // longer.
    const float phaseOffset[2] = { 0.0f, 0.25f * s.spread };
    const float delayOffset[2] = { 0.0f, 3.0f * s.spread };
    // One-pole coefficient for a 30 ms glide of the delay time.
    const float smoothK = (float) (1.0 - std::exp(-1.0 / (0.03 * sr)));

    // Tone: none near 0, a low-pass from 20 kHz down to 1.5 kHz below it, a
    // high-pass from 20 Hz up to 1.5 kHz above it.
    enum { noTone, darkTone, thinTone } toneMode = noTone;
    float toneHz = 0.0f;
    if (s.tone < -0.001f)
    {
        toneMode = darkTone;
        // A tone of -1 gives 20000 × 0.075 = 1500 Hz. The default of -0.15 gives about 13.6 kHz.
        toneHz = 20000.0f * std::pow(0.075f, -s.tone);
    }
    else
    {
        // A tone of +1 gives 20 × 75 = 1500 Hz. Values within ±0.001 of zero leave noTone in
        // place.
        toneHz = 20.0f * std::pow(75.0f, s.tone);
        if (s.tone > 0.001f)
            toneMode = thinTone;
    }
    // The cutoff is held at 0.45 × rate before the one-pole coefficient is formed.
    const float toneCoeff = (float) (1.0 - std::exp(-twoPi * std::min(0.45 * sr, (double) toneHz) / sr));

    const float msToSamples = (float) (0.001 * sr);
    const float driftStep = (float) (1.0 / (0.35 * sr));
    const int driftPeriod = (int) (0.4 * sr);
    const double lfoStep = s.rateHz / sr;
    const float size = (float) lineSize;
    // Only the left channel's delay is published, from the chunk's last sample.
    float lastDelay = delayMs.load(std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
    {
        // One drift value per sample is shared by both channels.
        const float driftValue = drift.next(random, driftPeriod, driftStep);

        lfoPhase += lfoStep;
        // Wraps the phase into [0, 1).
        lfoPhase -= std::floor(lfoPhase);

        if (smoothedDelayMs < 0.0f)
            smoothedDelayMs = s.delayMs;
        smoothedDelayMs += (s.delayMs - smoothedDelayMs) * smoothK;

        for (int ch = 0; ch < nc; ++ch)
        {
            auto& state = channels[ch];
            float* const line = state.line.data();
            // The guarded value is written back, so the dry signal the copy is added to is the
            // same one the line records.
            const float x = guardSample(data[ch][start + i]);
            data[ch][start + i] = x;

            float band = x;
            if (s.bandOnly)
            {
                float below = 0.0f, above = 0.0f, unused = 0.0f;
                // The band is the high-pass output above the low edge, then the low-pass output of
                // that below the high edge.
                highPass.split(ch, x, below, above);
                lowPass.split(ch, above, band, unused);
            }
            // The write goes before the read. The 0.2 ms floor below keeps the read from reaching
            // this sample.
            line[writePos] = band + s.feedback * tanhFast(state.lastOut);

            float delay = smoothedDelayMs + delayOffset[ch]
                          + modDepthMs * (0.75f * std::sin(twoPiF * ((float) lfoPhase + phaseOffset[ch]))
                                          + s.drift * driftValue);
            // The clamp keeps the read within the 80 ms ring.
            delay = std::clamp(delay, 0.2f, 79.0f);
            if (ch == 0)
                lastDelay = delay;

            // Example at 48 kHz with writePos 10 and 18 ms: p = 10 − 864 = −854, which wraps to
            // 2994 in a 3848-sample ring.
            float p = (float) writePos - delay * msToSamples;
            if (p < 0.0f)
                p += size;
            int r0 = (int) p;
            const float frac = p - (float) r0;
            // Float rounding after adding size can put p on lineSize itself; this wraps it back to
            // 0.
            if (r0 >= lineSize)
                r0 -= lineSize;
            const int r1 = r0 + 1 < lineSize ? r0 + 1 : 0;
            const float y = line[r0] + (line[r1] - line[r0]) * frac;
            // Feedback takes the sample before the tone filter, so the tone setting does not
            // colour the feedback loop.
            state.lastOut = y;

            float out = y;
            if (toneMode != noTone)
            {
                state.toneLp += (y - state.toneLp) * toneCoeff;
                // Thin is the input minus its one-pole low-pass, which is a one-pole high-pass.
                out = toneMode == darkTone ? state.toneLp : y - state.toneLp;
            }
            // Copies are buffered so the mixing and the cabinet can run on the whole chunk after
            // the loop.
            copy[ch][i] = out;
        }

        // Advanced once per sample, after both channels have written the same position.
        writePos = writePos + 1 < lineSize ? writePos + 1 : 0;
    }
    delayMs.store(lastDelay, std::memory_order_relaxed);

    // The cabinet never feeds back into the doubler, so it can run over the
    // whole chunk once the copies are known.
    if (! s.rotaryOn)
    {
        for (int ch = 0; ch < nc; ++ch)
            for (int i = 0; i < n; ++i)
                data[ch][start + i] += copyGain * copy[ch][i];
        return;
    }

    if (! s.rotaryAll)
    {
        // Copy only: the copies are averaged to mono, passed through the cabinet, and its stereo
        // output is added to the dry signal.
        for (int i = 0; i < n; ++i)
            mono[i] = nc == 2 ? 0.5f * (copy[0][i] + copy[1][i]) : copy[0][i];
        rotary.process(mono, left, right, n, s.rotary);
        if (nc == 2)
        {
            for (int i = 0; i < n; ++i)
            {
                data[0][start + i] += copyGain * left[i];
                data[1][start + i] += copyGain * right[i];
            }
        }
        else
        {
            // A mono block receives the average of the cabinet's two sides.
            for (int i = 0; i < n; ++i)
                data[0][start + i] += copyGain * 0.5f * (left[i] + right[i]);
        }
        return;
    }

    // Whole output: dry plus copy per channel is averaged to mono, and the cabinet output replaces
    // the block.
    const float perChannel = 1.0f / (float) nc;
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < nc; ++ch)
            sum += data[ch][start + i] + copyGain * copy[ch][i];
        mono[i] = sum * perChannel;
    }
    rotary.process(mono, left, right, n, s.rotary);
    if (nc == 2)
    {
        std::copy(left, left + n, data[0] + start);
        std::copy(right, right + n, data[1] + start);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            data[0][start + i] = 0.5f * (left[i] + right[i]);
    }
}

// The doubler is off here: the dry channels are averaged to mono and replaced by the cabinet's
// output.
void DoubleTracker::rotaryOnWholeSignal(const AdtSettings& s, float* const* data, int nc, int start, int n) noexcept
{
    const float perChannel = 1.0f / (float) nc;
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < nc; ++ch)
            sum += data[ch][start + i];
        mono[i] = sum * perChannel;
    }
    rotary.process(mono, left, right, n, s.rotary);
    if (nc == 2)
    {
        std::copy(left, left + n, data[0] + start);
        std::copy(right, right + n, data[1] + start);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            data[0][start + i] = 0.5f * (left[i] + right[i]);
    }
}
} // namespace rd
