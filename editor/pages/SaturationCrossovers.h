#pragma once

#include "dsp/SatSettings.h"

#include <array>

// Where the saturation page places its crossovers. The stored frequencies are
// neither sorted nor limited, so the page shows and drags them made rising:
// each at least 1.1 times the one below, none under 20 Hz or above 0.45 of
// the sample rate. The page never writes these values back.
struct SaturationCrossovers
{
    static constexpr int maxCount = 5;
    static constexpr double lowestHz = 20.0;
    static constexpr double highestHz = 20000.0;
    static constexpr double minimumRatio = 1.1;

    int count = 0;                  // crossovers in use: the band count minus one
    std::array<float, maxCount> hz {};

    // From plain settings; count is clamped to 0..5. A sample rate that is not
    // positive and finite counts as 48 kHz.
    static SaturationCrossovers fromSettings(const rd::SatSettings& settings, double sampleRate);

    // Where a drag of crossover index may put it, for a pointer at
    // frequency: between its neighbours (1.1 times apart) or 20 Hz and 20 kHz
    // at the ends. When the two limits cross, the lower one wins.
    double dragTarget(int index, double frequency) const;
};
