#pragma once

#include <cmath>

namespace rd
{
// Decibels to a linear factor, silence at or below -100 dB.
inline float gainFromDb(float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::exp(db * 0.11512925f); // ln(10) / 20
}
} // namespace rd
