#pragma once

#include <cmath>

namespace rd
{
// Largest magnitude a stage lets into its filters and lines (+80 dBFS). Far
// beyond any real signal, yet small enough that no product or square inside a
// stage overflows, so a burst of garbage can never leave a state at infinity.
constexpr float maxStageInput = 1.0e4f;

// NaN becomes silence and infinities or huge values are limited, so that one
// bad sample cannot poison a recursive state for good.
inline float guardSample(float x) noexcept
{
    if (std::isnan(x))
        return 0.0f;
    return x > maxStageInput ? maxStageInput : (x < -maxStageInput ? -maxStageInput : x);
}

// Decibels to a linear factor, silence at or below -100 dB.
inline float gainFromDb(float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::exp(db * 0.11512925f); // ln(10) / 20
}
} // namespace rd
