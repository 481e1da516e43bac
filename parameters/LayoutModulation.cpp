/*
 * Appends four modulator groups and eight route groups. The route choices are built from lists
 * made at run time. Sources are "Off" plus one item per modulator. Targets are the names from
 * modulationTargets in its order, so a stored target index keeps its meaning only while that order
 * is kept.
 */
#include "parameters/ChoiceLists.h"
#include "parameters/LayoutSections.h"
#include "parameters/ModulationTargets.h"
#include "parameters/ParamIds.h"
#include "parameters/ParameterAttributes.h"

namespace rd::layout
{
void addModulation(Layout& layout)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto number = juce::String(i + 1);
        const auto prefix = "Mod " + number + " ";
        // Modulator IDs come from modParamID with the zero-based index, while names use the index
        // plus one.
        const auto id = [i](const char* suffix) { return modParamID(i, suffix); };

        auto group = makeGroup("mod" + number, "Mod " + number);
        group->addChild(makeChoice(id("type"), prefix + "Type", modTypeNames, 0));
        group->addChild(makeChoice(id("shape"), prefix + "Shape", lfoShapeNames, 0));
        group->addChild(makeFloat(id("rate"), prefix + "Rate", logRange(0.01f, 40.0f), 1.0f, rateAttributes()));
        group->addChild(makeChoice(id("sync"), prefix + "Sync", syncNames, 0));
        group->addChild(makeFloat(id("phase"), prefix + "Phase", steppedRange(0.0f, 360.0f, 1.0f), 0.0f,
                                  phaseAttributes()));
        group->addChild(makeFloat(id("attack"), prefix + "Attack", logRange(0.1f, 500.0f), 10.0f,
                                  millisecondAttributes()));
        group->addChild(makeFloat(id("release"), prefix + "Release", logRange(5.0f, 5000.0f), 150.0f,
                                  millisecondAttributes()));
        group->addChild(makeFloat(id("sens"), prefix + "Sensitivity", steppedRange(-24.0f, 24.0f, 0.1f), 0.0f,
                                  decibelAttributes()));
        group->addChild(makeChoice(id("input"), prefix + "Follower Input", followerInputNames, 0));
        group->addChild(makeFloat(id("smooth"), prefix + "Smooth", percentRange(0.0f), 0.0f, percentAttributes()));
        layout.add(std::move(group));
    }

    // Item 0 is "no source"; item n is modulator n.
    juce::StringArray sources { "Off" };

    // This gives five source items in all: "Off", then "Mod 1" to "Mod 4".
    for (int n = 1; n <= 4; ++n)
        sources.add("Mod " + juce::String(n));

    // Item t is target number t; a route always has a target.
    juce::StringArray targets;

    // Item t here is entry t of the table, so the choice list and the table always agree in order.
    for (const auto& target : modulationTargets())
        targets.add(target.name);

    for (int i = 0; i < 8; ++i)
    {
        const auto number = juce::String(i + 1);
        const auto prefix = "Route " + number + " ";

        auto group = makeGroup("route" + number, "Route " + number);
        group->addChild(makeChoice(routeParamID(i, "src"), prefix + "Source", sources, 0));
        // The default target, item 0, is the first table entry, "EQ 1 Frequency". The default
        // source is item 0, "Off".
        group->addChild(makeChoice(routeParamID(i, "dst"), prefix + "Target", targets, 0));
        // The amount is bipolar, from -100 to 100 percent, and defaults to 25.
        group->addChild(makeFloat(routeParamID(i, "amt"), prefix + "Amount", percentRange(-100.0f), 25.0f,
                                  percentAttributes()));
        layout.add(std::move(group));
    }
}
} // namespace rd::layout
