/*
 * Builds parameter identifiers by joining a letter prefix, a 1-based number and a suffix, so
 * bandParamID(0, "freq") gives "b1_freq".
 */
#include "parameters/ParamIds.h"

namespace rd
{
namespace
{
juce::String indexedID(const char* prefix, int number, const char* suffix)
{
    return juce::String(prefix) + juce::String(number) + "_" + juce::String(suffix);
}
} // namespace

juce::String bandParamID(int index, const char* suffix)
{
    return indexedID("b", index + 1, suffix);
}

juce::String satBandParamID(int index, const char* suffix)
{
    return indexedID("s", index + 1, suffix);
}

juce::String modParamID(int index, const char* suffix)
{
    return indexedID("m", index + 1, suffix);
}

juce::String routeParamID(int index, const char* suffix)
{
    return indexedID("r", index + 1, suffix);
}

juce::String delaySlotParamID(int slot, const char* suffix)
{
    // Slot 0 belongs to no band; slot 3 with suffix "time" gives "b3_dltime", under the same "b3"
    // prefix that bandParamID(2, ...) writes.
    if (slot == 0)
        return "dlf_" + juce::String(suffix);

    return "b" + juce::String(slot) + "_dl" + juce::String(suffix);
}
} // namespace rd
