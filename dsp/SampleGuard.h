#pragma once

#include <cmath>

namespace rd
{
// Far above any level a mix carries (+100 dBFS), yet small enough that no
// gain or feedback inside the colour stages can overflow a float from it.
constexpr float maxSampleMagnitude = 1.0e5f;

// Keeps a non-finite or absurd sample out of a stage's filters and delay
// lines: NaN becomes 0 and anything beyond the limit is held at the limit, so
// a stage recovers on the next clean sample instead of sticking.
inline float guardSample(float x) noexcept
{
    if (std::abs(x) <= maxSampleMagnitude)
        return x;
    return x > 0.0f ? maxSampleMagnitude : (x < 0.0f ? -maxSampleMagnitude : 0.0f);
}

inline void guardSamples(float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        data[i] = guardSample(data[i]);
}
} // namespace rd
