/*
 * Shows the echo as a plain loop: each sample passes through every active slot in turn, and only
 * then does the write position advance. process switches slots on and off the same way the
 * processor does, calling start on a slot's first block after a pause. It guards the input and
 * copies it, so every slot reads dry input while adding its echo into the block. runSlot works on
 * the processor's rings, writePos, delaySamples and written count. Because of that, one prepared
 * EchoProcessor can be run either this way or by its own process, and the two can be compared.
 */
#pragma once

#include "dsp/EchoProcessor.h"
#include "dsp/SampleGuard.h"
#include "dsp/Tanh.h"

#include <cmath>

// The plain per-sample echo, slot after slot and sample after sample, kept as
// the reference that the chunked echo must match. It runs on an
// EchoProcessor's own state and derives each slot's values afresh.
namespace echoref
{
// Two transposed direct-form biquad sections in series with the same coefficients. Section k keeps
// its state in s[2k] and s[2k+1], in double precision.
inline float bandFilter(const rd::EchoFilterCoeffs& c, std::array<double, 4>& s, float in)
{
    double x = in;
    for (int section = 0; section < 2; ++section)
    {
        double& s1 = s[(size_t) (2 * section)];
        double& s2 = s[(size_t) (2 * section + 1)];
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        x = y;
    }
    return (float) x;
}

// Clears filter, tone and duck state but leaves the ring contents alone. Setting written to 0
// makes runSlot mask every old value, and delaySamples -1 makes the next runSlot jump straight to
// its target instead of gliding.
inline void start(rd::BandDelay& delay)
{
    for (auto& channel : delay.channels)
    {
        channel.bandState = {};
        channel.toneLp = channel.toneHp = channel.duckEnvelope = 0.0f;
    }
    delay.delaySamples = -1.0f;
    delay.written = 0;
}

inline void runSlot(rd::EchoProcessor& e, rd::BandDelay& delay, const rd::DelaySlotSettings& slot,
                    const rd::DelaySettings& s, const float* const* in, float* const* out, int numChannels, int n)
{
    const double rate = e.sampleRate;
    const bool filtered = slot.filterType != rd::EchoFilter::none;
    const auto filter = rd::designEchoFilter(slot.filterType, slot.freq, slot.q, rate);
    const bool dark = slot.tone < -0.001f, bright = slot.tone > 0.001f;
    // Tone -1 gives 20000 × 0.05 = 1000 Hz low-pass and tone +1 gives 20 × 50 = 1000 Hz high-pass.
    // The low-pass is capped at 0.45 × rate, which is 3600 Hz at 8 kHz.
    const double lowpassHz = std::min(20000.0 * std::pow(0.05, std::max(-(double) slot.tone, 0.0)), 0.45 * rate);
    const double highpassHz = 20.0 * std::pow(50.0, std::max((double) slot.tone, 0.0));
    // One-pole coefficient 1 − exp(−2πf/rate); the tone filters below apply it as y += (x −
    // y)·coef.
    const auto lowpassCoef = (float) (1.0 - std::exp(-6.283185307179586476925286766559 * lowpassHz / rate));
    const auto highpassCoef = (float) (1.0 - std::exp(-6.283185307179586476925286766559 * highpassHz / rate));
    const bool pingPong = slot.pingPong && numChannels == 2;
    const float spread = juce::jlimit(0.0f, 1.0f, slot.spread);
    // Spread delays only channel 1 and is not used for ping-pong. In EchoTests, spread 1 at 48 kHz
    // gives 576 samples.
    const float spreadSamples = pingPong ? 0.0f : (float) (spread * rd::EchoProcessor::spreadSeconds * rate);
    const float gain = slot.mix * s.level;
    const float target = (float) (rd::echoDelaySeconds(slot, s.bpm) * rate);
    if (delay.delaySamples < 0.0f)
        delay.delaySamples = target;

    const int length = e.bufferLength;
    float* rings[2] = { delay.channels[0].buffer.data(), delay.channels[1].buffer.data() };
    // Once written reaches the ring length, every slot holds audio from this run, so the age
    // masking below is skipped.
    const bool fresh = delay.written >= length;
    int w = e.writePos;
    for (int i = 0; i < n; ++i)
    {
        // The delay glides toward the target by timeCoef on every sample.
        delay.delaySamples += (target - delay.delaySamples) * e.timeCoef;
        float feed[2] = {}, wet[2] = {};
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& st = delay.channels[(size_t) ch];
            feed[ch] = filtered ? bandFilter(filter, st.bandState, in[ch][i]) : in[ch][i];
            // Read position is w minus the delay, wrapped into the ring. With w = 10, a delay of
            // 12000 and ring length L, p = L − 11990.
            double p = (double) w - ((double) delay.delaySamples + (ch == 1 ? (double) spreadSamples : 0.0));
            while (p < 0.0)
                p += length;
            int i0 = (int) p;
            const auto fraction = (float) (p - i0);
            if (i0 >= length)
                i0 -= length;
            const int i1 = i0 + 1 == length ? 0 : i0 + 1;
            float a = rings[ch][i0], b = rings[ch][i1];
            if (! fresh)
            {
                // Age is how many samples ago a ring slot was written. If the age is above
                // written, the slot predates this start and reads as zero. Example: written 5, w =
                // 100, i0 = 90 gives age 10, so a = 0.
                const int age0 = i0 < w ? w - i0 : w - i0 + length;
                const int age1 = i1 < w ? w - i1 : w - i1 + length;
                a = age0 <= delay.written ? a : 0.0f;
                b = age1 <= delay.written ? b : 0.0f;
            }
            float r = a + (b - a) * fraction;
            if (dark)
                r = st.toneLp += (r - st.toneLp) * lowpassCoef;
            if (bright)
            {
                st.toneHp += (r - st.toneHp) * highpassCoef;
                r = r - st.toneHp;
            }
            // The same shaped value is both heard and fed back, so every repeat passes through
            // tanhFast once more.
            wet[ch] = rd::tanhFast(r);
        }

        float echo[2];
        if (pingPong)
        {
            // The mono sum of the feeds enters the left ring, and each side's wet signal feeds the
            // other ring, so repeats alternate sides. Spread scales only the side part, so spread
            // 0 makes both outputs equal.
            rings[0][w] = 0.5f * (feed[0] + feed[1]) + slot.feedback * wet[1];
            rings[1][w] = slot.feedback * wet[0];
            const float mid = (wet[0] + wet[1]) / 2.0f;
            const float side = (wet[0] - wet[1]) / 2.0f * spread;
            echo[0] = mid + side;
            echo[1] = mid - side;
        }
        else
            for (int ch = 0; ch < numChannels; ++ch)
            {
                rings[ch][w] = feed[ch] + slot.feedback * wet[ch];
                echo[ch] = wet[ch];
            }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (slot.duck > 0.0f)
            {
                auto& env = delay.channels[(size_t) ch].duckEnvelope;
                const float a = std::abs(feed[ch]);
                // The envelope follows |feed| with separate attack and release. A steady 0.5 with
                // duck 1 settles to a gain divisor of 1 + 0.5 × 12 = 7.
                env = a + (env - a) * (a > env ? e.duckAttackCoef : e.duckReleaseCoef);
                out[ch][i] += echo[ch] * gain / (1.0f + env * slot.duck * 12.0f);
            }
            else
                out[ch][i] += echo[ch] * gain;
        }
        // Only the local w moves here; process advances writePos once per sample for all slots
        // together.
        w = w + 1 == length ? 0 : w + 1;
        delay.written = std::min(delay.written + 1, length);
    }
}

inline void process(rd::EchoProcessor& e, float* const* data, int numBlockChannels, int n, const rd::DelaySettings& s)
{
    // Never touches more channels than were prepared.
    const int numChannels = std::min(numBlockChannels, e.channels);
    bool any = false;
    for (size_t j = 0; j < e.bandDelays.size(); ++j)
    {
        auto& delay = e.bandDelays[j];
        // A slot that is off is marked inactive, so start runs again when it comes back on.
        if (! s.on || ! s.slot[j].on)
        {
            delay.active = false;
            continue;
        }
        if (! delay.active)
        {
            start(delay);
            delay.active = true;
        }
        any = true;
    }
    // Returning before the guard leaves the audio and writePos untouched when nothing is active or
    // the block is empty.
    if (! any || n == 0)
        return;

    for (int ch = 0; ch < numChannels; ++ch)
        rd::guardSamples(data[ch], n);
    // Slots read this dry copy while adding into data; a mono block gets a zero-filled second
    // input.
    std::vector<float> inStore[2] = { std::vector<float>(data[0], data[0] + n),
                                      numChannels > 1 ? std::vector<float>(data[1], data[1] + n) : std::vector<float>(n) };
    const float* in[2] = { inStore[0].data(), inStore[1].data() };
    // One sample at a time across all slots, as the sums are defined.
    for (int i = 0; i < n; ++i)
    {
        const float* inAt[2] = { in[0] + i, in[1] + i };
        // Channel 1's output pointer is null for mono; runSlot loops only over numChannels, so it
        // is never used.
        float* outAt[2] = { data[0] + i, numChannels > 1 ? data[1] + i : nullptr };
        for (size_t j = 0; j < e.bandDelays.size(); ++j)
            if (e.bandDelays[j].active)
                runSlot(e, e.bandDelays[j], s.slot[j], s, inAt, outAt, numChannels, 1);
        e.writePos = (e.writePos + 1) % e.bufferLength;
    }
}
} // namespace echoref
