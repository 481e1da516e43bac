#pragma once

#include "editor/pages/FrequencyAxis.h"
#include "editor/pages/ModulePage.h"
#include "editor/eq/EqGraphLayer.h"
#include "editor/pages/SaturationCrossovers.h"

#include <array>

// The multiband saturation page: section switch, band count, oversampling and
// mix along the top; a display of the bands between draggable crossovers in
// the middle (a click on a column picks its band, a right-click opens its
// style menu); the picked band's style, switches, knobs and transfer curve
// along the bottom.
class SaturationPage : public ModulePage, public juce::Timer
{
public:
    explicit SaturationPage(ResonidaProcessor& p);
    ~SaturationPage() override;

    // Binds the bottom strip to band 0..5.
    void selectBand(int band);

    // The crossover whose handle lies within 6 px of p, the lowest index when
    // handles overlap; -1 for none or outside the display.
    int crossoverAt(juce::Point<float> p) const;

    // Opens the style menu of band at the mouse position.
    void showStyleMenu(int band);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // What the timer repaints: the display and the curve preview.
    juce::RectangleList<int> liveRegion() const;

    // The crossovers as shown, at the processor's current rate.
    SaturationCrossovers currentCrossovers() const;
    pages::FrequencyAxis axis() const;

    int getSelectedBand() const noexcept { return selectedBand; }
    int getHoverCrossover() const noexcept { return hoverCrossover; }
    int getDragCrossover() const noexcept { return dragCrossover; }

    juce::ToggleButton satOnButton { "Saturation" };
    juce::Label bandsLabel, oversamplingLabel, mixLabel;
    juce::ComboBox bandsBox;
    juce::ComboBox oversamplingBox;
    juce::Slider mixSlider;
    std::unique_ptr<pages::ButtonAttachment> satOnAttachment;
    std::unique_ptr<pages::ComboBoxAttachment> bandsAttachment;
    std::unique_ptr<pages::ComboBoxAttachment> oversamplingAttachment;
    std::unique_ptr<pages::SliderAttachment> mixAttachment;

    juce::ComboBox styleBox;
    juce::TextButton bandOnButton { "On" };
    juce::TextButton bandSoloButton { "Solo" };
    std::unique_ptr<pages::ComboBoxAttachment> styleAttachment;
    std::unique_ptr<pages::ButtonAttachment> bandOnAttachment;
    std::unique_ptr<pages::ButtonAttachment> bandSoloAttachment;

    Knob driveKnob, dynamicsKnob, toneKnob, feedbackKnob, mixKnob, levelKnob;
    // The band parameter suffix of each knob, in the order of knobs.
    static constexpr std::array<const char*, 6> knobSuffixes { "drive", "dyn", "tone", "fb", "mix", "level" };
    const std::array<Knob*, 6> knobs { &driveKnob, &dynamicsKnob, &toneKnob, &feedbackKnob, &mixKnob, &levelKnob };

    juce::Rectangle<int> topBarArea, graphArea, bandStripArea, previewArea;

private:
    juce::RangedAudioParameter* crossoverParameter(int index) const;
    // The band whose column holds x.
    int bandAtX(float x) const;

    // The display (graph area) is drawn from a layer while nothing it shows changes.
    std::vector<float> displayKey(const rd::SatSettings& s, const SaturationCrossovers& xo) const;
    void paintDisplay(juce::Graphics& g, const rd::SatSettings& settings, const SaturationCrossovers& xo);
    void paintColumns(juce::Graphics& g, const rd::SatSettings& s, const SaturationCrossovers& xo) const;
    void paintHandles(juce::Graphics& g, const SaturationCrossovers& xo) const;
    void paintBandStrip(juce::Graphics& g) const;
    void paintPreview(juce::Graphics& g) const;

    int selectedBand = 0;
    int hoverCrossover = -1;
    int dragCrossover = -1;
    // A band count lowered below the selected band while a knob of that band
    // was held: the strip moves to the new last band once the button is up.
    pages::DeferredRebind reselect;
    EqGraphLayer backgroundLayer { EqGraphLayer::Kind::opaque }, displayLayer { EqGraphLayer::Kind::opaque };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SaturationPage)
};
