/*
 * Turns stored crossover frequencies into a rising, bounded set, and limits where a dragged
 * crossover may go between its neighbours.
 */
#include "editor/pages/SaturationCrossovers.h"

#include "editor/pages/FrequencyAxis.h"

#include <algorithm>

SaturationCrossovers SaturationCrossovers::fromSettings(const rd::SatSettings& settings, double sampleRate)
{
    SaturationCrossovers c;
    c.count = std::clamp(settings.bands - 1, 0, maxCount);

    const float limit = 0.45f * (float) pages::usableSampleRate(sampleRate);
    float previous = 0.0f;
    for (int i = 0; i < c.count; ++i)
    {
        // Each value is pushed up to at least 1.1 times the one placed before it. At 48 kHz, {100,
        // 90} become 100 and 110, under a ceiling of 21.6 kHz.
        const float v = std::max(settings.crossover[(size_t) i], previous * (float) minimumRatio);
        // Written so that a value that is not a number lands on the floor too.
        const float placed = v >= (float) lowestHz ? std::min(v, limit) : (float) lowestHz;
        c.hz[(size_t) i] = placed;
        previous = placed;
    }
    return c;
}

double SaturationCrossovers::dragTarget(int index, double frequency) const
{
    const double lower = index > 0 ? (double) hz[(size_t) (index - 1)] * minimumRatio : lowestHz;
    const double upper = index < count - 1 ? (double) hz[(size_t) (index + 1)] / minimumRatio : highestHz;
    return std::max(lower, std::min(frequency, upper));
}
