/*
 * Builds and runs the tape page's three sections: the tape machine, the double tracker and the
 * rotary cabinet. Plain switches are bound through attachments, while radio-style button groups
 * write their parameters through writeIfOn, and only from the button that ended up on. A 30 Hz
 * timer reads the engine's tape and double-tracker settings and sets every button from them
 * without notifications. The same tick advances the rotor and reel animations, prepares the tone
 * curve and repaints only the areas that can have changed. The shown* fields remember what the
 * last repaint drew, so the tone curve and the bottom panels repaint only when their inputs
 * differ.
 */
#include "editor/pages/TapePage.h"

#include "parameters/ChoiceLists.h"
#include "processor/ResonidaProcessor.h"

#include <cmath>

namespace
{
// One row per knob, read by index in the build functions. Each table's order and length must match
// its knob array: 7 tape rows and 8 each for the double tracker and the cabinet.
struct KnobRow
{
    const char* caption;
    const char* parameterId;
    double doubleClickValue; // the parameter's default
    const char* tooltip;
};

// On colour of each section's buttons, also used for its knobs.
constexpr juce::uint32 tapeColour = 0xffff9f0au;
constexpr juce::uint32 adtColour = 0xff00e5b0u;
constexpr juce::uint32 rotaryColour = 0xffbf5af2u;

constexpr KnobRow tapeRows[] = {
    { "DRIVE", "tape_drive", 0.0, "How hard the tape is hit. More drive = more warmth and gentle squash." },
    { "BIAS", "tape_bias", 0.0, "Below 0: brighter and grittier. Above 0: darker and cleaner." },
    { "HEAD BUMP", "tape_bump", 50.0, "The low-end lift tape playback heads add." },
    { "HF LOSS", "tape_hf", 40.0, "How much top end the tape rolls off. Slower speeds lose more." },
    { "WOW & FLUTTER", "tape_wow", 15.0, "Tiny speed wobbles: slow (wow) and fast (flutter)." },
    { "HISS", "tape_hiss", 0.0, "Tape noise. Leave at 0 for none." },
    { "MIX", "tape_mix", 100.0, "Blend between the original and the taped sound." },
};

constexpr KnobRow adtRows[] = {
    { "DELAY", "adt_delay", 18.0, "How late the copy is. 10-40 ms = doubling, under 5 ms = flanging." },
    { "DEPTH", "adt_depth", 30.0, "How far the copy's timing wobbles." },
    { "RATE", "adt_rate", 0.6, "How fast it wobbles." },
    { "DRIFT", "adt_drift", 25.0, "Random wander, so the copy never sounds mechanical." },
    { "FEEDBACK", "adt_fb", 0.0, "Feeds the copy back into itself for a resonant, jet-like sound." },
    { "SPREAD", "adt_spread", 60.0, "Makes the left and right copies different, for stereo width." },
    { "TONE", "adt_tone", -15.0, "Below 0 darkens the copy, above 0 thins it." },
    { "LEVEL", "adt_level", -3.0, "How loud the copy is." },
};

constexpr KnobRow rotaryRows[] = {
    { "SPEED", "adt_rotspeed", 100.0,
      "How fast the cabinet spins, for both Slow and Fast. 100% is the classic speed; turn it past that to go up "
      "to 4 times faster than a real cabinet." },
    { "DEPTH", "adt_rotdepth", 70.0, "How strongly it swirls: pulsing, movement and pitch wobble." },
    { "WOBBLE", "adt_rotwobble", 25.0,
      "How far the pitch bends as the horn swings past. 25% is a real cabinet; turn it up for a big, bouncy "
      "\"boing\". Works with Depth." },
    { "DRIVE", "adt_rotdrive", 0.0, "Pushes the cabinet's tube amplifier for warmth, then growl." },
    { "HORN PEAK", "adt_rothorn", 40.0,
      "The horn's honky midrange resonance. More = more 'organ speaker' character." },
    { "DISTANCE", "adt_rotdist", 35.0,
      "How far the microphones are from the cabinet. Close = deep pulsing; far = smoother, with more of the "
      "cabinet's echoes." },
    { "BALANCE", "adt_rotbal", 0.0, "Drum (lows) against horn (highs). Left = more drum, right = more horn." },
    { "SPREAD", "adt_rotspread", 100.0, "Stereo width: how far apart the two microphones are. 0% = mono." },
};

// A radioGroup of 0 leaves the button outside any group. Groups 77 to 80 each hold one set of
// mutually exclusive buttons below, and a null tooltip leaves the tooltip unset.
void makeToggle(juce::TextButton& button, juce::uint32 onColour, int radioGroup, const char* tooltip)
{
    button.setClickingTogglesState(true);
    if (radioGroup != 0)
        button.setRadioGroupId(radioGroup);
    button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(onColour));
    if (tooltip != nullptr)
        button.setTooltip(tooltip);
}
} // namespace

TapePage::TapePage(ResonidaProcessor& p) : ModulePage(p)
{
    buildTapeSection();
    buildDoubleTrackerSection();
    buildRotarySection();

    // Every button shows the parameters before the first paint.
    timerCallback();
    // At 30 ticks per second the animation steps below are tuned per tick, not per second.
    startTimerHz(30);
}

TapePage::~TapePage()
{
    stopTimer();
    // A page closed in the middle of a handle drag still ends the host's gesture.
    if (auto* parameter = handleParameter(dragHandle))
        parameter->endChangeGesture();
}

void TapePage::buildTapeSection()
{
    addAndMakeVisible(tapeButton);
    bind(tapeOnAttachment, "tape_on", tapeButton);

    addCaption(speedLabel, "SPEED");

    for (int i = 0; i < (int) speedButtons.size(); ++i)
    {
        auto& button = speedButtons[(size_t) i];
        // A name list shorter than the three buttons leaves the extra buttons with empty text.
        button.setButtonText(i < rd::tapeSpeedNames.size() ? rd::tapeSpeedNames[i] : juce::String());
        makeToggle(button, tapeColour, 77, nullptr);
        // Writes the button's index as the plain "tape_speed" value, so the third button writes 2.
        button.onClick = [this, i] { writeIfOn(speedButtons[(size_t) i], { { "tape_speed", (float) i } }); };
        addAndMakeVisible(button);
    }

    for (size_t i = 0; i < tapeKnobs.size(); ++i)
    {
        const auto& row = tapeRows[i];
        setupKnob(tapeKnobs[i], row.caption, row.parameterId, row.doubleClickValue, juce::Colour(tapeColour),
                  row.tooltip);
    }
}

void TapePage::buildDoubleTrackerSection()
{
    adtButton.setTooltip("Adds a second, slightly late, gently wobbling copy of the sound, like a second tape machine.");
    addAndMakeVisible(adtButton);
    bind(adtOnAttachment, "adt_on", adtButton);

    // Group 78 makes Whole Track and Band Only exclusive; their clicks write "adt_band" as 0 or 1.
    makeToggle(wholeTrackButton, adtColour, 78, "Double the whole track.");
    addAndMakeVisible(wholeTrackButton);
    makeToggle(bandOnlyButton, adtColour, 78, "Double only the frequencies between the two handles below.");
    addAndMakeVisible(bandOnlyButton);
    wholeTrackButton.onClick = [this] { writeIfOn(wholeTrackButton, { { "adt_band", 0.0f } }); };
    bandOnlyButton.onClick = [this] { writeIfOn(bandOnlyButton, { { "adt_band", 1.0f } }); };

    makeToggle(flipButton, adtColour, 0,
               "Turns the copy upside down. With a short delay this gives a hollow, 'through-zero' flanging sound.");
    addAndMakeVisible(flipButton);
    // Flip Phase is in no group, so a plain attachment follows its toggle directly.
    bind(flipAttachment, "adt_flip", flipButton);

    for (size_t i = 0; i < adtKnobs.size(); ++i)
    {
        const auto& row = adtRows[i];
        setupKnob(adtKnobs[i], row.caption, row.parameterId, row.doubleClickValue, juce::Colour(adtColour),
                  row.tooltip);
    }
}

void TapePage::buildRotarySection()
{
    makeToggle(rotaryButton, rotaryColour, 0,
               "Plays the sound through a spinning speaker cabinet, the swirling sound of an organ speaker. Works "
               "with or without the Double Tracker.");
    addAndMakeVisible(rotaryButton);
    bind(rotaryAttachment, "adt_rot", rotaryButton);

    // Group 80 holds Copy and All, which write "adt_rotall" as 0 or 1.
    makeToggle(copyButton, rotaryColour, 80,
               "Only the Double Tracker's copy spins, swirling around your steady original. Needs the Double "
               "Tracker on.");
    makeToggle(allButton, rotaryColour, 80,
               "Everything goes through the cabinet, like an organ into its speaker. With the Double Tracker off, "
               "this is the pure rotary sound.");
    addAndMakeVisible(copyButton);
    addAndMakeVisible(allButton);
    copyButton.onClick = [this] { writeIfOn(copyButton, { { "adt_rotall", 0.0f } }); };
    allButton.onClick = [this] { writeIfOn(allButton, { { "adt_rotall", 1.0f } }); };

    // Group 79 holds Stop, Slow and Fast.
    makeToggle(stopButton, rotaryColour, 79,
               "Brake: the horn and drum coast to a stop. The sound still plays through the cabinet.");
    makeToggle(slowButton, rotaryColour, 79, "Slow spin: a gentle, lazy swirl.");
    makeToggle(fastButton, rotaryColour, 79,
               "Fast spin: a quick warble. Switching speeds up or slows down gradually, like the real thing.");
    addAndMakeVisible(stopButton);
    addAndMakeVisible(slowButton);
    addAndMakeVisible(fastButton);
    // Stop leaves "adt_rotfast" alone, so releasing the brake returns to the
    // speed the cabinet had.
    stopButton.onClick = [this] { writeIfOn(stopButton, { { "adt_rotstop", 1.0f } }); };
    // Slow and Fast both clear the brake as well as setting the speed, so one click leaves Stop;
    // each value gets its own gesture.
    slowButton.onClick = [this] { writeIfOn(slowButton, { { "adt_rotstop", 0.0f }, { "adt_rotfast", 0.0f } }); };
    fastButton.onClick = [this] { writeIfOn(fastButton, { { "adt_rotstop", 0.0f }, { "adt_rotfast", 1.0f } }); };

    for (size_t i = 0; i < rotaryKnobs.size(); ++i)
    {
        const auto& row = rotaryRows[i];
        setupKnob(rotaryKnobs[i], row.caption, row.parameterId, row.doubleClickValue, juce::Colour(rotaryColour),
                  row.tooltip);
    }
}

// Turning one button of a radio group on turns the others off with a click,
// so each action first checks that its own button is the one now on.
void TapePage::writeIfOn(const juce::Button& button, std::initializer_list<std::pair<const char*, float>> values)
{
    if (!button.getToggleState())
        return;
    // Each pair is its own begin-set-end gesture. An id with no parameter is skipped, and the
    // plain value goes through the parameter's range to 0..1.
    for (const auto& [id, value] : values)
    {
        if (auto* parameter = apvts.getParameter(id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
            parameter->endChangeGesture();
        }
    }
}

float TapePage::advanceReel(float angle, int speedIndex)
{
    // The left reel repeats every third of a turn and the right one turns 1.4
    // times as fast; after 10 pi / 3 both show the same picture again, so the
    // wrap is invisible. An angle left to grow would stop advancing once a
    // step fell below half the float's spacing.
    const float step = std::ldexp(0.05f, juce::jlimit(0, 2, speedIndex));
    // Keeps a non-negative angle within [0, reelPeriod).
    return std::fmod(angle + step, reelPeriod);
}

void TapePage::timerCallback()
{
    const float tapeOnRaw = rd::valueOf(processor.tapeParams[rd::TapeCol::on]);
    const int speedIndex = rd::choiceIndex(processor.tapeParams[rd::TapeCol::speed]);
    // Read once per tick, so the buttons, the animation and the repaint decision all see the same
    // settings.
    const auto adt = processor.readAdtSettings(false);

    updateButtons(adt, speedIndex);
    animate(adt, tapeOnRaw, speedIndex);
    // Runs before repaintLiveAreas, which compares toneCurve.version with the version it last
    // showed.
    prepareToneCurve();

    // A hidden page still updates its buttons and animation state; only the repaints are skipped.
    if (isShowing())
        repaintLiveAreas(adt, tapeOnRaw > 0.5f);
}

void TapePage::updateButtons(const rd::AdtSettings& adt, int speedIndex)
{
    // dontSendNotification keeps these updates from firing the onClick writers and writing the
    // values back.
    for (int k = 0; k < (int) speedButtons.size(); ++k)
        speedButtons[(size_t) k].setToggleState(speedIndex == k, juce::dontSendNotification);

    const auto& rotary = adt.rotary;
    wholeTrackButton.setToggleState(!adt.bandOnly, juce::dontSendNotification);
    bandOnlyButton.setToggleState(adt.bandOnly, juce::dontSendNotification);
    stopButton.setToggleState(rotary.brake, juce::dontSendNotification);
    // The brake wins over the speed: with brake set only Stop is lit, and with brake clear Fast or
    // Slow follows rotary.fast.
    slowButton.setToggleState(!(rotary.brake || rotary.fast), juce::dontSendNotification);
    fastButton.setToggleState(rotary.fast && !rotary.brake, juce::dontSendNotification);
    copyButton.setToggleState(adt.on && !adt.rotaryAll, juce::dontSendNotification);
    // With the double tracker off only All can be lit; Copy needs the tracker on and rotaryAll
    // clear.
    allButton.setToggleState(!adt.on || adt.rotaryAll, juce::dontSendNotification);

    // The casts give the brace list one element type. These buttons and the cabinet knobs follow
    // the cabinet switch; Copy also needs the double tracker on.
    for (juce::Component* c : { (juce::Component*) &allButton, (juce::Component*) &stopButton,
                                (juce::Component*) &slowButton, (juce::Component*) &fastButton })
        c->setEnabled(adt.rotaryOn);
    for (auto& knob : rotaryKnobs)
        knob.slider.setEnabled(adt.rotaryOn);
    copyButton.setEnabled(adt.on && adt.rotaryOn);
}

void TapePage::animate(const rd::AdtSettings& adt, float tapeOnRaw, int speedIndex)
{
    const auto& rotary = adt.rotary;
    // The target is 0 with the brake on or the cabinet off. Otherwise it is the speed, capped at
    // 2, times 0.22 for Fast or 0.03 for Slow radians per tick; at speed 1 on Fast that gives
    // 0.22.
    const float target = (rotary.brake || !adt.rotaryOn)
                             ? 0.0f
                             : juce::jmin(rotary.speed, 2.0f) * (rotary.fast ? 0.22f : 0.03f);
    // Each tick closes 8% of the gap to the target, so speed changes ease in: from 0.22 toward 0
    // the first tick gives 0.2024.
    rotorSpeed += (target - rotorSpeed) * 0.08f;
    // Wraps at 2 pi so the angle stays small.
    rotorAngle = std::fmod(rotorAngle + rotorSpeed, 6.2831855f);

    const float peak = processor.tape.outputPeak.load(std::memory_order_relaxed);
    // Falls by 15% per tick unless a higher peak arrives: 1.0 in silence becomes 0.85, then
    // 0.7225.
    levelHold = juce::jmax(levelHold * 0.85f, peak);

    // The reels turn only while the tape switch is on and the output peak is above 0.0001.
    if (peak > 0.0001f && tapeOnRaw > 0.5f)
        reelAngle = advanceReel(reelAngle, speedIndex);
}

juce::Rectangle<int> TapePage::bandDisplayExtent() const
{
    const auto& d = bandArea;
    // The band area grows by 20 px left, top and right and by 34 px below, for the captions and
    // delay shown there. The result is rounded outward to whole pixels.
    return juce::Rectangle<float>::leftTopRightBottom(d.getX() - 20.0f, d.getY() - 20.0f, d.getRight() + 20.0f,
                                                      d.getBottom() + 34.0f)
        .getSmallestIntegerContainer();
}

juce::Rectangle<int> TapePage::rotorIconExtent() const
{
    // A 6 px margin around the rotor icon, rounded outward.
    return rotorIcon.expanded(6.0f).getSmallestIntegerContainer();
}

// The live areas go separately, and only what moves: their union would take
// in the knob strip, and the whole bottom area its 16 knobs and 9 buttons,
// none of which has anything new to show; the tone curve changes only with
// the settings.
juce::RectangleList<int> TapePage::liveAreas(bool toneChanged, bool panelsChanged) const
{
    juce::RectangleList<int> areas;
    const auto add = [&areas](juce::Rectangle<int> area) {
        if (!area.isEmpty())
            areas.addWithoutMerging(area);
    };
    add(reelArea);
    if (toneChanged)
        add(toneArea);
    if (panelsChanged)
    {
        // When a panel switch changed, the panels' backgrounds differ, so the whole bottom area
        // repaints. Otherwise only the band display and the rotor icon do, each clipped to the
        // bottom area.
        add(bottomArea);
    }
    else
    {
        add(bandDisplayExtent().getIntersection(bottomArea));
        add(rotorIconExtent().getIntersection(bottomArea));
    }
    return areas;
}

void TapePage::repaintLiveAreas(const rd::AdtSettings& adt, bool tapeOn)
{
    // Bit 0 is the double tracker and bit 1 the cabinet, so tracker on with the cabinet off gives
    // 1. shownPanels starts at -1, so the first tick always counts as changed.
    const int panels = (adt.on ? 1 : 0) | (adt.rotaryOn ? 2 : 0);
    const bool panelsChanged = panels != shownPanels;
    // The tone area repaints when the tape switch flips or the curve was evaluated again;
    // shownTapeOn starts at -1, so the first tick repaints it.
    const bool toneChanged = (tapeOn ? 1 : 0) != shownTapeOn || toneCurve.version != shownToneVersion;
    shownPanels = panels;
    shownTapeOn = tapeOn ? 1 : 0;
    shownToneVersion = toneCurve.version;
    for (const auto& area : liveAreas(toneChanged, panelsChanged))
        repaint(area);
}
