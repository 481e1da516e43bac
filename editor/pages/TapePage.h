#pragma once

#include "dsp/DoubleTracker.h"
#include "dsp/TapeProcessor.h"
#include "editor/eq/EqGraphLayer.h"
#include "editor/pages/ModulePage.h"
#include "editor/pages/ReelFlange.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

// The tape machine, the double tracker and the rotary cabinet: buttons and
// knobs bound to the "tape_" and "adt_" parameters, two reels and a rotor icon
// animated from the engine's live values, the tape's tone curve and the double
// tracker's band with its two drag handles.
class TapePage : public ModulePage, public juce::Timer
{
public:
    explicit TapePage(ResonidaProcessor& p);
    ~TapePage() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // One timer step of the reel angle at speed index 0..2. The angle wraps at
    // a period after which both reels look exactly as before, so it stays
    // small however long the tape runs.
    static float advanceReel(float angle, int speedIndex);
    static constexpr float reelPeriod = 10.471975512f; // 10 pi / 3

    // What the timer repaints in the bottom area while its panels stay as they
    // are: the band display with its captions and the copy's delay, and the
    // rotor icon. The knobs and buttons there repaint themselves.
    juce::Rectangle<int> bandDisplayExtent() const;
    juce::Rectangle<int> rotorIconExtent() const;

    // The areas a timer tick repaints: the reels, the tone curve when it or
    // the tape's switch changed, and either the whole bottom area (after its
    // panels changed) or its live parts.
    juce::RectangleList<int> liveAreas(bool toneChanged, bool panelsChanged) const;

    // The band display's frequency scale: 20 Hz at x, 20 kHz at the right edge.
    static float bandX(juce::Rectangle<float> display, double hz);

    // The handle under a point: 0 low, 1 high, -1 none (or not band only).
    int hitHandle(juce::Point<float> position) const;

    using ButtonAttachment = pages::ButtonAttachment;

    juce::ToggleButton tapeButton { "Tape" };
    std::unique_ptr<ButtonAttachment> tapeOnAttachment;
    juce::Label speedLabel;
    std::array<juce::TextButton, 3> speedButtons;
    std::array<Knob, 7> tapeKnobs;

    juce::ToggleButton adtButton { "Double Tracker (ADT)" };
    juce::TextButton wholeTrackButton { "Whole Track" };
    juce::TextButton bandOnlyButton { "Band Only" };
    juce::TextButton flipButton { "Flip Phase" };
    std::unique_ptr<ButtonAttachment> adtOnAttachment;
    std::unique_ptr<ButtonAttachment> flipAttachment;
    std::array<Knob, 8> adtKnobs;

    juce::TextButton rotaryButton { "Rotary" };
    juce::TextButton copyButton { "Copy" };
    juce::TextButton allButton { "All" };
    juce::TextButton stopButton { "Stop" };
    juce::TextButton slowButton { "Slow" };
    juce::TextButton fastButton { "Fast" };
    std::unique_ptr<ButtonAttachment> rotaryAttachment;
    std::array<Knob, 8> rotaryKnobs;

    juce::Rectangle<int> adtArea, rotaryArea;
    juce::Rectangle<float> rotorIcon;
    float rotorAngle = 0.0f; // radians
    float rotorSpeed = 0.0f; // smoothed, radians per tick
    juce::Rectangle<int> topBar, reelArea, toneArea, bottomArea, tapeKnobArea;
    juce::Rectangle<float> bandArea;
    int hoverHandle = -1; // -1 none, 0 low ("adt_lo"), 1 high ("adt_hi")
    int dragHandle = -1;
    float reelAngle = 0.0f; // radians, wrapped at reelPeriod
    float levelHold = 0.0f; // decaying hold of the tape's output peak

    // The tone curve as last prepared by the timer or resized(), with the
    // settings it was drawn from.
    struct ToneCurve
    {
        juce::Path curve, fill;
        juce::Rectangle<float> plot;
        double bumpHz = 0.0, highCutHz = 0.0;
        rd::TapeSettings settings;
        double sampleRate = 0.0;
        bool valid = false;
        std::uint32_t version = 0; // counts the evaluations
    };
    const ToneCurve& preparedToneCurve() const { return toneCurve; }

private:
    void buildTapeSection();
    void buildDoubleTrackerSection();
    void buildRotarySection();
    void layoutTopBar();
    void layoutTapeKnobs();
    void layoutBottom();
    void layoutRotaryPanel();
    void layoutDoubleTrackerPanel();

    // Writes plain values as one-shot edits, one gesture each, when button is on.
    void writeIfOn(const juce::Button& button, std::initializer_list<std::pair<const char*, float>> values);
    void updateButtons(const rd::AdtSettings& adt, int speedIndex);
    void animate(const rd::AdtSettings& adt, float tapeOnRaw, int speedIndex);
    void repaintLiveAreas(const rd::AdtSettings& adt, bool tapeOn);

    void prepareToneCurve();
    void paintTransport(juce::Graphics& g);
    juce::Rectangle<float> tonePlot() const;
    void paintToneBackground(juce::Graphics& g) const;
    void paintToneCurve(juce::Graphics& g) const;
    void paintTapeOffOverlay(juce::Graphics& g) const;
    void paintBottomBackground(juce::Graphics& g, const rd::AdtSettings& adt) const;
    void paintBandDisplay(juce::Graphics& g, const rd::AdtSettings& adt) const;
    void paintRotorIcon(juce::Graphics& g, bool cabinetOn);
    void drawReel(juce::Graphics& g, ReelFlange& flange, EqGraphLayer& hubLayer, juce::Point<float> centre,
                  float radius, float packRadius, float angle);

    juce::RangedAudioParameter* handleParameter(int handle) const;
    void setHover(int handle);

    ToneCurve toneCurve;
    // What the last repaint showed of the switches and the tone curve.
    int shownPanels = -1;   // the double tracker's and the cabinet's switches
    int shownTapeOn = -1;
    std::uint32_t shownToneVersion = 0;

    // What stays the same from tick to tick is drawn once and copied: the
    // areas' backgrounds and panels, the tone curve, the band display and the
    // parts of the reels and rotor that do not turn. The areas' backgrounds
    // cover them, so they are copied rather than blended.
    struct Layers
    {
        EqGraphLayer reelBackground { EqGraphLayer::Kind::backdrop }, toneBackground { EqGraphLayer::Kind::backdrop };
        EqGraphLayer bottomBackground { EqGraphLayer::Kind::opaque };
        EqGraphLayer toneCurve, bandDisplay;
        EqGraphLayer leftHub, rightHub, rotorBody, rotorHub;
        ReelFlange leftReel, rightReel;
    };
    Layers layers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TapePage)
};
