#pragma once

#include "dsp/Compressor.h"
#include "editor/eq/EqGraphLayer.h"
#include "editor/pages/CompressorView.h"
#include "editor/pages/ModulePage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The compressor page: its controls, the static transfer curve with five
// draggable handles, the gain scope with its trigger measurement, the shape
// icons, and the compressor's test signal.
//
// The page also owns the lifetime of the test signal as far as the editor is
// concerned: whoever switched it on (the TEST TONE button or the
// demonstration mode), it never outlives the page being shown.
//
// Files: CompressorPage.cpp (controls, layout, timer, shape icons),
// CompressorCurve.cpp (transfer curve, handles, mouse), CompressorScope.cpp
// (scope, trigger scan), CompressorView.h (the geometry and texts both
// displays compute, free of any component).
class CompressorPage : public ModulePage, public juce::Timer
{
public:
    // The transfer curve's handles: none, threshold, knee, curve, ratio, expander.
    using Handle = compview::Handle;

    explicit CompressorPage(ResonidaProcessor& p);
    ~CompressorPage() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // The settings as stored, with the test signal's values.
    rd::CompSettings settings() const;

    // Where a handle sits on the curve, in page coordinates.
    juce::Point<float> handlePosition(Handle handle, const rd::CompSettings& s) const;

    // The handle nearest to the point, strictly within 12 px; on a tie the
    // handle with the higher number wins.
    Handle handleAt(juce::Point<float> point) const;

    // The part of the scope that its timer repaints: all below the control row.
    juce::Rectangle<int> scopeTraceArea() const;

    // What the timer repaints of the transfer curve: its area and its handles'
    // orbs, which may lie outside it.
    juce::RectangleList<int> curveTickArea() const;

    void drawShapeIcon(juce::Graphics& g, juce::Rectangle<float> area, rd::CompShape shape, bool isAttack) const;

    //==============================================================================
    juce::ToggleButton compressorButton { "Compressor" };
    juce::ToggleButton sidechainButton { "Ext. Sidechain" };
    juce::ComboBox detectorBox;
    juce::ComboBox attackShapeBox, releaseShapeBox;
    juce::Label attackShapeLabel, releaseShapeLabel;
    std::unique_ptr<pages::ButtonAttachment> onAttachment, sidechainAttachment;
    std::unique_ptr<pages::ComboBoxAttachment> detectorAttachment, attackShapeAttachment, releaseShapeAttachment;

    Knob thresholdKnob, ratioKnob, kneeKnob, curveKnob, attackKnob, releaseKnob, driveKnob, makeupKnob, mixKnob,
        scHighPassKnob, lookaheadKnob, linkKnob;
    std::array<Knob*, 12> knobs { &thresholdKnob, &ratioKnob,  &kneeKnob,  &curveKnob,      &attackKnob,    &releaseKnob,
                                  &driveKnob,     &makeupKnob, &mixKnob,   &scHighPassKnob, &lookaheadKnob, &linkKnob };

    juce::TextButton triggerButton { "TRIGGER" };
    juce::TextButton testToneButton { "TEST TONE" };
    juce::ComboBox scopeLengthBox;
    juce::Slider testToneHighSlider, testToneLowSlider, testTonePeriodSlider;
    juce::Label testToneHighLabel, testToneLowLabel, testTonePeriodLabel;

    juce::Rectangle<int> topRow, curveArea, scopeArea, scopeControlRow, knobArea, detectorArea;
    juce::Rectangle<float> attackIconArea, releaseIconArea;

    Handle hoverHandle = Handle::none;
    Handle dragHandle = Handle::none;
    float dragStartValue = 0.0f;
    float dragStartExpRatio = 0.0f;
    juce::Point<float> dragStartPosition;

    juce::int64 triggerIndex = -1;
    juce::int64 scanPosition = 0;
    int belowCount = 0;
    float reductionHold = 0.0f;
    int lastAttackShape = -1, lastReleaseShape = -1;
    bool lastOn = false;

private:
    void buildTopRow();
    void buildKnobs();
    void buildScopeControls();
    void layoutTopRow();
    void layoutScopeControls();
    void layoutKnobs();

    void drawCurveBackdrop(juce::Graphics& g) const;
    void drawScopeBackdrop(juce::Graphics& g) const;
    void drawTransferCurve(juce::Graphics& g);
    void drawHandles(juce::Graphics& g, const rd::CompSettings& s);
    void drawLiveDot(juce::Graphics& g, juce::Point<float> centre);
    void drawReductionMeter(juce::Graphics& g, const rd::CompSettings& s);
    void drawScope(juce::Graphics& g);
    void scanForHits();
    bool isCompressorOn() const;

    // Parameter writes of the curve's handles: looked up by identifier each
    // time; a value that is not finite is never written.
    juce::RangedAudioParameter* parameter(const char* id) const;
    static void writePlain(juce::RangedAudioParameter* p, float plainValue);
    static void writeNormalised(juce::RangedAudioParameter* p, float value);
    void beginGestures(Handle handle);
    void endGestures(Handle handle);

    void stopTestSignal();

    // Pieces copied while what they were drawn from stays the same.
    EqGraphLayer curveBackdrop { EqGraphLayer::Kind::backdrop }, scopeBackdrop { EqGraphLayer::Kind::backdrop };
    EqGraphLayer curveLayer;
    std::array<float, 8> lastCurveShape {};
    std::uint32_t curveVersion = 0;
    std::array<EqGraphLayer, 6> orbLayers; // by handle
    juce::RectangleList<int> handlesDrawn;  // the orbs' reach as painted since the last tick
    juce::Image liveDotSprite;
    float liveDotScale = 0.0f;

    // Reused by every scope paint, so painting allocates only while the plot grows.
    std::vector<compview::ScopeColumn> scopeColumnCache;
    std::vector<juce::Point<float>> inputPoints, outputPoints, reductionPoints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CompressorPage)
};
