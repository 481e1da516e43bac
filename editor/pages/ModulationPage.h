#pragma once

#include "editor/eq/EqGraphLayer.h"
#include "editor/pages/ModulePage.h"

#include <array>

// The modulation matrix: four sources (type, the controls the type uses and a
// scope of the source's last five seconds) over eight routes (source, one of
// the modulation targets, amount). Every control is bound to its parameter;
// the page itself writes none.
class ModulationPage : public ModulePage, public juce::Timer
{
public:
    explicit ModulationPage(ResonidaProcessor& p);
    ~ModulationPage() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Shows the controls that the source's current type uses; RATE is enabled
    // only while the source runs free (not synced to the tempo).
    void updateVisibility(int source);
    void drawSource(juce::Graphics& g, int source);

    static constexpr int numSources = 4;
    static constexpr int numRoutes = 8;
    static constexpr int historySize = 150; // one entry per tick: five seconds

    static juce::Colour sourceColour(int source);

    // The part of a source's panel that a tick repaints: wherever the drawing
    // of its trace can reach, which the strokes' joints take past the scope.
    juce::Rectangle<int> tickArea(int source) const;

    using ComboBoxAttachment = pages::ComboBoxAttachment;
    using SliderAttachment = pages::SliderAttachment;

    struct SourcePanel
    {
        juce::ComboBox typeBox, shapeBox, syncBox, inputBox;
        std::unique_ptr<ComboBoxAttachment> typeAttachment, shapeAttachment, syncAttachment, inputAttachment;
        Knob rateKnob, phaseKnob, attackKnob, releaseKnob, sensKnob, smoothKnob;
        std::array<float, historySize> history {};
        int historyPos = 0; // next entry to write, which is also the oldest
        juce::Rectangle<int> bounds, scopeArea;
        juce::Path trace; // the history as drawn, prepared by the timer and resized()
        EqGraphLayer frame; // panel, title and the scope's background, drawn once and copied
    };

    struct RouteRow
    {
        juce::ComboBox sourceBox, targetBox;
        juce::Slider amountSlider;
        std::unique_ptr<ComboBoxAttachment> sourceAttachment, targetAttachment;
        std::unique_ptr<SliderAttachment> amountAttachment;
    };

    std::array<SourcePanel, numSources> sources;
    std::array<RouteRow, numRoutes> routes;
    juce::Rectangle<int> sourcesArea, routesArea;

private:
    // The trace: a wide faint stroke under a thin one, through points kept
    // this far inside the scope's top and bottom.
    static constexpr float glowWidth = 6.0f;
    static constexpr float lineWidth = 2.0f;
    static constexpr float traceInset = 4.0f;

    void buildSource(int n);
    void buildRoute(int r);
    void setupSourceKnob(Knob& knob, const char* caption, int source, const char* suffix);
    void layoutSource(SourcePanel& panel, int n, int columnWidth);
    void layoutRoutes();
    void prepareTrace(SourcePanel& panel);
    static float traceAmplitude(juce::Rectangle<float> scope); // from the centre line to +1
    void drawSourceFrame(juce::Graphics& g, int source) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModulationPage)
};
