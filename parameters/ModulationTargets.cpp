/*
 * Builds the table of parameters a modulation route can target, once, and hands out the same table
 * to every caller. Each entry holds a parameter ID, a display name and a group name. The table is
 * filled in a fixed order, and route target indices point into that order.
 */
#include "parameters/ModulationTargets.h"

#include "parameters/ParamIds.h"

namespace rd
{
namespace
{
// Pairs an ID suffix with the word used in the display name, so one list serves every band or
// slot.
struct Member
{
    const char* suffix;
    const char* word;
};

// The calls below add 72 + 36 + 5 + 2 + 75 + 1 + 3 + 3 + 3 = 200 entries. That total must equal
// numModTargets.
std::vector<ModTarget> buildTargets()
{
    std::vector<ModTarget> targets;
    targets.reserve(numModTargets);

    const auto add = [&targets](juce::String id, juce::String name, juce::String group)
    { targets.push_back({ std::move(id), std::move(name), std::move(group) }); };

    constexpr Member bandMembers[] = { { "freq", "Frequency" }, { "gain", "Gain" }, { "q", "Q" } };

    // Band 0's three entries come first, named "EQ 1 Frequency" and so on.
    for (int band = 0; band < 24; ++band)
        for (const auto& m : bandMembers)
            add(bandParamID(band, m.suffix),
                "EQ " + juce::String(band + 1) + " " + m.word,
                "EQ Band " + juce::String(band + 1));

    constexpr Member satMembers[] = { { "drive", "Drive" }, { "dyn", "Dynamics" }, { "tone", "Tone" },
                                      { "fb", "Feedback" }, { "mix", "Mix" },      { "level", "Level" } };

    for (int band = 0; band < 6; ++band)
        for (const auto& m : satMembers)
            add(satBandParamID(band, m.suffix),
                "Sat " + juce::String(band + 1) + " " + m.word,
                "Saturation Band " + juce::String(band + 1));

    for (int n = 1; n <= 5; ++n)
        add("sat_x" + juce::String(n), "Crossover " + juce::String(n), "Saturation");

    add("sat_mix", "Saturation Mix", "Saturation");
    add("output", "Output Gain", "Output");

    constexpr Member delayMembers[] = { { "time", "Time" }, { "fb", "Feedback" }, { "mix", "Echo Level" } };

    for (int slot = 0; slot <= 24; ++slot)
    {
        // Slot 0 is the full mix and slot k is EQ band k. Slot 3, for example, gives "Delay EQ 3
        // Time".
        const juce::String section = slot == 0 ? juce::String("Full Mix") : "EQ " + juce::String(slot);

        for (const auto& m : delayMembers)
            add(delaySlotParamID(slot, m.suffix), "Delay " + section + " " + m.word, "Delay " + section);
    }

    add("dly_mix", "Delay Master Level", "Delay");

    add("tape_drive", "Tape Drive", "Tape");
    add("tape_wow", "Tape Wow & Flutter", "Tape");
    add("tape_mix", "Tape Mix", "Tape");

    add("comp_thresh", "Comp Threshold", "Compressor");
    add("comp_drive", "Comp Drive", "Compressor");
    add("comp_mix", "Comp Mix", "Compressor");

    add("adt_delay", "ADT Delay", "Double Tracker");
    add("adt_depth", "ADT Depth", "Double Tracker");
    add("adt_level", "ADT Level", "Double Tracker");

    // jassert checks the count only in debug builds.
    jassert(static_cast<int>(targets.size()) == numModTargets);
    return targets;
}
} // namespace

const std::vector<ModTarget>& modulationTargets()
{
    // The function-local static is built on the first call. C++ initialises it exactly once, even
    // if the first calls run at the same time.
    static const std::vector<ModTarget> targets = buildTargets();
    return targets;
}
} // namespace rd
