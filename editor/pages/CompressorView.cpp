/*
 * Computes, without any component, what both compressor displays draw: the transfer curve's square
 * plot, static output level, handle positions and labels, the scope's window over the meter rings,
 * its time ticks, trigger scan and attack/release measurement, and the envelopes of the shape
 * icons. Ring entries are addressed by an ever-growing write count masked into the ring, and each
 * ring reader here clamps its start to the oldest entry still held. scopeView builds the ScopeView
 * that scopeColumns, recentInputDb and measurementText then read.
 */
#include "editor/pages/CompressorView.h"

#include "parameters/ParameterText.h"

#include <algorithm>
#include <cmath>

namespace compview
{
namespace
{
// The mask gives an entry's slot; it equals the count modulo ringSize only while ringSize is a
// power of two.
constexpr juce::int64 ringMask = ringSize - 1;

float ringValue(const std::array<std::atomic<float>, ringSize>& ring, juce::int64 entry)
{
    return ring[(size_t) (entry & ringMask)].load(std::memory_order_relaxed);
}
} // namespace

juce::String formatMs(double ms)
{
    // 1500 gives "1.50 s", 2.5 gives "2.5 ms", 124.6 gives "125 ms"; a negative value falls into
    // the one-decimal branch.
    if (ms >= 1000.0)
        return juce::String(ms / 1000.0, 2) + " s";
    if (ms < 10.0)
        return juce::String(ms, 1) + " ms";
    return juce::String(juce::roundToInt(ms)) + " ms";
}

//==============================================================================
CurvePlot curvePlot(juce::Rectangle<int> area)
{
    // 14 px margins, then strips for axis labels, title and meter, each shrunk to fit a small
    // area; the plot is the largest square left, centred. E.g. a 300 by 200 area at the origin
    // gives side 134 at (85, 34).
    const float innerW = (float) juce::jmax(area.getWidth() - 28, 0);
    const float innerH = (float) juce::jmax(area.getHeight() - 28, 0);
    const float left = juce::jmin(innerW, 26.0f);   // axis labels
    const float top = juce::jmin(innerH, 20.0f);    // title
    const float right = juce::jmin(innerW - left, 22.0f); // meter
    const float bottom = juce::jmin(innerH - top, 18.0f); // axis labels
    const float pw = innerW - left - right;
    const float ph = innerH - top - bottom;

    CurvePlot plot;
    plot.side = juce::jmin(pw, ph);
    plot.x = (float) area.getX() + 14.0f + left + (pw - plot.side) / 2.0f;
    plot.y = (float) area.getY() + 14.0f + top + (ph - plot.side) / 2.0f;
    return plot;
}

float staticOutputDb(const rd::CompSettings& s, float inputDb)
{
    // Drive only feeds the gain computation; input, gain and makeup add up in the undriven input
    // scale.
    return inputDb + rd::compressorGainDb(s, inputDb + s.driveDb) + s.makeupDb;
}

float handleInputDb(Handle handle, const rd::CompSettings& s)
{
    // Handles sit in undriven input dB, so the threshold handle is at thresh minus drive.
    const float t = s.thresh - s.driveDb;
    // Knee sits at least 2.5 dB past the threshold, curve at least 5 past the knee and 12 past the
    // threshold, ratio at least 5 past the curve and 24 past the threshold.
    float kneeX = t + juce::jmax(s.knee / 2.0f, 2.5f);
    float curveX = juce::jmax(kneeX + 5.0f, t + 12.0f);
    float ratioX = juce::jmax(curveX + 5.0f, t + 24.0f);

    // If the ratio handle would pass 5.25 dB, all three are scaled toward the threshold. E.g.
    // threshold -10, drive 0, knee 6: knee -7, curve 2, ratio 14; pull 15.25/24 gives knee -8.09,
    // curve -2.38, ratio 5.25. At a threshold of 5.25 or above nothing is pulled.
    const float room = 5.25f - t;
    if (room > 0.0f && ratioX - t > room)
    {
        const float pull = room / (ratioX - t);
        kneeX = t + (kneeX - t) * pull;
        curveX = t + (curveX - t) * pull;
        ratioX = t + room;
    }

    switch (handle)
    {
        case Handle::knee: return kneeX;
        case Handle::curve: return curveX;
        case Handle::ratio: return ratioX;
        // Kept at -59 dB or above.
        case Handle::expander: return juce::jmax(s.expThresh - s.driveDb, -59.0f);
        case Handle::threshold:
        case Handle::none:
        default: return t;
    }
}

juce::String handleLabel(Handle handle, const rd::CompSettings& s)
{
    switch (handle)
    {
        case Handle::threshold: return "Threshold  " + rd::formatDecibels(s.thresh) + "  (drag left/right)";
        case Handle::knee: return "Knee  " + juce::String(s.knee, 1) + " dB  (drag left/right)";
        case Handle::curve: return "Curve  " + juce::String(juce::roundToInt(s.curve * 100.0f)) + "%  (drag up/down)";
        case Handle::ratio: return "Ratio  " + rd::formatRatio(s.ratio) + "  (drag up/down)";
        case Handle::expander:
        {
            // A ratio of 1.01 or below reads as off.
            const juce::String setting = s.expRatio > 1.01f
                                             ? rd::formatDecibels(s.expThresh) + ", " + rd::formatRatio(s.expRatio)
                                             : juce::String("off");
            return "Expander  " + setting + "  (drag: left/right = level, down = stronger)";
        }
        case Handle::none:
        default: return {};
    }
}

//==============================================================================
double scopeSeconds(int lengthIndex)
{
    static constexpr double seconds[] = { 0.25, 0.5, 1.0, 2.0, 4.0 };
    // An index out of range clamps to the shortest or longest length.
    return seconds[juce::jlimit(0, 4, lengthIndex)];
}

ScopeView scopeView(juce::int64 writeCount, double sampleRate, int lengthIndex, bool triggerOn, juce::int64 triggerIndex)
{
    ScopeView v;
    // Without a positive sample rate, 3000 entries per second are assumed.
    v.entriesPerSecond = sampleRate > 0.0 ? sampleRate / rd::CompressorMeters::samplesPerEntry : 3000.0;
    v.window = juce::jmin(scopeSeconds(lengthIndex) * v.entriesPerSecond, maxWindowEntries);
    v.n = (juce::int64) v.window;
    v.writeCount = writeCount;
    // The earliest entry still held, counting one slot less than the ring's size; readers start no
    // earlier.
    v.oldest = juce::jmax(writeCount - (ringSize - 1), (juce::int64) 0);
    v.triggered = triggerOn && triggerIndex >= 0;
    // A triggered display puts the hit a tenth of the way in from the left.
    v.start = v.triggered ? triggerIndex - (juce::int64) (0.1 * v.window) : writeCount - v.n;
    return v;
}

double tickStepMs(double viewMs)
{
    // The smallest step giving at most 9 intervals; e.g. for 500 ms, 50 ms gives 10 and 100 ms
    // gives 5, so 100. Views over 4500 ms use 1000.
    for (const double step : { 1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0 })
        if (viewMs / step <= 9.0)
            return step;
    return 1000.0;
}

std::vector<Tick> timeTicks(double viewMs, bool triggered)
{
    std::vector<Tick> ticks;
    // Zero, negative, NaN or infinite lengths give no ticks.
    if (!(viewMs > 0.0) || !std::isfinite(viewMs))
        return ticks;

    const double step = tickStepMs(viewMs);
    const double t0 = triggered ? -0.1 * viewMs : -viewMs;
    const double first = std::ceil(t0 / step) * step;
    // Counted rather than accumulated, so the ticks stay on whole steps.
    for (int k = 0;; ++k)
    {
        const double t = first + k * step;
        // The 0.001 ms slack keeps a tick on the right edge despite rounding. E.g. 500 ms
        // triggered: t0 -50, step 100, ticks 0, +100ms up to +400ms; 500 exceeds 450 and stops.
        if (t > t0 + viewMs + 0.001)
            break;
        const bool after = triggered && t > 0.0;
        ticks.push_back({ t, (after ? "+" : "") + formatMs(std::abs(t)).removeCharacters(" "),
                          triggered && std::abs(t) < 0.001 });
    }
    return ticks;
}

void scanForHits(TriggerState& state, const rd::CompressorMeters& meters, double sampleRate, int lengthIndex,
                 float thresholdDb, float driveDb)
{
    const juce::int64 writeCount = meters.historyWriteCount.load(std::memory_order_relaxed);
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // hold is rate times window seconds times 0.0625; a later hit moves the trigger only when it
    // lies at least hold entries past the current one.
    const auto hold = (juce::int64) (rate * scopeSeconds(lengthIndex) * 0.0625);

    // Resumes where the last call stopped, but never before the oldest held entry or zero.
    state.scanPosition = std::max({ state.scanPosition, writeCount - (ringSize - 1), (juce::int64) 0 });
    for (juce::int64 i = state.scanPosition; i < writeCount; ++i)
    {
        const bool hit = ringValue(meters.historyInputDb, i) + driveDb >= thresholdDb;
        if (hit)
        {
            // A hit re-arms only after at least three quiet entries in a row, so a sustained level
            // does not keep moving the trigger.
            if (state.belowCount >= 3 && (state.index < 0 || i >= state.index + hold))
                state.index = i;
            state.belowCount = 0;
        }
        else
        {
            ++state.belowCount;
        }
        state.scanPosition = i + 1;
    }
}

juce::String measurementText(const rd::CompressorMeters& meters, const ScopeView& view, juce::int64 triggerIndex,
                             float thresholdDb, float driveDb)
{
    // Only entries inside the view, written and still held, from the hit onward.
    const juce::int64 end = juce::jmin(view.start + view.n, view.writeCount);
    const juce::int64 from = juce::jmax(triggerIndex, view.oldest);

    float peak = 0.0f;
    // Reduction is negative, so peak is the deepest value; less than 0.5 dB counts as no hit yet.
    for (juce::int64 i = from; i < end; ++i)
        peak = juce::jmin(peak, ringValue(meters.historyGainReductionDb, i));
    if (peak >= -0.5f)
        return "Waiting for a hit over the threshold...";

    juce::int64 attack = -1, releaseStart = -1, releaseEnd = -1;
    for (juce::int64 i = from; i < end; ++i)
    {
        const float reduction = ringValue(meters.historyGainReductionDb, i);
        // With peak -10: attack is the first entry at -9 or deeper; release starts where the
        // driven input first drops below the threshold after that, and ends at the first entry
        // back at -1 or shallower. Attack is timed from the trigger entry.
        if (attack < 0 && reduction <= 0.9f * peak)
            attack = i;
        if (attack >= 0 && releaseStart < 0 && ringValue(meters.historyInputDb, i) + driveDb < thresholdDb)
            releaseStart = i;
        if (releaseStart >= 0 && reduction >= 0.1f * peak)
        {
            releaseEnd = i;
            break;
        }
    }

    const double msPerEntry = 1000.0 / view.entriesPerSecond;
    juce::String text = "Peak reduction " + juce::String(peak, 1) + " dB";
    if (attack >= 0)
        text << "     Attack (to 90%) " << formatMs((double) (attack - triggerIndex) * msPerEntry);
    if (releaseEnd >= 0)
        text << "     Release (to 10%) " << formatMs((double) (releaseEnd - releaseStart) * msPerEntry);
    return text;
}

void scopeColumns(const rd::CompressorMeters& meters, const ScopeView& view, int count, std::vector<ScopeColumn>& out)
{
    out.clear();
    for (int j = 0; j < count; ++j)
    {
        // Column j covers from floor(j·window/count) to floor((j+1)·window/count) past start, at
        // least one entry; e.g. 750 entries over 300 columns alternate 2 and 3. lo skips
        // overwritten entries.
        const auto first = view.start + (juce::int64) std::floor(j * view.window / count);
        const auto next = view.start + (juce::int64) std::floor((j + 1) * view.window / count);
        const auto lo = juce::jmax(first, view.oldest);
        const auto hi = juce::jmax(first + 1, next); // every column covers an entry
        // Stops at the first column not fully written, so a triggered trace ends where the data
        // does and grows rightward.
        if (hi > view.writeCount)
            break; // not written yet

        ScopeColumn column;
        for (juce::int64 i = lo; i < hi; ++i)
        {
            // Each column keeps the loudest input and output and the deepest reduction, so short
            // peaks survive when many entries share a pixel.
            column.inDb = juce::jmax(column.inDb, ringValue(meters.historyInputDb, i));
            column.outDb = juce::jmax(column.outDb, ringValue(meters.historyOutputDb, i));
            column.reductionDb = juce::jmin(column.reductionDb, ringValue(meters.historyGainReductionDb, i));
        }
        out.push_back(column);
    }
}

float recentInputDb(const rd::CompressorMeters& meters, const ScopeView& view)
{
    float loudest = -120.0f;
    // The last half second, clamped to the oldest held entry; -120 dB when nothing is read.
    const auto from = juce::jmax(view.writeCount - (juce::int64) (0.5 * view.entriesPerSecond), view.oldest);
    for (juce::int64 i = from; i < view.writeCount; ++i)
        loudest = juce::jmax(loudest, ringValue(meters.historyInputDb, i));
    return loudest;
}

//==============================================================================
std::array<float, shapeSteps> shapeEnvelope(int shape)
{
    // Steps an envelope from 0 toward -12 dB, one value per step, under each shape's rule.
    constexpr float target = -12.0f;
    std::array<float, shapeSteps> envelope {};
    float env = 0.0f;
    float segment = target; // the distance of the current segment

    for (auto& value : envelope)
    {
        const float d = target - env;
        if (std::abs(d) < 0.0001f)
        {
            env = target;
        }
        else
        {
            // segment is reset to the remaining distance when the direction flips or the distance
            // grows, so p runs from 0 at a segment's start to 1 at its end.
            if (d * segment <= 0.0f || std::abs(segment) < std::abs(d))
                segment = d;
            // Linear covers the segment in 28 steps; Smooth takes about 3.5% of what is left;
            // Punchy speeds up from 0.1 to 1.9 times linear; SCurve is slow at both ends and 1.45
            // times linear mid-way; any other shape never moves.
            const float linearStep = std::abs(segment) / 28.0f;
            const float p = 1.0f - std::abs(d) / std::abs(segment);
            float step = 0.0f;
            switch (shape)
            {
                case (int) rd::CompShape::Smooth: step = 0.03508407f * std::abs(d); break;
                case (int) rd::CompShape::Linear: step = linearStep; break;
                case (int) rd::CompShape::Punchy: step = linearStep * (0.1f + 1.8f * p); break;
                case (int) rd::CompShape::SCurve: step = linearStep * (0.1f + 5.4f * p * (1.0f - p)); break;
                default: break;
            }
            // Clamping to the remaining distance stops overshoot; once within 0.0001 of the
            // target, later steps hold the envelope there.
            step = juce::jmin(step, std::abs(d));
            env += d < 0.0f ? -step : step;
            if (std::abs(target - env) < 0.0001f)
                segment = 0.0f;
        }
        value = env;
    }
    return envelope;
}
} // namespace compview
