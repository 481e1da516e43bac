#include "dsp/EchoProcessor.h"

#include "dsp/FloatPair.h"
#include "dsp/SampleGuard.h"
#include "dsp/Tanh.h"

#include <cmath>

namespace rd
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    constexpr int chunkSize = 64;

    float onePoleCoef(double hz, double rate) noexcept { return (float) (1.0 - std::exp(-twoPi * hz / rate)); }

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

EchoFilterCoeffs designEchoFilter(int filterType, float freq, float q, double sampleRate) noexcept
{
    if (filterType == EchoFilter::none)
        return {};

    const double f = freq < 20.0f ? 20.0 : std::min((double) freq, 0.45 * sampleRate);
    const double w = twoPi * f / sampleRate;
    const double cw = std::cos(w);
    const double sw = std::sin(w);

    double b0, b1, b2, a0, a1, a2;
    if (filterType == EchoFilter::bandPass)
    {
        const double alpha = sw / (2.0 * juce::jlimit(0.3, 8.0, (double) q));
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cw;
        a2 = 1.0 - alpha;
    }
    else
    {
        const double alpha = sw / 1.414;
        const double sign = filterType == EchoFilter::lowPass ? 1.0 : -1.0;
        b0 = (1.0 - sign * cw) / 2.0;
        b1 = sign * (1.0 - sign * cw);
        b2 = b0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cw;
        a2 = 1.0 - alpha;
    }

    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

double echoDelaySeconds(const DelaySlotSettings& slot, double bpm) noexcept
{
    const double tempo = std::max(bpm, 20.0);
    const double ms = (slot.sync >= 1 && slot.sync < (int) delaySyncBeats.size())
                          ? delaySyncBeats[(size_t) slot.sync] * 60000.0 / tempo
                          : (double) slot.timeMs;
    return ms < 1.0 ? 0.001 : std::min(ms, EchoProcessor::maxDelaySeconds * 1000.0) / 1000.0;
}

void EchoProcessor::prepare(double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channels = juce::jlimit(1, 2, numChannels);
    bufferLength = (int) std::ceil(2.5 * sampleRate) + 4;

    for (auto& delay : bandDelays)
        for (auto& channel : delay.channels)
            channel.buffer.assign((size_t) bufferLength, 0.0f);

    timeCoef = (float) (1.0 - std::exp(-1.0 / (0.05 * sampleRate)));
    duckAttackCoef = (float) std::exp(-1.0 / (0.005 * sampleRate));
    duckReleaseCoef = (float) std::exp(-1.0 / (0.25 * sampleRate));

    reset();
    caches = {};
    writePos = 0;
}

void EchoProcessor::reset() noexcept
{
    for (auto& delay : bandDelays)
    {
        startSlot(delay);
        delay.active = false;
    }
}

void EchoProcessor::startSlot(BandDelay& delay) noexcept
{
    for (auto& channel : delay.channels)
    {
        channel.bandState = {};
        channel.toneLp = 0.0f;
        channel.toneHp = 0.0f;
        channel.duckEnvelope = 0.0f;
    }
    delay.delaySamples = -1.0f;
    delay.written = 0;
}

EchoProcessor::SlotRun EchoProcessor::makeRun(BandDelay& delay, CoeffCache& cache, const DelaySlotSettings& slot,
                                              const DelaySettings& s, int numChannels) noexcept
{
    SlotRun run;
    run.delay = &delay;

    run.filtered = slot.filterType != EchoFilter::none;
    if (run.filtered)
    {
        if (cache.filterType != slot.filterType || cache.freq != slot.freq || cache.q != slot.q)
        {
            cache.filterType = slot.filterType;
            cache.freq = slot.freq;
            cache.q = slot.q;
            cache.filter = designEchoFilter(slot.filterType, slot.freq, slot.q, sampleRate);
        }
        run.filter = cache.filter;
    }

    run.dark = slot.tone < -0.001f;
    run.bright = slot.tone > 0.001f;
    if (! cache.toneValid || cache.tone != slot.tone)
    {
        // Full dark rolls the repeats off at 1 kHz, full bright cuts below 1 kHz.
        const double lowpassHz = std::min(20000.0 * std::pow(0.05, std::max(-(double) slot.tone, 0.0)), 0.45 * sampleRate);
        const double highpassHz = 20.0 * std::pow(50.0, std::max((double) slot.tone, 0.0));
        cache.toneValid = true;
        cache.tone = slot.tone;
        cache.lowpassCoef = onePoleCoef(lowpassHz, sampleRate);
        cache.highpassCoef = onePoleCoef(highpassHz, sampleRate);
    }
    run.lowpassCoef = cache.lowpassCoef;
    run.highpassCoef = cache.highpassCoef;

    run.pingPong = slot.pingPong && numChannels == 2;
    run.spread = juce::jlimit(0.0f, 1.0f, slot.spread);
    run.spreadSamples = run.pingPong ? 0.0f : (float) (run.spread * spreadSeconds * sampleRate);
    run.gain = slot.mix * s.level;
    run.feedback = slot.feedback;
    run.duck = slot.duck;
    run.target = (float) (echoDelaySeconds(slot, s.bpm) * sampleRate);

    if (delay.delaySamples < 0.0f)
        delay.delaySamples = run.target;
    return run;
}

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

void EchoProcessor::processWithNoSlotOn(juce::dsp::AudioBlock<float> block) noexcept
{
    if (block.getNumChannels() == 0 || bufferLength == 0)
        return;
    for (auto& delay : bandDelays)
        delay.active = false;
}

void EchoProcessor::process(juce::dsp::AudioBlock<float> block, const DelaySettings& s) noexcept
{
    if (block.getNumChannels() == 0 || bufferLength == 0)
        return;

    const int numChannels = std::min((int) block.getNumChannels(), channels);
    const auto numSamples = (int) block.getNumSamples();

    int numRuns = 0;
    for (size_t j = 0; j < bandDelays.size(); ++j)
    {
        auto& delay = bandDelays[j];
        if (! s.on || ! s.slot[j].on)
        {
            delay.active = false;
            continue;
        }
        if (! delay.active)
        {
            startSlot(delay);
            delay.active = true;
        }
        runs[(size_t) numRuns++] = makeRun(delay, caches[j], s.slot[j], s, numChannels);
    }

    if (numRuns == 0 || numSamples == 0)
        return;

    float* out[2] = {};
    for (int ch = 0; ch < numChannels; ++ch)
    {
        out[ch] = block.getChannelPointer((size_t) ch);
        guardSamples(out[ch], numSamples);
    }

    // Slots run one after the other over a chunk; each adds onto the output
    // in slot order, so the sums are those of a sample-by-sample loop.
    float inStore[2][chunkSize];
    const float* in[2] = { inStore[0], inStore[1] };
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min(chunkSize, numSamples - start);
        float* outChunk[2] = { out[0] + start, numChannels > 1 ? out[1] + start : nullptr };
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy(outChunk[ch], outChunk[ch] + n, inStore[ch]);

        for (int r = 0; r < numRuns; ++r)
            runSlot(runs[(size_t) r], in, outChunk, numChannels, n);

        writePos = (writePos + n) % bufferLength;
    }
}
} // namespace rd
