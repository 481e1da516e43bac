#include "parameters/ParamIds.h"

namespace rd
{
namespace
{
    juce::String indexed(const char* prefix, int number, const char* suffix)
    {
        return juce::String(prefix) + juce::String(number) + "_" + suffix;
    }
} // namespace

juce::String bandParamID(int index, const char* suffix) { return indexed("b", index + 1, suffix); }
juce::String satBandParamID(int index, const char* suffix) { return indexed("s", index + 1, suffix); }
juce::String modParamID(int index, const char* suffix) { return indexed("m", index + 1, suffix); }
juce::String routeParamID(int index, const char* suffix) { return indexed("r", index + 1, suffix); }

juce::String delaySlotParamID(int slot, const char* suffix)
{
    if (slot == 0)
        return juce::String("dlf_") + suffix;
    return "b" + juce::String(slot) + "_dl" + suffix;
}
} // namespace rd
