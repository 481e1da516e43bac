#pragma once

#include <array>

namespace rd
{
// The light fixed colouring after the equaliser: a blend of one waveshaper
// curve with the dry signal, followed by a 10 Hz DC blocker. The blocker's
// history is never cleared (not even by prepare), so switching between the
// characters resumes where the last active sub-block left off.
class CharacterStage
{
public:
    // characterIndex: 0 Clean (does nothing), 1 Subtle, anything else Warm.
    // Processes at most the first two channels in place.
    void process(float* const* channels, int numChannels, int numSamples, int characterIndex,
                 double sampleRate) noexcept;

    // DC blocker history per channel: previous input and previous output.
    std::array<float, 2> prevIn {};
    std::array<float, 2> prevOut {};
};
} // namespace rd
