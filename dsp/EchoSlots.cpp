// The per-slot sample loops of the echo: the chunk path, which reads every
// repeat of a chunk before writing any, and the plain per-sample path for
// delays shorter than a chunk.
#include "dsp/EchoProcessor.h"

#include "dsp/FloatPair.h"
#include "dsp/Tanh.h"

namespace rd
{
namespace
{
    inline float runBandFilter(const EchoFilterCoeffs& c, std::array<double, 4>& s, float in) noexcept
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
} // namespace

void EchoProcessor::runSlot(SlotRun& run, const float* const* in, float* const* out, int numChannels,
                            int numSamples) noexcept
{
    // The delay glides monotonically from its current value to the target.
    // While it stays longer than the chunk, nothing read in the chunk was
    // written in it, so all reads can go first and all writes after.
    const float shortest = std::min(run.delay->delaySamples, run.target);
    if (shortest > (float) (numSamples + 2) && numSamples <= chunkSize)
    {
        if (numChannels == 2)
            runSlotChunk<2>(run, in, out, numSamples);
        else
            runSlotChunk<1>(run, in, out, numSamples);
    }
    else
        runSlotPerSample(run, in, out, numChannels, numSamples);
}

template <int numChannels>
void EchoProcessor::runSlotChunk(SlotRun& run, const float* const* in, float* const* out, int numSamples) noexcept
{
    auto& delay = *run.delay;
    const int length = bufferLength;
    // Locals, as the ring and output stores could otherwise alias them.
    const SlotRun k = run;
    const float glide = timeCoef;
    float* rings[2] = { delay.channels[0].buffer.data(), delay.channels[1].buffer.data() };
    const bool fresh = delay.written >= length;

    // Reads: the glide, the band filter on the input, the interpolated read
    // and the tone filters, with the state in locals.
    alignas(16) float feed[2 * chunkSize];
    alignas(16) float repeat[2 * chunkSize];
    if (numChannels < 2)
        std::fill(feed, feed + 2 * numSamples, 0.0f);
    int w = writePos;
    int written = delay.written;
    float d = delay.delaySamples;
    FloatPair toneLp { delay.channels[0].toneLp, delay.channels[1].toneLp };
    FloatPair toneHp { delay.channels[0].toneHp, delay.channels[1].toneHp };
    const DoublePair spreadOffset { 0.0, numChannels == 2 ? (double) k.spreadSamples : 0.0 };

    for (int n = 0; n < numSamples; ++n)
    {
        d += (k.target - d) * glide;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& st = delay.channels[(size_t) ch];
            feed[2 * n + ch] = k.filtered ? runBandFilter(k.filter, st.bandState, in[ch][n]) : in[ch][n];
        }

        // Both channels' read positions; the right one lies further back by the spread.
        DoublePair p = (double) w - ((double) d + spreadOffset);
        while (p[0] < 0.0 || p[1] < 0.0)
            p = p < 0.0 ? p + (double) length : p;
        IntPair i0 = __builtin_convertvector(p, IntPair);
        const FloatPair fraction = __builtin_convertvector(p - __builtin_convertvector(i0, DoublePair), FloatPair);
        i0 = i0 >= length ? i0 - length : i0;
        const IntPair i1 = i0 + 1 == length ? IntPair {} : i0 + 1;

        FloatPair a { rings[0][i0[0]], rings[1][i0[1]] };
        FloatPair b { rings[0][i1[0]], rings[1][i1[1]] };
        if (! fresh)
        {
            // Entry i was written (w - i) mod L samples ago (L for w itself).
            const IntPair age0 = i0 < w ? w - i0 : w - i0 + length;
            const IntPair age1 = i1 < w ? w - i1 : w - i1 + length;
            a = age0 <= written ? a : splat(0.0f);
            b = age1 <= written ? b : splat(0.0f);
        }
        FloatPair r = a + (b - a) * fraction;

        if (k.dark)
        {
            toneLp += (r - toneLp) * k.lowpassCoef;
            r = toneLp;
        }
        if (k.bright)
        {
            toneHp += (r - toneHp) * k.highpassCoef;
            r = r - toneHp;
        }
        storePair(repeat + 2 * n, r);

        w = w + 1 == length ? 0 : w + 1;
        written = std::min(written + 1, length);
    }

    // Writes: the shaped repeats back into the rings and onto the output.
    FloatPair duckEnvelope { delay.channels[0].duckEnvelope, delay.channels[1].duckEnvelope };
    const FloatPair duckAttack = splat(duckAttackCoef), duckRelease = splat(duckReleaseCoef);
    // The shaper on its own first: its long latency then overlaps across samples.
    for (int n = 0; n < numSamples; ++n)
        storePair(repeat + 2 * n, tanhFastPair(loadPair(repeat + 2 * n)));

    w = writePos;
    for (int n = 0; n < numSamples; ++n)
    {
        const FloatPair wet = loadPair(repeat + 2 * n);
        const FloatPair feedPair = loadPair(feed + 2 * n);

        FloatPair echo = wet;
        if (k.pingPong)
        {
            rings[0][w] = 0.5f * (feedPair[0] + feedPair[1]) + k.feedback * wet[1];
            rings[1][w] = k.feedback * wet[0];
            const float mid = (wet[0] + wet[1]) / 2.0f;
            const float side = (wet[0] - wet[1]) / 2.0f * k.spread;
            echo = FloatPair { mid + side, mid - side };
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
                rings[ch][w] = feedPair[ch] + k.feedback * wet[ch];
        }

        FloatPair added = echo * k.gain;
        if (k.duck > 0.0f)
        {
            // The echo gives way while its own source plays.
            const FloatPair a = absPair(feedPair);
            duckEnvelope = a + (duckEnvelope - a) * (a > duckEnvelope ? duckAttack : duckRelease);
            added = added / (1.0f + duckEnvelope * k.duck * 12.0f);
        }
        for (int ch = 0; ch < numChannels; ++ch)
            out[ch][n] += added[ch];

        w = w + 1 == length ? 0 : w + 1;
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& st = delay.channels[(size_t) ch];
        st.toneLp = toneLp[ch];
        st.toneHp = toneHp[ch];
        st.duckEnvelope = duckEnvelope[ch];
    }
    delay.delaySamples = d;
    delay.written = written;
}

void EchoProcessor::runSlotPerSample(SlotRun& run, const float* const* in, float* const* out, int numChannels,
                                     int numSamples) noexcept
{
    auto& delay = *run.delay;
    const int length = bufferLength;
    float* rings[2] = { delay.channels[0].buffer.data(), delay.channels[1].buffer.data() };
    const bool fresh = delay.written >= length;

    int w = writePos;
    int written = delay.written;
    float d = delay.delaySamples;

    for (int n = 0; n < numSamples; ++n)
    {
        d += (run.target - d) * timeCoef;

        float feed[2] = {}, wet[2] = {};
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& st = delay.channels[(size_t) ch];
            feed[ch] = run.filtered ? runBandFilter(run.filter, st.bandState, in[ch][n]) : in[ch][n];

            double p = (double) w - ((double) d + (ch == 1 ? (double) run.spreadSamples : 0.0));
            while (p < 0.0)
                p += length;
            int i0 = (int) p;
            const auto fraction = (float) (p - i0);
            if (i0 >= length)
                i0 -= length;
            const int i1 = i0 + 1 == length ? 0 : i0 + 1;

            float a = rings[ch][i0];
            float b = rings[ch][i1];
            if (! fresh)
            {
                // Entry i was written (w - i) mod L samples ago (L for w itself).
                const int age0 = i0 < w ? w - i0 : w - i0 + length;
                const int age1 = i1 < w ? w - i1 : w - i1 + length;
                a = age0 <= written ? a : 0.0f;
                b = age1 <= written ? b : 0.0f;
            }
            float r = a + (b - a) * fraction;

            if (run.dark)
            {
                st.toneLp += (r - st.toneLp) * run.lowpassCoef;
                r = st.toneLp;
            }
            if (run.bright)
            {
                st.toneHp += (r - st.toneHp) * run.highpassCoef;
                r = r - st.toneHp;
            }
            wet[ch] = tanhFast(r);
        }

        float echo[2];
        if (run.pingPong)
        {
            rings[0][w] = 0.5f * (feed[0] + feed[1]) + run.feedback * wet[1];
            rings[1][w] = run.feedback * wet[0];
            const float mid = (wet[0] + wet[1]) / 2.0f;
            const float side = (wet[0] - wet[1]) / 2.0f * run.spread;
            echo[0] = mid + side;
            echo[1] = mid - side;
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                rings[ch][w] = feed[ch] + run.feedback * wet[ch];
                echo[ch] = wet[ch];
            }
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (run.duck > 0.0f)
            {
                // The echo gives way while its own source plays.
                auto& env = delay.channels[(size_t) ch].duckEnvelope;
                const float a = std::abs(feed[ch]);
                env = a + (env - a) * (a > env ? duckAttackCoef : duckReleaseCoef);
                out[ch][n] += echo[ch] * run.gain / (1.0f + env * run.duck * 12.0f);
            }
            else
            {
                out[ch][n] += echo[ch] * run.gain;
            }
        }

        w = w + 1 == length ? 0 : w + 1;
        written = std::min(written + 1, length);
    }

    delay.delaySamples = d;
    delay.written = written;
}
} // namespace rd
