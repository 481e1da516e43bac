/*
 * Drives the editor's BandPanel through its public members to check how it binds to, mirrors and
 * writes a band's parameters. Selecting a band on the EqGraph (focus) binds the panel's
 * attachments to that band, and clearing the selection hides and unbinds every control. Timers are
 * stopped, so each test calls timerCallback itself, and anything that follows parameters (enabled
 * controls, solo state, echo summary, a deferred rebinding) changes only at those ticks. Mouse
 * actions go through a PeerMouse on an on-screen editor, and a HostRecorder captures the gesture
 * and change events the host would see.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "HostRecorder.h"
#include "editor/GlassPainters.h"
#include "parameters/ChoiceLists.h"
#include "parameters/ParamIds.h"

#include <functional>

namespace
{
using rdtest::HostRecorder;

struct BandPanelTest : editortest::EditorFixture
{
    // These are references into the fixture's editor. EditorFixture is a base class, so it is
    // constructed before these members bind.
    BandPanel& panel = editor->bandPanel;
    EqGraph& graph = editor->eqGraph;

    BandPanelTest()
    {
        // Ticks are driven by the tests.
        panel.stopTimer();
        graph.stopTimer();
    }

    // The helpers take a zero-based band index, but the ids they build are one-based. So band 2 is
    // the b3_ parameters, and soloing it stores 3 in solo_band.
    void setBand(int b, const char* suffix, float value) { setPlain(rd::bandParamID(b, suffix), value); }
    float band(int b, const char* suffix) { return plain(rd::bandParamID(b, suffix)); }

    // Sets shape, frequency and gain and marks the band used; the band's other parameters keep
    // their current values.
    void useBand(int b, int shape, float hz, float gain = 0.0f)
    {
        setBand(b, "shape", (float) shape);
        setBand(b, "freq", hz);
        setBand(b, "gain", gain);
        setBand(b, "used", 1.0f);
    }

    // Selects exactly one band and makes it the focused one. Passing -1 clears both the selection
    // and the focus, which unbinds the panel.
    void focus(int b) { graph.setSelection(b >= 0 ? std::vector<int> { b } : std::vector<int> {}, b); }

    // Every control the panel shows for a band.
    std::vector<juce::Component*> controls()
    {
        std::vector<juce::Component*> all { &panel.shapeBox,    &panel.slopeBox,        &panel.placementBox,
                                            &panel.deleteButton, &panel.soloButton,     &panel.editDelayButton,
                                            &panel.echoLabel };
        // Each knob contributes both its slider and its caption label; toggles contribute only
        // their button.
        for (auto* knob : panel.knobs)
        {
            all.push_back(&knob->slider);
            all.push_back(&knob->caption);
        }
        for (auto* toggle : panel.toggles)
            all.push_back(&toggle->button);
        return all;
    }

    bool anyAttachment()
    {
        // True if any combo box, knob or toggle still holds an attachment; an unbound panel holds
        // none.
        bool any = panel.shapeAttachment || panel.slopeAttachment || panel.placementAttachment;
        for (auto* knob : panel.knobs)
            any = any || knob->attachment != nullptr;
        for (auto* toggle : panel.toggles)
            any = any || toggle->attachment != nullptr;
        return any;
    }

    void putOnScreen()
    {
        // Puts the editor on the desktop with a peer. Every test here that uses PeerMouse calls
        // this first.
        editor->addToDesktop(0);
        editor->setVisible(true);
    }

    static juce::Point<float> centreOf(const juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

    void click(editortest::PeerMouse& mouse, juce::Component& c)
    {
        // A press and a release at the same centre point, which the button handles as one click.
        mouse.press(c, centreOf(c));
        mouse.release(c, centreOf(c));
    }
};

TEST_F(BandPanelTest, WithNoBandEveryControlIsHiddenAndUnbound)
{
    for (auto* c : controls())
        EXPECT_FALSE(c->isVisible());
    EXPECT_FALSE(anyAttachment());
    EXPECT_EQ(panel.band, -1);

    useBand(2, (int) rd::Shape::bell, 500.0f);
    focus(2);
    for (auto* c : controls())
        EXPECT_TRUE(c->isVisible());

    // solo_band 3 solos band 2. Once the focus is cleared, the tick below must not show that solo
    // on the hidden button.
    setPlain("solo_band", 3.0f);
    focus(-1);
    for (auto* c : controls())
        EXPECT_FALSE(c->isVisible());
    EXPECT_FALSE(anyAttachment());

    // The tick has nothing to mirror.
    panel.timerCallback();
    EXPECT_FALSE(panel.soloButton.getToggleState());
}

// Which controls apply, for every shape with the band's dynamics off and on.
TEST_F(BandPanelTest, ControlsApplyPerShapeAndDynamicsState)
{
    for (int shape = 0; shape < rd::shapeNames.size(); ++shape)
    {
        for (const bool dyn : { false, true })
        {
            // Clearing the focus first makes each focus(5) a new binding that reads the parameters
            // just written.
            focus(-1);
            useBand(5, shape, 1000.0f);
            setBand(5, "dyn", dyn ? 1.0f : 0.0f);
            focus(5);

            const bool cut = shape == (int) rd::Shape::lowCut || shape == (int) rd::Shape::highCut;
            // Shape indices 0, 1, 3 and 7 carry gain. Only they enable the gain knob and the
            // dynamic switch, and the dynamics knobs and the sidechain and spectral switches also
            // need dyn on.
            const bool gainShape = shape == 0 || shape == 1 || shape == 3 || shape == 7;
            const bool dynamic = gainShape && dyn;
            const auto where = rd::shapeNames[shape] + (dyn ? " dyn" : "");

            EXPECT_EQ(panel.slopeBox.isEnabled(), cut) << where;
            EXPECT_EQ(panel.gainKnob.slider.isEnabled(), gainShape) << where;
            EXPECT_EQ(panel.dynamicToggle.button.isEnabled(), gainShape) << where;
            for (auto* knob : { &panel.thresholdKnob, &panel.rangeKnob, &panel.ratioKnob, &panel.attackKnob,
                                &panel.releaseKnob })
                EXPECT_EQ(knob->slider.isEnabled(), dynamic) << where << " " << knob->suffix;
            EXPECT_EQ(panel.sidechainToggle.button.isEnabled(), dynamic) << where;
            EXPECT_EQ(panel.spectralToggle.button.isEnabled(), dynamic) << where;

            // These controls apply to every shape and stay enabled whatever the shape or dynamics
            // state.
            for (juce::Component* c : std::initializer_list<juce::Component*> {
                     &panel.shapeBox, &panel.placementBox, &panel.freqKnob.slider, &panel.qKnob.slider,
                     &panel.bypassToggle.button, &panel.delayToggle.button, &panel.soloButton, &panel.deleteButton,
                     &panel.editDelayButton })
                EXPECT_TRUE(c->isEnabled()) << where;
            for (auto* knob : panel.knobs)
                EXPECT_TRUE(knob->caption.isEnabled()) << where;
            // Controls that don't apply are disabled, not hidden: every control stays visible for
            // every shape.
            for (auto* c : controls())
                EXPECT_TRUE(c->isVisible()) << where;
        }
    }
}

TEST_F(BandPanelTest, ShapeAndDynamicsChangesShowAtTheNextTick)
{
    useBand(1, (int) rd::Shape::lowCut, 80.0f);
    focus(1);
    ASSERT_TRUE(panel.slopeBox.isEnabled());
    ASSERT_FALSE(panel.gainKnob.slider.isEnabled());

    // Writing the parameter alone does not update which controls are enabled; the explicit tick
    // re-reads shape and dyn.
    setBand(1, "shape", (float) rd::Shape::bell);
    panel.timerCallback();
    EXPECT_FALSE(panel.slopeBox.isEnabled());
    EXPECT_TRUE(panel.gainKnob.slider.isEnabled());
    EXPECT_TRUE(panel.dynamicToggle.button.isEnabled());
    EXPECT_FALSE(panel.thresholdKnob.slider.isEnabled());

    setBand(1, "dyn", 1.0f);
    panel.timerCallback();
    EXPECT_TRUE(panel.thresholdKnob.slider.isEnabled());
    EXPECT_TRUE(panel.spectralToggle.button.isEnabled());
}

TEST_F(BandPanelTest, RebindingFollowsTheNewBandAndLeavesTheOldOneAlone)
{
    useBand(2, (int) rd::Shape::bell, 300.0f, 4.0f);
    useBand(13, (int) rd::Shape::highShelf, 8000.0f, -3.0f);
    setBand(13, "bypass", 1.0f);

    // Band 2 is shown first, so moving to band 13 is a real rebinding away from an existing
    // attachment.
    focus(2);
    EXPECT_DOUBLE_EQ(panel.gainKnob.slider.getValue(), 4.0);
    focus(13);
    EXPECT_EQ(panel.band, 13);
    EXPECT_DOUBLE_EQ(panel.gainKnob.slider.getValue(), -3.0);
    EXPECT_NEAR(panel.freqKnob.slider.getValue(), 8000.0, 0.5);
    // Combo box ids are one-based, so the shape index is offset by 1.
    EXPECT_EQ(panel.shapeBox.getSelectedId(), (int) rd::Shape::highShelf + 1);
    EXPECT_TRUE(panel.bypassToggle.button.getToggleState());
    // Band 2's stored values are untouched, so detaching from it wrote nothing back.
    EXPECT_FLOAT_EQ(band(2, "gain"), 4.0f);
    EXPECT_FLOAT_EQ(band(2, "freq"), 300.0f);
    EXPECT_FLOAT_EQ(band(2, "bypass"), 0.0f);

    // Band 14 takes palette colour 1, on the knobs and the band's own switches.
    for (auto* knob : panel.knobs)
        EXPECT_EQ(knob->slider.findColour(juce::Slider::rotarySliderFillColourId), juce::Colour(0xffbf5af2u));
    EXPECT_EQ(panel.dynamicToggle.button.findColour(juce::TextButton::buttonOnColourId), glass::palette(1));
    EXPECT_EQ(panel.delayToggle.button.findColour(juce::TextButton::buttonOnColourId), glass::palette(1));

    // The knob's own double-click values survive the rebinding.
    EXPECT_DOUBLE_EQ(panel.freqKnob.slider.getDoubleClickReturnValue(), 1000.0);
    EXPECT_DOUBLE_EQ(panel.releaseKnob.slider.getDoubleClickReturnValue(), 120.0);

    // A synchronous change now lands only on band 13's gain, through the new attachment.
    panel.gainKnob.slider.setValue(-6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(band(13, "gain"), -6.0f);
    EXPECT_FLOAT_EQ(band(2, "gain"), 4.0f);
}

TEST_F(BandPanelTest, SoloSolosThisBandOrTurnsSoloOffAndMirrorsTheParameter)
{
    putOnScreen();
    editortest::PeerMouse mouse(*editor);
    useBand(2, (int) rd::Shape::bell, 300.0f);
    useBand(4, (int) rd::Shape::bell, 900.0f);

    struct Step
    {
        int shown;
        float soloAfterClick;
    };
    // Each step focuses a band and clicks solo. On a band that isn't soloed the click stores band
    // + 1, and on the soloed band it stores 0. Clicking band 4 while band 2 is soloed moves the
    // solo to band 4, storing 5.
    for (const auto step : { Step { 2, 3.0f }, Step { 2, 0.0f }, Step { 2, 3.0f }, Step { 4, 5.0f } })
    {
        focus(step.shown);
        click(mouse, panel.soloButton);
        EXPECT_FLOAT_EQ(plain("solo_band"), step.soloAfterClick);
        // The button mirrors solo_band only after a tick, and it is lit when solo_band equals the
        // shown band + 1.
        panel.timerCallback();
        EXPECT_EQ(panel.soloButton.getToggleState(), step.soloAfterClick == (float) (step.shown + 1));
    }

    // Changes made outside the panel reach the button the same way, at the next tick.
    setPlain("solo_band", 3.0f);
    focus(2);
    panel.timerCallback();
    EXPECT_TRUE(panel.soloButton.getToggleState());
    setPlain("solo_band", 0.0f);
    panel.timerCallback();
    EXPECT_FALSE(panel.soloButton.getToggleState());
}

TEST_F(BandPanelTest, EchoSummaryReadsTimingAndFeedback)
{
    struct Case
    {
        bool on;
        int sync;
        float timeMs, feedback;
        const char* text;
    };
    // echoSummary is checked apart from the panel. Off gives No echo whatever the slot holds. Sync
    // 0 shows the time rounded to whole ms (249.6 becomes 250). Other sync indices show a note
    // value: 9 as 1/4, 7 as dotted 1/8, and the unknown 99 leaves the timing empty. Feedback is a
    // rounded percentage (0.554 becomes 55%).
    for (const auto c : { Case { false, 0, 300.0f, 0.5f, "No echo" }, Case { true, 0, 249.6f, 0.35f, "250 ms, 35% fb" },
                          Case { true, 9, 249.6f, 0.35f, "1/4, 35% fb" }, Case { true, 7, 80.0f, 0.554f, "1/8 D, 55% fb" },
                          Case { true, 99, 80.0f, 0.0f, ", 0% fb" } })
    {
        rd::DelaySlotSettings slot;
        slot.sync = c.sync;
        slot.timeMs = c.timeMs;
        slot.feedback = c.feedback;
        EXPECT_EQ(BandPanel::echoSummary(slot, c.on), c.text);
    }

    // On the panel: the band's own echo switch decides, whatever else is set.
    useBand(2, (int) rd::Shape::bell, 300.0f);
    focus(2);
    // Feedback is left at its current value, which the expected texts show as 35%.
    setPlain("b3_dlsync", 0.0f);
    setPlain("b3_dltime", 249.6f);
    panel.timerCallback();
    EXPECT_EQ(panel.echoLabel.getText(), "No echo");
    // Only b3_dlon turning on changes the text; the time and sync written before it were already
    // stored.
    setPlain("b3_dlon", 1.0f);
    panel.timerCallback();
    EXPECT_EQ(panel.echoLabel.getText(), "250 ms, 35% fb");
    setPlain("b3_dlsync", 7.0f);
    panel.timerCallback();
    EXPECT_EQ(panel.echoLabel.getText(), "1/8 D, 35% fb");
}

// Each thing a user does on the panel reaches the host as one gesture.
TEST_F(BandPanelTest, EachUserActionIsOneGesture)
{
    putOnScreen();
    useBand(2, (int) rd::Shape::bell, 300.0f);
    focus(2);

    struct Action
    {
        const char* name;
        const char* parameterId;
        std::function<void(editortest::PeerMouse&)> act;
        std::set<juce::String> alsoChanged = {};
    };
    // The actions run in order on the same band, so each one starts from the state the previous
    // one left.
    const std::vector<Action> actions {
        { "knob drag", "b3_freq",
          [&](editortest::PeerMouse& m) {
              auto& s = panel.freqKnob.slider;
              m.press(s, centreOf(s));
              m.drag(s, centreOf(s) + juce::Point<float>(0.0f, -20.0f));
              m.drag(s, centreOf(s) + juce::Point<float>(0.0f, -40.0f));
              m.release(s, centreOf(s) + juce::Point<float>(0.0f, -40.0f));
          } },
        { "switch", "b3_bypass", [&](editortest::PeerMouse& m) { click(m, panel.bypassToggle.button); } },
        { "dynamic switch", "b3_dyn", [&](editortest::PeerMouse& m) { click(m, panel.dynamicToggle.button); } },
        { "echo switch", "b3_dlon", [&](editortest::PeerMouse& m) { click(m, panel.delayToggle.button); } },
        { "placement", "b3_place",
          [&](editortest::PeerMouse&) { panel.placementBox.setSelectedId(4, juce::sendNotificationSync); } },
        { "solo", "solo_band", [&](editortest::PeerMouse& m) { click(m, panel.soloButton); } },
        // The band is soloed from the step before: deleting it clears the solo
        // too, outside any gesture, as every deletion of the soloed band does.
        { "delete", "b3_used", [&](editortest::PeerMouse& m) { click(m, panel.deleteButton); }, { "solo_band" } },
    };

    for (const auto& action : actions)
    {
        // A new mouse and recorder for each action, so the counts cover this action alone.
        editortest::PeerMouse mouse(*editor);
        HostRecorder host(processor);
        action.act(mouse);
        ASSERT_EQ(host.count(HostRecorder::Kind::begin), 1) << action.name;
        ASSERT_EQ(host.count(HostRecorder::Kind::end), 1) << action.name;
        EXPECT_EQ(host.idOf(host.events.front().index), action.parameterId) << action.name;
        // The expected ids are the action's parameter plus any listed side effects, so any other
        // change fails the comparison.
        auto changed = action.alsoChanged;
        changed.insert(action.parameterId);
        EXPECT_EQ(host.changedIds(), changed) << action.name;
    }
    EXPECT_FALSE(panel.freqKnob.slider.isVisible()) << "Delete took the band and the focus";
}

// Destroying an attachment in the middle of a drag would leave the host's
// gesture open: the rebinding waits for the button to come up.
TEST_F(BandPanelTest, ARebindDuringAKnobDragWaitsForTheRelease)
{
    putOnScreen();
    useBand(2, (int) rd::Shape::bell, 300.0f);
    useBand(6, (int) rd::Shape::bell, 3000.0f);
    focus(2);
    // A tick before the drag, so the panel starts the gesture with its binding to band 2 settled.
    panel.timerCallback();

    HostRecorder host(processor);
    editortest::PeerMouse mouse(*editor);
    auto& slider = panel.freqKnob.slider;
    const auto start = centreOf(slider);
    mouse.press(slider, start);
    mouse.drag(slider, start + juce::Point<float>(0.0f, -20.0f));
    // The attachment's address is kept to show that the rebinding below does not replace it while
    // the knob is held.
    const auto* attachment = panel.freqKnob.attachment.get();

    focus(6); // as when the host changes program while the knob is held
    EXPECT_EQ(panel.band, 2);
    EXPECT_EQ(panel.freqKnob.attachment.get(), attachment);
    EXPECT_EQ(editor->delayPage.getSelectedBand(), 6) << "the Delay page follows at once";
    panel.timerCallback();
    EXPECT_EQ(panel.band, 2) << "still held";

    // Dragging after the selection change must still move band 2, the band the gesture began on,
    // and leave band 6 alone.
    mouse.drag(slider, start + juce::Point<float>(0.0f, -50.0f));
    const float dragged = band(2, "freq");
    EXPECT_GT(dragged, 300.0f);
    EXPECT_FLOAT_EQ(band(6, "freq"), 3000.0f);

    mouse.release(slider, start + juce::Point<float>(0.0f, -50.0f));
    // Counts events of one kind for one parameter id, so the per-id counts and the totals below
    // together rule out a gesture on any other parameter.
    auto gestures = [&host](HostRecorder::Kind kind, const char* id) {
        int n = 0;
        for (const auto& e : host.events)
            n += e.kind == kind && host.idOf(e.index) == id ? 1 : 0;
        return n;
    };
    EXPECT_EQ(gestures(HostRecorder::Kind::begin, "b3_freq"), 1);
    EXPECT_EQ(gestures(HostRecorder::Kind::end, "b3_freq"), 1);
    EXPECT_EQ(host.count(HostRecorder::Kind::begin), 1);
    EXPECT_EQ(host.count(HostRecorder::Kind::end), 1);

    // Only the first tick after the release performs the deferred rebinding to band 6. The slider
    // then shows band 6's value, and band 2 keeps the dragged one.
    panel.timerCallback();
    EXPECT_EQ(panel.band, 6);
    EXPECT_NEAR(slider.getValue(), 3000.0, 0.5);
    EXPECT_FLOAT_EQ(band(2, "freq"), dragged);
    EXPECT_EQ(host.count(HostRecorder::Kind::begin), host.count(HostRecorder::Kind::end));
}

TEST_F(BandPanelTest, LaysOutItsColumnsAtTheDefaultSizeAndWhenNarrow)
{
    // At the default editor size the panel is a 1280 by 130 strip at y 610, and the rectangles
    // below are its columns in panel coordinates.
    ASSERT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 610, 1280, 130));
    EXPECT_EQ(panel.shapeBox.getBounds(), juce::Rectangle<int>(76, 10, 130, 24));
    EXPECT_EQ(panel.slopeBox.getY(), 53);
    EXPECT_EQ(panel.placementBox.getY(), 96);
    EXPECT_EQ(panel.freqKnob.caption.getBounds(), juce::Rectangle<int>(218, 10, 76, 16));
    EXPECT_EQ(panel.freqKnob.slider.getBounds(), juce::Rectangle<int>(218, 26, 76, 94));
    EXPECT_EQ(panel.qKnob.slider.getX(), 370);
    EXPECT_EQ(panel.bypassToggle.button.getBounds(), juce::Rectangle<int>(454, 15, 80, 28));
    EXPECT_EQ(panel.soloButton.getBounds(), juce::Rectangle<int>(454, 51, 80, 28));
    EXPECT_EQ(panel.deleteButton.getBounds(), juce::Rectangle<int>(454, 87, 80, 28));
    EXPECT_EQ(panel.dynamicToggle.button.getBounds(), juce::Rectangle<int>(554, 15, 90, 28));
    EXPECT_EQ(panel.spectralToggle.button.getY(), 51);
    EXPECT_EQ(panel.sidechainToggle.button.getY(), 87);
    EXPECT_EQ(panel.thresholdKnob.slider.getX(), 652);
    EXPECT_EQ(panel.releaseKnob.slider.getX(), 956);
    EXPECT_EQ(panel.echoDividerX, 1042);
    EXPECT_EQ(panel.delayToggle.button.getBounds(), juce::Rectangle<int>(1052, 15, 100, 28));
    EXPECT_EQ(panel.echoLabel.getBounds(), juce::Rectangle<int>(1052, 51, 100, 28));
    EXPECT_EQ(panel.editDelayButton.getBounds(), juce::Rectangle<int>(1052, 87, 100, 28));

    // 476 px inside: the button column gets 34 px, and everything after it none.
    panel.setSize(500, 130);
    // When narrow, the button column starts 23 px left of its default x, the dynamics column
    // starts 45 px left of 488, and the last knob gets no width.
    EXPECT_EQ(panel.bypassToggle.button.getBounds(), juce::Rectangle<int>(454 - 23, 15, 80, 28));
    EXPECT_EQ(panel.dynamicToggle.button.getX(), 488 - 45);
    EXPECT_EQ(panel.releaseKnob.slider.getWidth(), 0);
}

TEST_F(BandPanelTest, PaintsTheHintWithoutABandAndTheBandsTitleWithOne)
{
    // The hint is centred in the panel; with a band the centre is Q's knob
    // area and the orb sits in the title column.
    auto snapshot = [&] { return panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f); };
    // Counts pixels brighter than 0.4 in an area, as a coarse test of whether text or the orb was
    // painted there.
    auto brightPixelsIn = [](const juce::Image& image, juce::Rectangle<int> area) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt(x, y).getBrightness() > 0.4f ? 1 : 0;
        return n;
    };
    const juce::Rectangle<int> hintRow { 300, 55, 680, 20 };
    const juce::Rectangle<int> orb { 35, 44, 18, 18 };

    // Without a band the hint row must hold bright text, and the orb area must stay dark.
    const auto empty = snapshot();
    EXPECT_GT(brightPixelsIn(empty, hintRow), 50);
    EXPECT_EQ(brightPixelsIn(empty, orb), 0);

    useBand(0, (int) rd::Shape::bell, 300.0f);
    focus(0);
    // With band 0 focused, the orb appears in the title column.
    const auto shown = snapshot();
    EXPECT_GT(brightPixelsIn(shown, orb), 10);
}
} // namespace
