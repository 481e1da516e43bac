#pragma once

#include <juce_core/juce_core.h>

namespace rd
{
// Slow random wander in -1..1 for the tape's and the double tracker's pitch
// drift: a new random target every period, approached by a one-pole glide.
struct RandomDrift
{
    float value = 0.0f;
    float target = 0.0f;
    int countdown = 0;

    float next(juce::Random& random, int period, float glide) noexcept
    {
        if (countdown < 2)
        {
            target = 2.0f * random.nextFloat() - 1.0f;
            countdown = period;
        }
        else
        {
            --countdown;
        }
        value += (target - value) * glide;
        return value;
    }

    // Back to the centre; the countdown carries on.
    void centre() noexcept { value = target = 0.0f; }
};
} // namespace rd
