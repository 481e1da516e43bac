/*
 * Runs up to numDelaySlots echoes on the same input and adds each to the output. designEchoFilter
 * and echoDelaySeconds turn a slot's settings into filter coefficients and a delay time. prepare()
 * sizes every ring and the smoothing coefficients, then stops all slots. Each process() call
 * builds one SlotRun per active slot through makeRun, reusing cached coefficients. It then copies
 * the dry input one chunk at a time and hands it to runSlot for each slot in order. The shared
 * writePos advances only after every slot has run a chunk.
 */
#include "dsp/EchoProcessor.h"

#include "dsp/SampleGuard.h"

#include <cmath>

namespace rd
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // Example: 1 kHz at 48 kHz gives 1 − e^(−0.1309) ≈ 0.123.
    float onePoleCoef(double hz, double rate) noexcept { return (float) (1.0 - std::exp(-twoPi * hz / rate)); }
} // namespace

EchoFilterCoeffs designEchoFilter(int filterType, float freq, float q, double sampleRate) noexcept
{
    // Default coefficients pass the signal through unchanged.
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
        // This is sin w / (2Q) with Q = 0.707.
        const double alpha = sw / 1.414;
        // The sign picks the shape. For a low-pass, b0 = (1 − cos w)/2 and b1 = 1 − cos w. For a
        // high-pass, b0 = (1 + cos w)/2 and b1 = −(1 + cos w).
        const double sign = filterType == EchoFilter::lowPass ? 1.0 : -1.0;
        b0 = (1.0 - sign * cw) / 2.0;
        b1 = sign * (1.0 - sign * cw);
        b2 = b0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cw;
        a2 = 1.0 - alpha;
    }

    // Dividing by a0 lets runBandFilter assume a0 = 1.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

double echoDelaySeconds(const DelaySlotSettings& slot, double bpm) noexcept
{
    // The 20 BPM floor keeps the division bounded.
    const double tempo = std::max(bpm, 20.0);
    // A sync index of 0 or one past the table uses the free time. Example: an entry of one beat at
    // 120 BPM gives 500 ms.
    const double ms = (slot.sync >= 1 && slot.sync < (int) delaySyncBeats.size())
                          ? delaySyncBeats[(size_t) slot.sync] * 60000.0 / tempo
                          : (double) slot.timeMs;
    return ms < 1.0 ? 0.001 : std::min(ms, EchoProcessor::maxDelaySeconds * 1000.0) / 1000.0;
}

void EchoProcessor::prepare(double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channels = juce::jlimit(1, 2, numChannels);
    // At 48 kHz the ring is 120004 samples. The longest read, 2.487 s plus 12 ms of spread (119952
    // samples), stays inside it.
    bufferLength = (int) std::ceil(2.5 * sampleRate) + 4;

    for (auto& delay : bandDelays)
        for (auto& channel : delay.channels)
            channel.buffer.assign((size_t) bufferLength, 0.0f);

    // A 50 ms glide for delay changes, plus duck attack (5 ms) and release (250 ms) factors. The
    // duck factors weight the old envelope.
    timeCoef = (float) (1.0 - std::exp(-1.0 / (0.05 * sampleRate)));
    duckAttackCoef = (float) std::exp(-1.0 / (0.005 * sampleRate));
    duckReleaseCoef = (float) std::exp(-1.0 / (0.25 * sampleRate));

    reset();
    // Cleared caches force every coefficient to be recomputed for the new rate.
    caches = {};
    writePos = 0;
}

void EchoProcessor::reset() noexcept
{
    for (auto& delay : bandDelays)
    {
        // Rings are not cleared here. written = 0 makes runSlotPiece read old entries as silence.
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
        // filterType starts at -1, so the first filtered run always designs its filter.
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
    // Ping-pong uses spread as width instead of an extra delay. Otherwise full spread at 48 kHz
    // delays the right channel by 576 samples.
    run.spreadSamples = run.pingPong ? 0.0f : (float) (run.spread * spreadSeconds * sampleRate);
    run.gain = slot.mix * s.level;
    run.feedback = slot.feedback;
    run.duck = slot.duck;
    run.target = (float) (echoDelaySeconds(slot, s.bpm) * sampleRate);

    // A freshly started slot takes its target delay at once rather than gliding.
    if (delay.delaySamples < 0.0f)
        delay.delaySamples = run.target;
    return run;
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
        // Marking an off slot inactive makes its next start go through startSlot.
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

    // With no running slot, the audio is left alone and writePos does not move.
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
    // The dry input is copied before any slot adds to the output, so each slot echoes the input
    // and not another slot's repeats.
    const float* in[2] = { inStore[0], inStore[1] };
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min(chunkSize, numSamples - start);
        float* outChunk[2] = { out[0] + start, numChannels > 1 ? out[1] + start : nullptr };
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy(outChunk[ch], outChunk[ch] + n, inStore[ch]);

        for (int r = 0; r < numRuns; ++r)
            runSlot(runs[(size_t) r], in, outChunk, numChannels, n);

        // The write position moves once per chunk, after all slots. runSlot offsets from writePos
        // within the chunk.
        writePos = (writePos + n) % bufferLength;
    }
}
} // namespace rd
