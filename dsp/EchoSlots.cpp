// The per-slot sample loop of the echo, which reads every repeat of a piece
// before writing any.
#include "dsp/EchoProcessor.h"

#include "dsp/FloatPair.h"
#include "dsp/Tanh.h"

#include <cmath>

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
    jassert(numSamples <= chunkSize);
    for (int done = 0; done < numSamples;)
    {
        const int piece = longestPieceFor(std::min(run.delay->delaySamples, run.target), numSamples - done);
        const float* inPiece[2] = { in[0] + done, numChannels > 1 ? in[1] + done : nullptr };
        float* outPiece[2] = { out[0] + done, numChannels > 1 ? out[1] + done : nullptr };
        const int pieceWritePos = (writePos + done) % bufferLength;
        if (numChannels == 2)
            runSlotPiece<2>(run, inPiece, outPiece, piece, pieceWritePos);
        else
            runSlotPiece<1>(run, inPiece, outPiece, piece, pieceWritePos);
        done += piece;
    }
}

int EchoProcessor::longestPieceFor(float shortestDelay, int remaining) noexcept
{
    // The delay glides monotonically from its current value to the target, so
    // it never gets shorter than the shorter of the two. A piece shorter than
    // that (with two samples to spare for the interpolation and the glide)
    // reads nothing it writes itself, so all its reads can go first and all
    // its writes after. One sample reads before it writes whatever the delay.
    if (shortestDelay > (float) (remaining + 2))
        return remaining;
    if (shortestDelay > 4.0f)
        return (int) std::ceil(shortestDelay) - 3; // the longest piece shorter than shortestDelay - 2
    return 1;
}

template <int numChannels>
void EchoProcessor::runSlotPiece(SlotRun& run, const float* const* in, float* const* out, int numSamples,
                                 int startWritePos) noexcept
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
    int w = startWritePos;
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

    w = startWritePos;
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

} // namespace rd
