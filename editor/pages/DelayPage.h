#pragma once

#include "dsp/DelaySettings.h"
#include "editor/pages/FrequencyAxis.h"
#include "editor/pages/ModulePage.h"
#include "editor/eq/EqGraphLayer.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The echoes page: a master switch and level, a frequency map showing the
// region each band's echo covers with one orb per EQ band, and a scrolling row
// of strips, one for the full-mix echo (slot 0) and one per existing band
// (slot band + 1), ordered by band frequency.
class DelayPage : public ModulePage, public juce::Timer
{
public:
    // The controls of one echo slot, with its header and a picture of its
    // echo train.
    class Strip : public juce::Component
    {
    public:
        using Knob = PageKnob;

        Strip(DelayPage& owner, int slot);

        void mouseDown(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;
        void resized() override;

        // 0xffd8dee6 for the full-mix echo, the band's palette colour otherwise.
        juce::Colour colour() const;

        // The band across the top with the orb, the titles and the echo
        // picture: all of the strip that a tick changes while its tint stays.
        juce::Rectangle<int> headerArea() const;

        // How strongly the panel is tinted with the accent: it follows the
        // selection and the echo switch.
        float panelGlow() const;

        // Called on each tick of the page: notes whether the tint changed
        // since the tick before. The tint spans the whole panel, behind
        // controls that repaint only when their own values change.
        void noteTint();
        bool retinted = false;

        DelayPage& owner;
        const int slot;
        juce::TextButton echoButton { "Echo" };
        juce::TextButton pingPongButton { "Ping-Pong" };
        juce::ComboBox syncBox;
        std::unique_ptr<pages::ButtonAttachment> echoAttachment;
        // Not a button attachment: that one passes every change of "pp" from
        // outside on to the button as a click, and the spread rule below must
        // answer the user's own clicks only.
        std::unique_ptr<juce::ParameterAttachment> pingPongAttachment;
        std::unique_ptr<pages::ComboBoxAttachment> syncAttachment;
        Knob timeKnob, feedbackKnob, toneKnob, duckKnob, levelKnob, spreadKnob;
        juce::Rectangle<int> echoArea;

    private:
        juce::String idFor(const char* suffix) const;
        // Switching Ping-Pong on with Spread under 1 % would bounce nothing:
        // Spread goes to 100 % in one gesture of its own.
        void applySpreadRule();
        void paintHeader(juce::Graphics& g, bool on);
        void paintEchoes(juce::Graphics& g, bool on);
        void paintEchoBars(juce::Graphics& g, bool on, const rd::DelaySlotSettings& s) const;

        EqGraphLayer orbLayer, echoLayer;
        float tickedGlow = -1.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Strip)
    };

    explicit DelayPage(ResonidaProcessor& p);

    // Called with the band whose strip or orb the user chose here; the editor
    // focuses that band on the EQ graph.
    std::function<void(int band)> onBandSelected;

    // Selects the band's strip without calling onBandSelected, so the EQ graph
    // and this page never drive each other in a loop. A negative band, or one
    // that does not exist, keeps the selection.
    void setSelectedBand(int band);

    // The band whose echo is selected; -1 while the full-mix echo is.
    int getSelectedBand() const { return selectedSlot - 1; }

    // Selects an echo slot (0..24) from inside the page; notify tells
    // onBandSelected about a band slot.
    void selectSlot(int slot, bool notify);

    // One strip for the full-mix echo, then one per existing band by frequency.
    void rebuildStrips();

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // What the timer repaints: the map, and each strip's header (the whole
    // strip when its tint changed), where the viewport shows them.
    juce::RectangleList<int> liveRegion() const;

    // Whether band 0..23 exists (its "used" switch is on).
    bool bandExists(int band) const;
    // The mask of existing bands, bit k for band k.
    int existingBandMask() const;
    // The band whose orb lies nearest to p, closer than 16 px; -1 for none.
    int bandAt(juce::Point<float> p) const;
    juce::Point<float> orbCentre(int band) const;
    pages::FrequencyAxis axis() const;

    juce::ToggleButton delayButton { "Delay" };
    juce::Label masterLabel;
    juce::Label helpLabel;
    juce::Slider masterSlider;
    std::unique_ptr<pages::ButtonAttachment> delayOnAttachment;
    std::unique_ptr<pages::SliderAttachment> masterAttachment;
    juce::Viewport viewport;
    juce::Component stripContainer;
    std::vector<std::unique_ptr<Strip>> strips;
    int usedBandMask = -1;
    juce::Rectangle<int> topBarArea;
    juce::Rectangle<int> mapArea;
    int selectedSlot = 0;
    // What the echo rings pulse by, in milliseconds; a test holds it still
    // to compare paints made at different times.
    std::function<double()> ringClockMs { &juce::Time::getMillisecondCounterHiRes };

private:
    void layoutStrips();
    void scrollToSelection();
    bool echoSwitchOn(int slot) const;

    // The map's background, full-mix bar and echo regions come from a layer
    // while none of them changes; the rings move on every paint.
    std::vector<float> mapKey(const rd::DelaySettings& settings, double sampleRate) const;
    void paintFullMixBar(juce::Graphics& g, float base) const;
    void paintHills(juce::Graphics& g, const rd::DelaySettings& settings, double sampleRate, float base,
                    float top) const;
    void paintOrbs(juce::Graphics& g, const rd::DelaySettings& settings);

    // Band changes seen while a mouse button was down on the page: strips are
    // rebuilt once it is up, so no drag loses its control half-way.
    pages::DeferredRebind stripRebuild;
    EqGraphLayer backgroundLayer { EqGraphLayer::Kind::opaque }, mapLayer { EqGraphLayer::Kind::opaque };
    std::array<EqGraphLayer, rd::numBands> orbLayers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DelayPage)
};
