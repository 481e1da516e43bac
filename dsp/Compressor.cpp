/*
 * Runs a peak compressor one sub-block at a time. For each sample it may write the test tone, then
 * builds a held peak envelope per channel from the input, sidechain or previous output, and links
 * the channels. It maps each level through the static curve and moves the gain towards it with the
 * chosen attack or release shape. The gain is then applied to the lookahead-delayed signal with
 * makeup and mix. prepare() must run first to size the delay lines, and state is cleared whenever
 * the stage switches on; meter history is folded into 16-sample entries for the editor.
 */
#include "dsp/Compressor.h"

#include "dsp/DecibelGain.h"
#include "dsp/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace rd
{
namespace
{
constexpr double twoPi = 6.283185307179586;

inline float levelToDb(float peak) noexcept
{
    // Meter floor: below 1e-5 (-100 dB) the log is skipped and -100 is reported.
    return peak < 1.0e-5f ? -100.0f : 20.0f * std::log10(peak);
}
} // namespace

float compressorGainDb(const CompSettings& s, float x) noexcept
{
    // A negative knee acts as a hard knee and a ratio below 1 as 1:1.
    const float knee = std::max(s.knee, 0.0f);
    const float ratio = std::max(s.ratio, 1.0f);
    const float over = x - s.thresh;

    float gr = 0.0f;
    // Only levels above the knee's foot (over > -knee/2) are compressed. Example with thresh -18,
    // knee 6, ratio 4: at -10 dB, over is 8, past the knee, so e = 8 and gr = -0.75·8 = -6. At -19
    // dB, over is -1, a = 2, e = 4/12 ≈ 0.33 and gr ≈ -0.25.
    if (2.0f * over > -knee)
    {
        const float a = over + 0.5f * knee;
        const float e = knee > 2.0f * over ? a * a / (2.0f * knee) : over;
        if (e > 0.0f)
        {
            // The curvature bends the overshoot around the 12 dB point; the
            // limit keeps the level from being pushed below the knee's foot.
            const float cv = s.curve;
            // A positive curve lowers the exponent (curve 1 gives 0.4) and a negative one raises
            // it (curve -1 gives 2.5); 12·(e/12)^p leaves e = 12 dB unchanged.
            const float p = cv < 0.0f ? 1.0f - 1.5f * cv : 1.0f / (1.0f + 1.5f * cv);
            const float shaped = p == 1.0f ? e : 12.0f * std::pow(e / 12.0f, p);
            gr = std::max((1.0f / ratio - 1.0f) * shaped, -a);
        }
    }

    // Downward expander below its own threshold: expThresh -60, expRatio 2 and level -70 add -10
    // dB. The total is then floored at -80 dB.
    if (x < s.expThresh && s.expRatio > 1.0f)
        gr += (x - s.expThresh) * (s.expRatio - 1.0f);

    return std::max(gr, -80.0f);
}

int Compressor::lookaheadSamples(float lookaheadMs, bool feedback, double sr, int lineLength) noexcept
{
    if (feedback)
        return 0;
    // Rounded to whole samples and limited to lineLength - 2. With the lineSize from prepare()
    // this is at most 10 ms, e.g. 480 samples at 48 kHz (line of 482).
    const auto samples = (int) std::lround((double) lookaheadMs * 0.001 * sr);
    return std::clamp(samples, 0, std::max(0, lineLength - 2));
}

int Compressor::lookaheadSamples(const CompSettings& s) const noexcept
{
    return lookaheadSamples(s.lookaheadMs, s.feedback, sampleRate, lineSize);
}

void Compressor::prepare(double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp(newNumChannels, 1, 2);
    // Room for 10 ms of lookahead plus two samples, the margin lookaheadSamples() subtracts.
    lineSize = (int) std::ceil(0.01 * sampleRate) + 2;
    for (auto& line : lines)
        line.assign((size_t) lineSize, 0.0f);
    // 25 ms peak hold, then envelope release with a 2 ms time constant: at 48 kHz, releaseCoeff =
    // exp(-1/96) ≈ 0.9896 per sample.
    holdSamples = (int) std::lround(0.025 * sampleRate);
    releaseCoeff = (float) std::exp(-1.0 / (0.002 * sampleRate));
    clearState();

    // The high-pass was designed for the previous rate; forget it so the next
    // sub-block designs it again at this one, whatever its frequency.
    lastScHpfHz = -1.0f;
    scHighPass = BiquadCoeffs {};
}

void Compressor::clearState() noexcept
{
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        gainDb[ch] = 0.0f;
        segmentDb[ch] = 0.0f;
        feedbackSample[ch] = 0.0f;
        envelope[ch] = 0.0f;
        holdCount[ch] = 0;
        scHighPassState[ch][0] = scHighPassState[ch][1] = 0.0;
    }
    writePos = 0;
}

void Compressor::process(const CompSettings& s, float* const* data, int blockChannels,
                         const float* const* sidechain, int sidechainChannels, int numSamples,
                         CompressorMeters& meters) noexcept
{
    // lineSize is 0 until prepare() has run. Marking the stage off makes the next active call
    // start from cleared lines, gains and envelopes.
    if (blockChannels <= 0 || data == nullptr || ! s.on || lineSize == 0)
    {
        wasOn = false;
        return;
    }
    if (! wasOn)
    {
        clearState();
        wasOn = true;
    }

    const double sr = sampleRate;
    const int nc = std::min(numChannels, std::min(blockChannels, 2));
    // The external sidechain is used only in feed-forward mode, with the test tone off and at
    // least one sidechain channel present.
    const bool fromSidechain = ! s.feedback && s.sidechain && ! s.testTone && sidechain != nullptr
                               && sidechainChannels > 0;
    // With a mono sidechain scLast is 0, so both channels read sidechain channel 0.
    const int scLast = std::min(sidechainChannels, 2) - 1;
    const int lookahead = lookaheadSamples(s);
    const float makeup = gainFromDb(s.makeupDb);

    // The filter is redesigned only when its frequency changes, or after prepare() reset
    // lastScHpfHz to -1. At 21 Hz and below it is not run at all.
    if (s.scHpfHz > 21.0f && s.scHpfHz != lastScHpfHz)
    {
        BandSettings band;
        band.shape = (int) Shape::lowCut;
        band.place = (int) Placement::stereo;
        band.freq = s.scHpfHz;
        band.gain = 0.0;
        band.q = 0.707;
        band.slope = 1;
        scHighPass = designBand(band, sr).sections[0];
        lastScHpfHz = s.scHpfHz;
    }
    const bool highPassOn = s.scHpfHz > 21.0f;
    const auto& hp = scHighPass;

    // Ballistics constants: the time in samples of each direction and the
    // per-sample fraction of the exponential (Smooth) shape.
    const float attackT = (float) std::max(1.0, (double) s.attackMs * 0.001 * sr);
    const float releaseT = (float) std::max(1.0, (double) s.releaseMs * 0.001 * sr);
    const float attackSmooth = (float) (1.0 - std::exp(-1.0 / attackT));
    const float releaseSmooth = (float) (1.0 - std::exp(-1.0 / releaseT));

    // The test period is guarded so a nonsensical value cannot stall the toggle.
    const double period = std::max((double) s.testPeriodMs, 2000.0 / sr);
    const double toneStepMs = 1000.0 / sr;
    const float highGain = gainFromDb(s.testHighDb);
    const float lowGain = gainFromDb(s.testLowDb);

    float maxDetectorDb = -100.0f;

    // The static curve and the dB-to-gain conversion are pure, and during a
    // peak hold or a settled gain their inputs repeat sample after sample, so
    // each channel remembers its last inputs and results. The curve's
    // settings may change between sub-blocks, so the memory starts empty here.
    float lastDetector[2] = { -1.0f, -1.0f };
    float lastLevelDb[2] = { 0.0f, 0.0f };
    float lastTarget[2] = { 0.0f, 0.0f };
    // lastDetector starts at -1, which no envelope (always >= 0) equals, so each channel evaluates
    // the curve on its first sample. lastGain starts from the current gainDb, so it is valid
    // before the gain moves.
    float lastGainDb[2] = { gainDb[0], gainDb[1] };
    float lastGain[2] = { gainFromDb(gainDb[0]), gainFromDb(gainDb[1]) };

    for (int i = 0; i < numSamples; ++i)
    {
        if (s.testTone)
        {
            toneTimeMs += toneStepMs;
            // Time within the period wraps by subtraction. The first half of each period plays at
            // testHighDb and the second half at testLowDb.
            if (toneTimeMs >= period)
                toneTimeMs -= period;
            const float level = toneTimeMs >= 0.5 * period ? lowGain : highGain;
            tonePhase += toneStepMs; // 1 kHz: one cycle per millisecond
            tonePhase -= std::floor(tonePhase);
            const float v = (float) std::sin(twoPi * tonePhase) * level;
            for (int ch = 0; ch < nc; ++ch)
                data[ch][i] = v;
        }

        float detector[2] = { 0.0f, 0.0f };
        for (int ch = 0; ch < nc; ++ch)
        {
            // The guarded value replaces the input sample, so the delay line stores it rather than
            // the raw value.
            const float x = guardSample(data[ch][i]);
            data[ch][i] = x;
            // Feedback mode detects from the previous sample's gain-applied output, taken before
            // makeup and mix.
            float source = s.feedback ? feedbackSample[ch]
                                      : (fromSidechain ? guardSample(sidechain[std::min(ch, scLast)][i]) : x);
            if (highPassOn)
            {
                auto& z = scHighPassState[ch];
                const double in = source;
                // Transposed direct-form-II biquad in double precision with two state values per
                // channel.
                const double out = hp.b0 * in + z[0];
                z[0] = hp.b1 * in - hp.a1 * out + z[1];
                z[1] = hp.b2 * in - hp.a2 * out;
                source = (float) out;
            }
            const float level = std::abs(source);
            // Peak hold: a new peak is taken at once and held for holdSamples. After that the
            // envelope decays by releaseCoeff per sample, but never below the current level.
            if (level >= envelope[ch])
            {
                envelope[ch] = level;
                holdCount[ch] = holdSamples;
            }
            else if (holdCount[ch] > 0)
            {
                --holdCount[ch];
            }
            else
            {
                envelope[ch] = std::max(envelope[ch] * releaseCoeff, level);
            }
            detector[ch] = envelope[ch];
        }

        if (nc == 2)
        {
            // Link pulls each channel towards the louder one by s.link: 1 gives both the maximum,
            // 0 leaves them independent.
            const float m = std::max(detector[0], detector[1]);
            detector[0] += (m - detector[0]) * s.link;
            detector[1] += (m - detector[1]) * s.link;
        }

        // The read point is lookahead samples behind the write point. With lookahead 0 it equals
        // writePos, and because the line is written before it is read below, the signal passes
        // undelayed.
        const int readPos = (writePos - lookahead + lineSize) % lineSize;
        float inPeak = 0.0f, outPeak = 0.0f, lowestGain = 0.0f;

        for (int ch = 0; ch < nc; ++ch)
        {
            // The log and the curve rerun only when the detector value changes, which it does not
            // during a hold.
            if (detector[ch] != lastDetector[ch])
            {
                lastDetector[ch] = detector[ch];
                lastLevelDb[ch] = 20.0f * std::log10(std::max(1.0e-5f, detector[ch])) + s.driveDb;
                lastTarget[ch] = compressorGainDb(s, lastLevelDb[ch]);
            }
            const float levelDb = lastLevelDb[ch];
            const float target = lastTarget[ch];
            maxDetectorDb = std::max(maxDetectorDb, levelDb);

            float cur = gainDb[ch];
            const float diff = target - cur;
            // Within 0.0001 dB the gain snaps to its target.
            if (std::abs(diff) < 0.0001f)
            {
                cur = target;
            }
            else
            {
                // A rising gain (less reduction) uses the release time and shape; a falling gain
                // uses the attack.
                const bool rising = cur <= target;
                const float t = rising ? releaseT : attackT;
                const int shape = rising ? s.releaseShape : s.attackShape;
                const float dist = std::abs(diff);
                float& segment = segmentDb[ch];
                // segment is the span of the current move. It restarts from the present distance
                // when the direction flips or the target moves further away, so progress runs from
                // 0 at its start to 1 at the target.
                if (diff * segment <= 0.0f || dist > std::abs(segment))
                    segment = diff;
                const float full = std::abs(segment);
                const float progress = 1.0f - dist / full;
                float step = 0.0f;
                switch (shape)
                {
                    // Smooth moves a fixed fraction of what remains (exponential). Linear covers
                    // the segment in t samples. Punchy grows from 0.1 to 1.9 times the linear
                    // rate, and SCurve runs at 0.1 times it at both ends and 1.45 times at
                    // mid-span.
                    case (int) CompShape::Smooth: step = dist * (rising ? releaseSmooth : attackSmooth); break;
                    case (int) CompShape::Linear: step = full / t; break;
                    case (int) CompShape::Punchy: step = full / t * (0.1f + 1.8f * progress); break;
                    case (int) CompShape::SCurve: step = full / t * (0.1f + 5.4f * progress * (1.0f - progress)); break;
                    default: break;
                }
                // The step never overshoots the target.
                step = std::min(step, dist);
                cur += rising ? step : -step;
                if (std::abs(target - cur) < 0.0001f)
                    segment = 0.0f;
            }
            gainDb[ch] = cur;

            auto& line = lines[ch];
            line[(size_t) writePos] = data[ch][i];
            const float delayed = line[(size_t) readPos];
            if (cur != lastGainDb[ch])
            {
                lastGainDb[ch] = cur;
                lastGain[ch] = gainFromDb(cur);
            }
            const float gain = lastGain[ch];
            const float wet = gain * delayed;
            feedbackSample[ch] = wet;
            // mix 1 gives gain·makeup·delayed and mix 0 the delayed dry signal, so dry and wet
            // stay time-aligned.
            const float out = delayed + (wet * makeup - delayed) * s.mix;
            data[ch][i] = out;

            inPeak = std::max(inPeak, std::abs(delayed));
            outPeak = std::max(outPeak, std::abs(out));
            lowestGain = std::min(lowestGain, cur);
        }

        writePos = writePos + 1 < lineSize ? writePos + 1 : 0;

        meters.historyPeakIn = std::max(meters.historyPeakIn, inPeak);
        meters.historyPeakOut = std::max(meters.historyPeakOut, outPeak);
        meters.historyMinGainReductionDb = std::min(meters.historyMinGainReductionDb, lowestGain);
        // Every 16 samples the peaks and the lowest gain are stored at historyWriteCount %
        // historySize. The count then advances and the running values restart from 0.
        if (++meters.historySamples >= CompressorMeters::samplesPerEntry)
        {
            const auto count = meters.historyWriteCount.load(std::memory_order_relaxed);
            const auto index = (size_t) (count % CompressorMeters::historySize);
            meters.historyInputDb[index].store(levelToDb(meters.historyPeakIn), std::memory_order_relaxed);
            meters.historyOutputDb[index].store(levelToDb(meters.historyPeakOut), std::memory_order_relaxed);
            meters.historyGainReductionDb[index].store(meters.historyMinGainReductionDb, std::memory_order_relaxed);
            meters.historyWriteCount.store(count + 1, std::memory_order_relaxed);
            meters.historyPeakIn = meters.historyPeakOut = meters.historyMinGainReductionDb = 0.0f;
            meters.historySamples = 0;
        }
    }

    meters.inputLevelDb.store(maxDetectorDb, std::memory_order_relaxed);
    // Reports the lower channel's gain; in mono it is capped at 0.
    meters.gainReductionDb.store(nc == 2 ? std::min(gainDb[0], gainDb[1]) : std::min(gainDb[0], 0.0f),
                                 std::memory_order_relaxed);
}
} // namespace rd
