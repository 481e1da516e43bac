#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace rd
{
// One modulation destination: the parameter it moves and how menus name it.
struct ModTarget
{
    juce::String paramID;
    juce::String name;
    juce::String group;
};

// The fixed table of modulation targets; a target's number is its index.
const std::vector<ModTarget>& modulationTargets();
} // namespace rd
