#pragma once

#include "dsp/DelaySettings.h"
#include "editor/eq/EqGraphLayer.h"
#include "editor/pages/PageAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class ResonidaProcessor;

// The strip under the EQ graph that edits the focused band: shape, slope and
// placement, eight knobs, five switches, Solo, Delete and a summary of the
// band's own echo. It keeps no band state beyond the index it shows: every
// control is bound to that band's parameters, and showBand rebinds them all.
// Its 10 Hz timer runs from construction to destruction and keeps which
// controls apply to the band's shape, the Solo state and the echo summary
// current.
class BandPanel : public juce::Component, public juce::Timer
{
public:
    // One knob of the band: bound to rd::bandParamID(band, suffix).
    struct Knob
    {
        explicit Knob(const char* parameterSuffix) : suffix(parameterSuffix) {}

        const char* suffix;
        juce::Slider slider;
        juce::Label caption;
        std::unique_ptr<pages::SliderAttachment> attachment; // goes before the slider it drives
    };

    // One band switch, a text button that toggles on click.
    struct Toggle
    {
        explicit Toggle(const char* parameterSuffix) : suffix(parameterSuffix) {}

        const char* suffix;
        juce::TextButton button;
        std::unique_ptr<pages::ButtonAttachment> attachment;
    };

    explicit BandPanel(ResonidaProcessor& p);
    ~BandPanel() override;

    // Shows the band (-1 for none), rebinding every control to it. While a
    // mouse button is down on the panel the rebinding waits for the next
    // tick after its release: destroying an attachment in the middle of a
    // drag would leave the host's change gesture open.
    void showBand(int newBand);

    // The echo read-out of a band slot: "No echo" while the band's echo
    // switch is off, else its timing and feedback ("250 ms, 35% fb").
    static juce::String echoSummary(const rd::DelaySlotSettings& slot, bool switchOn);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    std::function<void()> onDelete;
    std::function<void()> onEditDelay;
    ResonidaProcessor& processor;
    int band = -1;
    int echoDividerX = 0;

    juce::ComboBox shapeBox, slopeBox, placementBox;
    std::unique_ptr<pages::ComboBoxAttachment> shapeAttachment, slopeAttachment, placementAttachment;

    Knob freqKnob { "freq" }, gainKnob { "gain" }, qKnob { "q" }, thresholdKnob { "thresh" }, rangeKnob { "range" },
        ratioKnob { "ratio" }, attackKnob { "attack" }, releaseKnob { "release" };
    const std::array<Knob*, 8> knobs { &freqKnob,  &gainKnob,  &qKnob,       &thresholdKnob,
                                       &rangeKnob, &ratioKnob, &attackKnob, &releaseKnob };

    Toggle bypassToggle { "bypass" }, dynamicToggle { "dyn" }, sidechainToggle { "sc" }, spectralToggle { "spec" },
        delayToggle { "dlon" };
    const std::array<Toggle*, 5> toggles { &bypassToggle, &dynamicToggle, &sidechainToggle, &spectralToggle,
                                           &delayToggle };

    juce::TextButton deleteButton { "Delete" };
    juce::TextButton soloButton { "Solo" };
    juce::TextButton editDelayButton { "Edit Delay" };
    juce::Label echoLabel;

private:
    void bindTo(int newBand);
    // Which controls apply to the band's shape and dynamics, Solo and the echo read-out.
    void refresh();
    void toggleSolo();

    pages::DeferredRebind pendingRebind;
    int requestedBand = -1;
    // The band's orb, drawn once and copied while the band stays.
    EqGraphLayer orbLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BandPanel)
};
