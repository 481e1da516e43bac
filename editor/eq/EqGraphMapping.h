#pragma once

#include <cmath>

// Where frequencies and levels sit on the EQ graph. The frequency axis is
// logarithmic from 10 Hz at the left edge to 30 kHz at the right edge; the
// response scale puts plus and minus the display range 14 px inside the top
// and bottom edges; the analyzer has its own fixed scale (+6 dB at the top,
// -96 dB at the bottom) so spectra do not jump when the range changes.
struct EqGraphMapping
{
    static constexpr double lowestHz = 10.0;
    static constexpr double axisRatio = 3000.0; // 30 kHz / 10 Hz
    static constexpr float edgeInsetPx = 14.0f;

    // The four ranges the range box offers. Anything else (a hand-edited state,
    // zero, a negative or non-finite number) would leave the graph without a
    // usable scale, so it is shown as the default 12 dB.
    static bool isDisplayRange(float dB) noexcept { return dB == 3.0f || dB == 6.0f || dB == 12.0f || dB == 30.0f; }
    static float usableRange(float dB) noexcept { return isDisplayRange(dB) ? dB : 12.0f; }

    EqGraphMapping(float widthPx, float heightPx, float displayRangeDb) noexcept
        : width(widthPx), height(heightPx), rangeDb(usableRange(displayRangeDb))
    {
    }

    float xForFrequency(double hz) const noexcept
    {
        return (float) ((double) width * std::log(hz / lowestHz) / std::log(axisRatio));
    }

    // A zero-width graph has no axis; it answers the lowest frequency rather than NaN.
    double frequencyForX(float x) const noexcept
    {
        return width > 0.0f ? lowestHz * std::pow(axisRatio, (double) x / (double) width) : lowestHz;
    }

    float pixelsPerDb() const noexcept { return (height * 0.5f - edgeInsetPx) / rangeDb; }

    float yForGain(double dB) const noexcept { return height * 0.5f - (float) dB * pixelsPerDb(); }

    // A graph too short to have a scale (28 px or less) maps every point to 0 dB.
    double gainForY(float y) const noexcept
    {
        const float k = pixelsPerDb();
        return k > 0.0f ? (double) ((height * 0.5f - y) / k) : 0.0;
    }

    float yForAnalyzerDb(double dB) const noexcept { return (float) ((double) height * (6.0 - dB) / 102.0); }

    float width;
    float height;
    float rangeDb;
};

// Level grid of a display range: major lines every stepDb from -count to
// +count steps, each step split into `subdivisions` by minor lines.
struct EqGridScale
{
    float stepDb;
    int count;
    int subdivisions;

    static EqGridScale forRange(float rangeDb) noexcept
    {
        const float step = rangeDb <= 3.0f ? 1.0f : rangeDb <= 6.0f ? 2.0f : rangeDb <= 12.0f ? 3.0f : 6.0f;
        const int n = (int) std::lround(rangeDb / step);
        return { step, n, (step == 3.0f || step == 6.0f) ? 3 : 4 };
    }
};
