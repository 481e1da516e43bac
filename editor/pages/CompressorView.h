#pragma once

#include "dsp/Compressor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// What the compressor page's two displays compute before they draw: the
// transfer curve's square and handles, the scope's window, ticks and trigger
// measurement, the shape icons' envelopes and the page's texts. Nothing here
// touches a component, so each piece can be checked on its own.
namespace compview
{
// A time in ms as the page shows it: "4.7 ms" below 10 ms, "150 ms" up to a
// second, "1.25 s" from there.
juce::String formatMs(double ms);

//==============================================================================
// Transfer curve

enum class Handle : int
{
    none = 0,
    threshold,
    knee,
    curve,
    ratio,
    expander
};

// The curve's square: -60 dB at its bottom-left corner, +6 dB at its top-right.
struct CurvePlot
{
    float x = 0.0f, y = 0.0f, side = 0.0f;

    float right() const noexcept { return x + side; }
    float bottom() const noexcept { return y + side; }
    float toX(float dB) const noexcept { return x + (dB + 60.0f) / 66.0f * side; }
    float toY(float dB) const noexcept { return bottom() - (juce::jlimit(-80.0f, 26.0f, dB) + 60.0f) / 66.0f * side; }
};

// The square inside the curve area: 14 px margins, room for the axis labels,
// the title and the meter, centred in what is left.
CurvePlot curvePlot(juce::Rectangle<int> area);

// Output level for an input level, both in dB, as the display draws it: the
// compressor's static gain at the driven level, plus the makeup.
float staticOutputDb(const rd::CompSettings& s, float inputDb);

// The input level a handle sits at. The handles right of the threshold keep
// their spacing but are pulled in so that none runs past +5.25 dB.
float handleInputDb(Handle handle, const rd::CompSettings& s);

// The label shown beside a highlighted handle.
juce::String handleLabel(Handle handle, const rd::CompSettings& s);

//==============================================================================
// Scope

constexpr int ringSize = rd::CompressorMeters::historySize;
constexpr double maxWindowEntries = 16320.0;

// Seconds shown by the scope length item (0.25 s to 4 s); out of range clamps.
double scopeSeconds(int lengthIndex);

// The entries the scope shows, from the history's write count.
struct ScopeView
{
    double entriesPerSecond = 3000.0;
    double window = 0.0;      // entries across the plot, fractional
    juce::int64 n = 0;        // window truncated
    juce::int64 writeCount = 0;
    juce::int64 oldest = 0;   // oldest entry still in the ring
    juce::int64 start = 0;    // entry at the left edge
    bool triggered = false;   // frozen on a captured hit

    double viewMs() const noexcept { return window / entriesPerSecond * 1000.0; }
};

ScopeView scopeView(juce::int64 writeCount, double sampleRate, int lengthIndex, bool triggerOn, juce::int64 triggerIndex);

// The time axis: ticks every 1, 2, 5 ... 500 ms or 1 s, at most nine across.
double tickStepMs(double viewMs);

struct Tick
{
    double ms;          // relative to the hit, or to now
    juce::String label; // "+20ms", "500ms", "1.00s"
    bool isHit;         // the tick at the captured hit
};

std::vector<Tick> timeTicks(double viewMs, bool triggered);

// The trigger's progress through the history: the hit shown (-1 for none),
// the next entry to examine and how many entries in a row were below the
// threshold.
struct TriggerState
{
    juce::int64 index = -1;
    juce::int64 scanPosition = 0;
    int belowCount = 0;
};

// Examines the entries written since the last scan. A hit is an entry whose
// input level plus drive reaches the threshold after at least three entries
// below it; a captured hit stays until a whole display length has passed.
void scanForHits(TriggerState& state, const rd::CompressorMeters& meters, double sampleRate, int lengthIndex,
                 float thresholdDb, float driveDb);

// The line under a triggered display: the peak reduction after the hit and,
// once they happened, the times to 90 % of it and back to 10 % after the hit
// ended.
juce::String measurementText(const rd::CompressorMeters& meters, const ScopeView& view, juce::int64 triggerIndex,
                             float thresholdDb, float driveDb);

// One pixel column of the scope: the loudest input and output and the
// deepest reduction over its entries.
struct ScopeColumn
{
    float inDb = -120.0f, outDb = -120.0f, reductionDb = 0.0f;
};

// The columns across the plot, up to the newest entry written (a triggered
// display ends there). Entries that have left the ring count as silence.
void scopeColumns(const rd::CompressorMeters& meters, const ScopeView& view, int count, std::vector<ScopeColumn>& out);

// The loudest input over the last half second, -120 when there is none.
float recentInputDb(const rd::CompressorMeters& meters, const ScopeView& view);

//==============================================================================
// Shape icons

constexpr int shapeSteps = 60;

// The reduction in dB after each of 60 steps from 0 towards -12 dB with the
// shape's step law; an unknown shape does not move.
std::array<float, shapeSteps> shapeEnvelope(int shape);
} // namespace compview
