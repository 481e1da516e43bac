/*
 * Implements the Make preset builder, the factory preset list and the applying of a preset. Make
 * methods append identifier and value pairs to preset.values in call order. eq and cut move
 * bandIndex to the next band, and dynamic and place write to that current band, so they must
 * follow an eq or cut. route stores the target's position in modulationTargets(). applyPreset
 * turns the pairs into a map, then sets each ranged parameter to its preset value or its default,
 * in two passes over the processor's parameters.
 */
#include "parameters/Presets.h"

#include "parameters/ModulationTargets.h"
#include "parameters/ParamIds.h"
#include "parameters/PresetBuilder.h"

#include <cmath>
#include <map>

namespace rd
{
Make::Make(const char* category, const char* name)
{
    preset.category = juce::String(category);
    preset.name = juce::String(name);
}

void Make::add(const juce::String& paramID, float value)
{
    preset.values.emplace_back(paramID, value);
}

Make& Make::eq(Shape shape, float frequencyHz, float gainDb, float q)
{
    // bandIndex starts at -1, so the first eq writes band 0 ("b1_..."). Calling dynamic or place
    // before any eq writes band -1 ("b0_..."), which names no parameter.
    ++bandIndex;
    // Enums are written as their integer values, which are the choice item indices.
    add(bandParamID(bandIndex, "shape"), (float) static_cast<int>(shape));
    add(bandParamID(bandIndex, "freq"), frequencyHz);
    add(bandParamID(bandIndex, "gain"), gainDb);
    add(bandParamID(bandIndex, "q"), q);
    add(bandParamID(bandIndex, "used"), 1.0f);
    return *this;
}

Make& Make::cut(Shape shape, float frequencyHz, int slopeDbPerOctave, float q)
{
    // A cut is an eq band with 0 dB gain plus a slope item, so it also advances bandIndex.
    eq(shape, frequencyHz, 0.0f, q);

    int slopeItem = -1;
    switch (slopeDbPerOctave)
    {
        // Slope items start at 1 for 12 dB per octave, so 24 gives item 3; item 0 is never written
        // here.
        case 12: slopeItem = 1; break;
        case 18: slopeItem = 2; break;
        case 24: slopeItem = 3; break;
        case 36: slopeItem = 4; break;
        case 48: slopeItem = 5; break;
        default: break; // other slopes leave the band at its default slope
    }

    if (slopeItem >= 0)
        add(bandParamID(bandIndex, "slope"), (float) slopeItem);
    return *this;
}

Make& Make::dynamic(float thresholdDb, float rangeDb, float ratio, float attackMs, float releaseMs, bool spectral)
{
    add(bandParamID(bandIndex, "dyn"), 1.0f);
    add(bandParamID(bandIndex, "thresh"), thresholdDb);
    add(bandParamID(bandIndex, "range"), rangeDb);
    add(bandParamID(bandIndex, "ratio"), ratio);
    add(bandParamID(bandIndex, "attack"), attackMs);
    add(bandParamID(bandIndex, "release"), releaseMs);
    add(bandParamID(bandIndex, "spec"), spectral ? 1.0f : 0.0f);
    return *this;
}

Make& Make::place(Placement placement)
{
    add(bandParamID(bandIndex, "place"), (float) static_cast<int>(placement));
    return *this;
}

Make& Make::comp(float thresholdDb, float ratio, float attackMs, float releaseMs, float makeupDb, float kneeDb,
                 float mixPercent)
{
    add("comp_on", 1.0f);
    add("comp_thresh", thresholdDb);
    add("comp_ratio", ratio);
    add("comp_attack", attackMs);
    add("comp_release", releaseMs);
    add("comp_makeup", makeupDb);
    add("comp_knee", kneeDb);
    add("comp_mix", mixPercent);
    return *this;
}

Make& Make::adt(float delayMs, float depthPercent, float rateHz, float spreadPercent, float levelDb,
                float tonePercent, float driftPercent, float feedbackPercent)
{
    add("adt_on", 1.0f);
    add("adt_delay", delayMs);
    add("adt_depth", depthPercent);
    add("adt_rate", rateHz);
    add("adt_spread", spreadPercent);
    add("adt_level", levelDb);
    add("adt_tone", tonePercent);
    add("adt_drift", driftPercent);
    add("adt_fb", feedbackPercent);
    return *this;
}

Make& Make::echo(int syncIndex, float timeMs, float feedbackPercent, float levelPercent, float tonePercent,
                 bool pingPong, float spreadPercent, float duckPercent)
{
    add(delaySlotParamID(0, "on"), 1.0f);
    add(delaySlotParamID(0, "sync"), (float) syncIndex);
    add(delaySlotParamID(0, "time"), timeMs);
    add(delaySlotParamID(0, "fb"), feedbackPercent);
    add(delaySlotParamID(0, "mix"), levelPercent);
    add(delaySlotParamID(0, "tone"), tonePercent);
    add(delaySlotParamID(0, "pp"), pingPong ? 1.0f : 0.0f);
    add(delaySlotParamID(0, "spread"), spreadPercent);
    add(delaySlotParamID(0, "duck"), duckPercent);
    return *this;
}

Make& Make::saturation(int numBands, std::initializer_list<float> crossoversHz, float mixPercent)
{
    add("sat_on", 1.0f);
    // sat_bands holds the band count minus one, so 3 bands are written as item 2.
    add("sat_bands", (float) (numBands - 1));
    add("sat_mix", mixPercent);

    // Crossovers are numbered from the lowest; there are five.
    int crossover = 1;
    // Crossovers beyond the fifth are dropped. With fewer than five, the rest stay unnamed, and
    // applyPreset resets them to their defaults.
    for (auto frequency : crossoversHz)
    {
        if (crossover > 5)
            break;
        add("sat_x" + juce::String(crossover++), frequency);
    }
    return *this;
}

Make& Make::satBand(int band, const char* style, float driveDb, float tonePercent, float mixPercent, float levelDb,
                    float dynamicsPercent, float feedbackPercent)
{
    // Exact, case-sensitive match; an unknown style writes -1, which the
    // parameter clamps to the first style.
    add(satBandParamID(band, "style"), (float) saturationStyles.indexOf(juce::String(style), false));
    add(satBandParamID(band, "drive"), driveDb);
    add(satBandParamID(band, "tone"), tonePercent);
    add(satBandParamID(band, "mix"), mixPercent);
    add(satBandParamID(band, "level"), levelDb);
    add(satBandParamID(band, "dyn"), dynamicsPercent);
    add(satBandParamID(band, "fb"), feedbackPercent);
    return *this;
}

Make& Make::tape(int speedIndex, float driveDb, float bumpPercent, float hfLossPercent, float wowPercent,
                 float hissPercent, float mixPercent)
{
    add("tape_on", 1.0f);
    add("tape_speed", (float) speedIndex);
    add("tape_drive", driveDb);
    add("tape_bump", bumpPercent);
    add("tape_hf", hfLossPercent);
    add("tape_wow", wowPercent);
    add("tape_hiss", hissPercent);
    add("tape_mix", mixPercent);
    return *this;
}

Make& Make::rotary(bool fast, float depthPercent, float drivePercent, float hornPercent, float distancePercent)
{
    // Rotary settings live under "adt_" identifiers, and both the adt_rot and adt_rotall switches
    // are turned on.
    add("adt_rot", 1.0f);
    add("adt_rotall", 1.0f);
    add("adt_rotfast", fast ? 1.0f : 0.0f);
    add("adt_rotdepth", depthPercent);
    add("adt_rotdrive", drivePercent);
    add("adt_rothorn", hornPercent);
    add("adt_rotdist", distancePercent);
    return *this;
}

Make& Make::source(int modulator, int typeIndex, int shapeIndex, float rateHz, int syncIndex)
{
    // modulator is 0-based, so source(0, ...) writes "m1_type" and the other "m1_" identifiers.
    add(modParamID(modulator, "type"), (float) typeIndex);
    add(modParamID(modulator, "shape"), (float) shapeIndex);
    add(modParamID(modulator, "rate"), rateHz);
    add(modParamID(modulator, "sync"), (float) syncIndex);
    return *this;
}

Make& Make::route(int sourceIndex, const char* targetParamID, float amountPercent)
{
    const juce::String target(targetParamID);
    const auto& targets = modulationTargets();

    // A linear search over the table. The stored "dst" value is the matched entry's index t, so
    // reordering the table changes what a saved route points to.
    for (size_t t = 0; t < targets.size(); ++t)
    {
        if (targets[t].paramID == target)
        {
            add(routeParamID(routeIndex, "src"), (float) sourceIndex);
            add(routeParamID(routeIndex, "dst"), (float) t);
            add(routeParamID(routeIndex, "amt"), amountPercent);
            ++routeIndex;
            break;
        }
    }
    return *this;
}

//==============================================================================
const std::vector<Preset>& factoryPresets()
{
    // A function-local static, so makePresets runs only on the first call, and its initialisation
    // is thread-safe under C++11 rules.
    static const std::vector<Preset> presets = makePresets();
    return presets;
}

bool isCurrentValue(const juce::RangedAudioParameter& parameter, float normalised)
{
    const float current = parameter.getValue();
    // The second test sends normalised through the parameter's plain range and back, the same trip
    // a stored value takes, and compares the result with the current value.
    return normalised == current || parameter.convertTo0to1(parameter.convertFrom0to1(normalised)) == current;
}

namespace
{
    void moveTo(juce::RangedAudioParameter& parameter, float target)
    {
        // Skipping unchanged parameters means hosts get no gestures or notifications when nothing
        // changes.
        if (isCurrentValue(parameter, target))
            return;

        // The gesture brackets the single set, so hosts treat it as one edit.
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost(target);
        parameter.endChangeGesture();
    }
} // namespace

void applyPreset(juce::AudioProcessorValueTreeState& state, const Preset& preset)
{
    // First pair wins: emplace never replaces an existing key.
    std::map<juce::String, float> values;
    for (const auto& [paramID, value] : preset.values)
        values.emplace(paramID, value);

    auto apply = [&values](juce::RangedAudioParameter& parameter)
    {
        // Lookup is by exact parameter identifier, so pairs whose identifier matches no parameter
        // are never read.
        const auto found = values.find(parameter.paramID);
        // A non-finite value cannot be placed in any range; treat it as unset.
        const bool named = found != values.end() && std::isfinite(found->second);
        // Preset values are in plain units, so they are converted to 0..1 first; getDefaultValue
        // is already normalised.
        moveTo(parameter, named ? parameter.convertTo0to1(found->second) : parameter.getDefaultValue());
    };

    const auto& parameters = state.processor.getParameters();

    // Parameters that are not RangedAudioParameter have no paramID to look up and are skipped in
    // both passes.
    for (auto* p : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            if (ranged->paramID != "analyzer" && ! ranged->paramID.endsWith("_used"))
                apply(*ranged);

    // A band the preset does not name gets its "_used" switch set to the default here, like any
    // other unnamed parameter.
    for (auto* p : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            if (ranged->paramID.endsWith("_used"))
                apply(*ranged);
}
} // namespace rd
