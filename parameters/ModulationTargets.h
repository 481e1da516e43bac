#pragma once

#include <vector>

#include <juce_core/juce_core.h>

namespace rd
{
// One parameter the modulation routes can move. A target's number is its index
// in modulationTargets(); routes store that number, so the table's order and
// names are part of saved state.
struct ModTarget
{
    juce::String paramID; // identifier of the modulated parameter
    juce::String name;    // display name, unique in the table
    juce::String group;   // section name, shared by consecutive targets
};

inline constexpr int numModTargets = 200;

// Numbers of the target families.
inline constexpr int firstBandTarget = 0;        // band i, member p (freq, gain, q): 3 * i + p
inline constexpr int firstSatBandTarget = 72;    // sat band i, member q (drive..level): 72 + 6 * i + q
inline constexpr int firstCrossoverTarget = 108; // crossovers 1..5
inline constexpr int satMixTarget = 113;
inline constexpr int outputTarget = 114;
inline constexpr int firstDelayTarget = 115;     // echo slot k, member j (time, fb, mix): 115 + 3 * k + j
inline constexpr int delayMasterTarget = 190;
inline constexpr int firstTapeTarget = 191;      // drive, wow, mix
inline constexpr int firstCompTarget = 194;      // threshold, drive, mix
inline constexpr int firstAdtTarget = 197;       // delay, depth, level

// The fixed table of numModTargets entries, built on first use (thread-safe) and
// kept until the plug-in is unloaded.
const std::vector<ModTarget>& modulationTargets();
} // namespace rd
