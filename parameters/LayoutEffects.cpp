/*
 * Appends the parameters for the echo slots, tape, double tracker and compressor to the parameter
 * layout. Each function creates a group with makeGroup and fills it through makeFloat, makeSwitch
 * and makeChoice, giving each an ID, a display name, a range, a default and display attributes.
 * The finished group is then moved into the layout, and addEchoes also adds two ungrouped
 * parameters ahead of its groups. The order of the addChild calls fixes the order of the
 * parameters inside each group. Slot IDs come from delaySlotParamID, while the other IDs are
 * literal strings that preset and modulation target code refer to by the same text.
 */
#include "parameters/ChoiceLists.h"
#include "parameters/LayoutSections.h"
#include "parameters/ParamIds.h"
#include "parameters/ParameterAttributes.h"

namespace rd::layout
{
namespace
{
// Percentages of the tape and double tracker: minimum to 100 in steps of 0.1.
std::unique_ptr<juce::AudioParameterFloat> makePercentParameter(const char* id,
                                                                const char* name,
                                                                float minimum,
                                                                float defaultValue)
{
    // Every parameter made here uses percent attributes, so only the lower bound and the default
    // vary between callers; bipolar controls pass -100.
    return makeFloat(id, name, percentRange(minimum), defaultValue, percentAttributes());
}
} // namespace

void addEchoes(Layout& layout)
{
    // dly_on and dly_mix are added straight to the layout before the slot groups, so they sit
    // ungrouped at the top level.
    layout.add(makeSwitch("dly_on", "Delay On", true));
    layout.add(makeFloat("dly_mix", "Delay Master Level", percentRange(0.0f), 100.0f, percentAttributes()));

    // Slot 0 echoes the full mix; slot k the output of equaliser band k.
    for (int slot = 0; slot <= 24; ++slot)
    {
        // Slot numbers follow the one-based EQ group numbering. Slot 3 gives the group "delay3"
        // named "Band 3 Delay", which pairs with the EQ group "band3".
        const juce::String groupName = slot == 0 ? juce::String("Delay Full Mix")
                                                 : "Band " + juce::String(slot) + " Delay";
        // The trailing space makes each name read as, for example, "Band 3 Delay Feedback".
        const auto prefix = groupName + " ";
        // IDs depend only on the slot number and the suffix, so renaming a group leaves the stored
        // IDs unchanged.
        const auto id = [slot](const char* suffix) { return delaySlotParamID(slot, suffix); };

        auto group = makeGroup("delay" + juce::String(slot), groupName);
        group->addChild(makeSwitch(id("on"), prefix + "On", false));
        // The default sync is item 9 of delaySyncNames.
        group->addChild(makeChoice(id("sync"), prefix + "Sync", delaySyncNames, 9));
        group->addChild(makeFloat(id("time"), prefix + "Time", logRange(1.0f, 2500.0f), 250.0f,
                                  millisecondAttributes()));
        // Feedback stops at 95 percent, unlike the other slot percentages, which reach 100.
        group->addChild(makeFloat(id("fb"), prefix + "Feedback", steppedRange(0.0f, 95.0f, 0.1f), 35.0f,
                                  percentAttributes()));
        group->addChild(makeFloat(id("tone"), prefix + "Tone", percentRange(-100.0f), -20.0f, percentAttributes()));
        group->addChild(makeSwitch(id("pp"), prefix + "Ping-Pong", false));
        group->addChild(makeFloat(id("spread"), prefix + "Spread", percentRange(0.0f), 0.0f, percentAttributes()));
        group->addChild(makeFloat(id("duck"), prefix + "Duck", percentRange(0.0f), 0.0f, percentAttributes()));
        group->addChild(makeFloat(id("mix"), prefix + "Echo Level", percentRange(0.0f), 50.0f, percentAttributes()));
        // The group is moved into the layout, so it must not be touched after this line.
        layout.add(std::move(group));
    }
}

// Adds the single "tape" group. tape_speed defaults to item 1 of tapeSpeedNames.
void addTape(Layout& layout)
{
    auto group = makeGroup("tape", "Tape");
    group->addChild(makeSwitch("tape_on", "Tape On", false));
    group->addChild(makeChoice("tape_speed", "Tape Speed", tapeSpeedNames, 1));
    group->addChild(makeFloat("tape_drive", "Tape Drive", steppedRange(-12.0f, 24.0f, 0.01f), 0.0f,
                              decibelAttributes()));
    // Bias is the only bipolar tape percentage, spanning -100 to 100; the rest of the tape
    // percentages span 0 to 100.
    group->addChild(makePercentParameter("tape_bias", "Tape Bias", -100.0f, 0.0f));
    group->addChild(makePercentParameter("tape_bump", "Tape Head Bump", 0.0f, 50.0f));
    group->addChild(makePercentParameter("tape_hf", "Tape HF Loss", 0.0f, 40.0f));
    group->addChild(makePercentParameter("tape_wow", "Tape Wow & Flutter", 0.0f, 15.0f));
    group->addChild(makePercentParameter("tape_hiss", "Tape Hiss", 0.0f, 0.0f));
    group->addChild(makePercentParameter("tape_mix", "Tape Mix", 0.0f, 100.0f));
    layout.add(std::move(group));
}

void addDoubleTracker(Layout& layout)
{
    // Puts 100 % at the middle of the travel: ln 0.5 / ln((100 - 25) / (400 - 25)).
    constexpr float rotarySpeedSkew = 0.43067655f;

    auto group = makeGroup("adt", "Double Tracker");
    group->addChild(makeSwitch("adt_on", "ADT On", false));
    group->addChild(makeSwitch("adt_band", "ADT Band Only", false));
    // adt_lo and adt_hi share one log range, and each can be set anywhere from 20 Hz to 20 kHz.
    group->addChild(makeFloat("adt_lo", "ADT Band Low", logRange(20.0f, 20000.0f), 300.0f, frequencyAttributes()));
    group->addChild(makeFloat("adt_hi", "ADT Band High", logRange(20.0f, 20000.0f), 8000.0f, frequencyAttributes()));
    group->addChild(makeFloat("adt_delay", "ADT Delay", logRange(0.5f, 60.0f), 18.0f, millisecondAttributes()));
    group->addChild(makePercentParameter("adt_depth", "ADT Depth", 0.0f, 30.0f));
    group->addChild(makeFloat("adt_rate", "ADT Rate", logRange(0.05f, 8.0f), 0.6f, rateAttributes()));
    group->addChild(makePercentParameter("adt_drift", "ADT Drift", 0.0f, 25.0f));
    // Feedback can go negative, down to -90 percent, and defaults to 0.
    group->addChild(makePercentParameter("adt_fb", "ADT Feedback", -90.0f, 0.0f));
    group->addChild(makePercentParameter("adt_spread", "ADT Spread", 0.0f, 60.0f));
    group->addChild(makePercentParameter("adt_tone", "ADT Tone", -100.0f, -15.0f));
    group->addChild(makeFloat("adt_level", "ADT Level", steppedRange(-30.0f, 6.0f, 0.01f), -3.0f,
                              decibelAttributes()));
    group->addChild(makeSwitch("adt_flip", "ADT Phase Flip", false));
    group->addChild(makeSwitch("adt_rot", "ADT Rotary", false));
    group->addChild(makeSwitch("adt_rotfast", "ADT Rotary Fast", false));
    group->addChild(makePercentParameter("adt_rotdepth", "ADT Rotary Depth", 0.0f, 70.0f));
    // With the range running from 25 to 400, the value 100 lies at (100 - 25) / 375 = 0.2 of the
    // span. 0.2 raised to rotarySpeedSkew gives 0.5, the middle of the control's travel.
    group->addChild(makeFloat("adt_rotspeed", "ADT Rotary Speed", steppedRange(25.0f, 400.0f, 1.0f, rotarySpeedSkew),
                              100.0f, percentAttributes()));
    group->addChild(makePercentParameter("adt_rotwobble", "ADT Rotary Wobble", 0.0f, 25.0f));
    group->addChild(makeSwitch("adt_rotstop", "ADT Rotary Stop", false));
    group->addChild(makeSwitch("adt_rotall", "ADT Rotary On All", true));
    group->addChild(makePercentParameter("adt_rotdrive", "ADT Rotary Drive", 0.0f, 0.0f));
    group->addChild(makePercentParameter("adt_rothorn", "ADT Rotary Horn Peak", 0.0f, 40.0f));
    group->addChild(makePercentParameter("adt_rotdist", "ADT Rotary Distance", 0.0f, 35.0f));
    group->addChild(makePercentParameter("adt_rotbal", "ADT Rotary Balance", -100.0f, 0.0f));
    group->addChild(makePercentParameter("adt_rotspread", "ADT Rotary Spread", 0.0f, 100.0f));
    layout.add(std::move(group));
}

void addCompressor(Layout& layout)
{
    // One attributes object is made here and passed to both ratio parameters.
    const auto ratio = ratioAttributes();

    auto group = makeGroup("comp", "Compressor");
    group->addChild(makeSwitch("comp_on", "Compressor On", false));
    group->addChild(makeFloat("comp_thresh", "Comp Threshold", steppedRange(-60.0f, 0.0f, 0.1f), -18.0f,
                              decibelAttributes()));
    // A skew below 1 gives the low ratios more travel. The expander ratio uses 0.5 over its
    // narrower range of 1 to 8.
    group->addChild(makeFloat("comp_ratio", "Comp Ratio", steppedRange(1.0f, 30.0f, 0.01f, 0.4f), 4.0f, ratio));
    group->addChild(makeFloat("comp_knee", "Comp Knee", steppedRange(0.0f, 24.0f, 0.1f), 6.0f, decibelAttributes()));
    group->addChild(makeFloat("comp_curve", "Comp Curve", percentRange(-100.0f), 0.0f, percentAttributes()));
    // The expander threshold defaults to -90 dB, the bottom of its range.
    group->addChild(makeFloat("comp_ethresh", "Comp Expander Threshold", steppedRange(-90.0f, -20.0f, 0.1f), -90.0f,
                              decibelAttributes()));
    group->addChild(makeFloat("comp_eratio", "Comp Expander Ratio", steppedRange(1.0f, 8.0f, 0.01f, 0.5f), 1.0f,
                              ratio));
    group->addChild(makeFloat("comp_attack", "Comp Attack", logRange(0.05f, 300.0f), 10.0f,
                              millisecondAttributes()));
    group->addChild(makeFloat("comp_release", "Comp Release", logRange(5.0f, 3000.0f), 150.0f,
                              millisecondAttributes()));
    // Both shape choices index the same compShapeNames list and default to item 0.
    group->addChild(makeChoice("comp_ashape", "Comp Attack Shape", compShapeNames, 0));
    group->addChild(makeChoice("comp_rshape", "Comp Release Shape", compShapeNames, 0));
    group->addChild(makeChoice("comp_mode", "Comp Detector", compDetectorNames, 0));
    group->addChild(makeSwitch("comp_sc", "Comp External Sidechain", false));
    group->addChild(makeFloat("comp_schpf", "Comp Sidechain High-Pass", logRange(20.0f, 500.0f), 20.0f,
                              frequencyAttributes()));
    group->addChild(makeFloat("comp_look", "Comp Lookahead", steppedRange(0.0f, 10.0f, 0.01f), 0.0f,
                              millisecondAttributes()));
    group->addChild(makeFloat("comp_link", "Comp Stereo Link", percentRange(0.0f), 100.0f, percentAttributes()));
    group->addChild(makeFloat("comp_drive", "Comp Drive", steppedRange(-12.0f, 24.0f, 0.01f), 0.0f,
                              decibelAttributes()));
    group->addChild(makeFloat("comp_makeup", "Comp Makeup", steppedRange(-12.0f, 24.0f, 0.01f), 0.0f,
                              decibelAttributes()));
    group->addChild(makeFloat("comp_mix", "Comp Mix", percentRange(0.0f), 100.0f, percentAttributes()));
    layout.add(std::move(group));
}
} // namespace rd::layout
