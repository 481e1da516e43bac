/*
 * Tests for the tape page of the editor. They cover knob bindings, layout, the two band handles in
 * the band display, the reel and rotor animation driven by timerCallback, buttons that mirror and
 * write parameters, the tone curve, and painting from cached layers. Fixture tests set parameters
 * through setPlain and read back what the host saw through a HostRecorder, which logs begin,
 * change and end gesture events with parameter indices. Most mouse tests call the page's handlers
 * directly; one routes real events through a desktop peer. Painting tests compare whole images by
 * their largest per-channel difference.
 */
#include <gtest/gtest.h>

#include "ImageCompare.h"

#include "EditorTestSupport.h"
#include "HostRecorder.h"
#include "editor/pages/TapePage.h"

#include <cmath>

namespace
{
using rdtest::HostRecorder;

// A pressed event carries the left-button modifier; a release carries none, as a real mouseUp
// does.
juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> at, bool buttonDown)
{
    return editortest::mouseEvent(c, at, buttonDown ? juce::ModifierKeys::leftButtonModifier : 0);
}

// The page as the editor lays it out in its default 1280 x 740 window.
struct TapePageTest : editortest::EditorFixture
{
    // A reference into the editor. It is only valid while the editor lives, so the test that
    // resets the editor does not touch the page afterwards.
    TapePage& page = editor->tapePage;

    // Maps a frequency to its x inside bandArea. The drag test's numbers imply a log scale from 20
    // Hz at x 30 to 20 kHz at x 240, so 300 Hz sits near x 112.
    float handleX(double hz) const { return TapePage::bandX(page.bandArea, hz); }
    // 540 at the default layout, where the display spans y 510 to 570.
    float bandMidY() const { return page.bandArea.getCentreY(); }

    // Calls the handlers directly. There is no peer, so nothing about mouse capture or event
    // dispatch is exercised here.
    void press(juce::Point<float> at) { page.mouseDown(mouseAt(page, at, true)); }
    void drag(juce::Point<float> to) { page.mouseDrag(mouseAt(page, to, true)); }
    void release(juce::Point<float> at) { page.mouseUp(mouseAt(page, at, false)); }

    // Band-only mode is switched on first, because the handles cannot be grabbed in whole-track
    // mode (see the last hit-test case).
    void useBand(float lowHz, float highHz)
    {
        setPlain("adt_band", 1.0f);
        setPlain("adt_lo", lowHz);
        setPlain("adt_hi", highHz);
    }
};

// Pairs every knob, in on-page order, with its caption and parameter ID. Each knob must show its
// caption, sit on the page, have a tooltip, return to the parameter's default on double click, and
// write only its own parameter.
TEST_F(TapePageTest, EveryKnobDrivesItsParameterAndReturnsToItsDefault)
{
    struct Row { const char* caption; const char* id; };
    const std::vector<Row> rows {
        { "DRIVE", "tape_drive" },      { "BIAS", "tape_bias" },         { "HEAD BUMP", "tape_bump" },
        { "HF LOSS", "tape_hf" },       { "WOW & FLUTTER", "tape_wow" }, { "HISS", "tape_hiss" },
        { "MIX", "tape_mix" },          { "DELAY", "adt_delay" },        { "DEPTH", "adt_depth" },
        { "RATE", "adt_rate" },         { "DRIFT", "adt_drift" },        { "FEEDBACK", "adt_fb" },
        { "SPREAD", "adt_spread" },     { "TONE", "adt_tone" },          { "LEVEL", "adt_level" },
        { "SPEED", "adt_rotspeed" },    { "DEPTH", "adt_rotdepth" },     { "WOBBLE", "adt_rotwobble" },
        { "DRIVE", "adt_rotdrive" },    { "HORN PEAK", "adt_rothorn" },  { "DISTANCE", "adt_rotdist" },
        { "BALANCE", "adt_rotbal" },    { "SPREAD", "adt_rotspread" },
    };

    std::vector<PageKnob*> knobs;
    // Walks the three knob arrays through raw pointers. It takes 7 knobs from the tape strip and 8
    // from each of the others, giving 23, which the ASSERT checks against the rows.
    for (auto* group : { page.tapeKnobs.data(), page.adtKnobs.data(), page.rotaryKnobs.data() })
        for (size_t i = 0; i < (group == page.tapeKnobs.data() ? 7u : 8u); ++i)
            knobs.push_back(&group[i]);
    ASSERT_EQ(knobs.size(), rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(rows[i].id);
        auto& knob = *knobs[i];
        auto& p = parameter(rows[i].id);
        EXPECT_EQ(knob.caption.getText(), rows[i].caption);
        EXPECT_EQ(knob.slider.getParentComponent(), &page);
        EXPECT_TRUE(knob.slider.getTooltip().isNotEmpty());

        EXPECT_TRUE(knob.slider.isDoubleClickReturnEnabled());
        // The default is normalised, so it is converted into the slider's plain range before the
        // comparison.
        EXPECT_NEAR(knob.slider.getDoubleClickReturnValue(), p.convertFrom0to1(p.getDefaultValue()), 1e-4);

        // A fresh recorder per row, so only this knob's writes are counted.
        HostRecorder host(processor);
        // 37 % of the way through the slider's range. A synchronous notification makes the change
        // reach the host before the check below.
        knob.slider.setValue(knob.slider.getMinimum() + 0.37 * (knob.slider.getMaximum() - knob.slider.getMinimum()),
                             juce::sendNotificationSync);
        EXPECT_EQ(host.changedIds(), std::set<juce::String> { rows[i].id });
    }
}

TEST_F(TapePageTest, LayoutAtTheDefaultWindowSize)
{
    // Page and area bounds at 1280 x 740. The page starts below the editor's 40 px bar, and its
    // own topBar fills y 0 to 40. The reel takes 40 % of the width (512 px) and the tone plot
    // takes the rest. The knob strip is 120 px tall and the bottom area gets the remaining 264 px.
    // The bottom panels are inset by 14 px at the sides and 10 px at the top and bottom.
    ASSERT_EQ(page.getBounds(), juce::Rectangle<int>(0, 40, 1280, 700));
    EXPECT_EQ(page.topBar, juce::Rectangle<int>(0, 0, 1280, 40));
    EXPECT_EQ(page.reelArea, juce::Rectangle<int>(0, 40, 512, 276));
    EXPECT_EQ(page.toneArea, juce::Rectangle<int>(512, 40, 768, 276));
    EXPECT_EQ(page.tapeKnobArea, juce::Rectangle<int>(0, 316, 1280, 120));
    // Seven 110 px knobs take 770 px, and (1280 - 770) / 2 = 255 centres them.
    EXPECT_EQ(page.tapeKnobs[0].slider.getX(), 255);
    EXPECT_EQ(page.tapeKnobs[0].slider.getWidth(), 110);
    EXPECT_EQ(page.bottomArea, juce::Rectangle<int>(0, 436, 1280, 264));
    EXPECT_EQ(page.adtArea, juce::Rectangle<int>(14, 446, 802, 244));
    EXPECT_EQ(page.rotaryArea, juce::Rectangle<int>(826, 446, 440, 244));
    EXPECT_EQ(page.rotorIcon, juce::Rectangle<float>(1225.0f, 453.0f, 28.0f, 28.0f));
    EXPECT_EQ(page.adtKnobs[0].slider.getX(), 260);
    EXPECT_EQ(page.adtKnobs[0].slider.getWidth(), 68);
    EXPECT_EQ(page.bandArea, juce::Rectangle<float>(30.0f, 510.0f, 210.0f, 60.0f));

    // At 560 px tall, 560 - 40 - 120 = 400 px are left. The bottom area takes 230 of them and the
    // reel and tone areas get 170, much as 540 splits into 264 and 276 above.
    page.setSize(1240, 560);
    EXPECT_EQ(page.bottomArea.getHeight(), 230);
    EXPECT_EQ(page.reelArea.getHeight(), 170);
    EXPECT_EQ(page.toneArea.getHeight(), 170);
}

// Hit testing the handles. A press grabs a handle within 10 px horizontally, inclusive. Vertically
// the zone reaches 6 px above the display but not 6 px below it. When both handles coincide, the
// low one (0) wins. At 1000 and 1100 Hz the high handle sits about 2.9 px to the right, so a press
// 6 px right of the low handle is nearer the high one.
TEST_F(TapePageTest, PressesGrabTheNearestHandleWithinTenPixels)
{
    struct Case { const char* what; bool bandOnly; float lowHz, highHz; float dx; float y; int handle; };
    const float mid = 540.0f; // the band display runs from y 510 to 570
    for (const auto& c : { Case { "on the low handle", true, 300, 8000, 0.0f, mid, 0 },
                           Case { "10 px right of the low handle", true, 300, 8000, 10.0f, mid, 0 },
                           Case { "10.5 px right of the low handle", true, 300, 8000, 10.5f, mid, -1 },
                           Case { "10 px left of the low handle", true, 300, 8000, -10.0f, mid, 0 },
                           Case { "6 px above the display", true, 300, 8000, 0.0f, 504.0f, 0 },
                           Case { "7 px above the display", true, 300, 8000, 0.0f, 503.0f, -1 },
                           Case { "6 px below the display", true, 300, 8000, 0.0f, 576.0f, -1 },
                           Case { "both handles at one place", true, 1000, 1000, 0.0f, mid, 0 },
                           Case { "nearer the high handle", true, 1000, 1100, 6.0f, mid, 1 },
                           Case { "whole track", false, 300, 8000, 0.0f, mid, -1 } })
    {
        SCOPED_TRACE(c.what);
        setPlain("adt_band", c.bandOnly ? 1.0f : 0.0f);
        setPlain("adt_lo", c.lowHz);
        setPlain("adt_hi", c.highHz);
        // Every case measures its offset from the low handle's x.
        const juce::Point<float> at(handleX(c.lowHz) + c.dx, c.y);

        HostRecorder host(processor);
        page.mouseMove(mouseAt(page, at, false));
        EXPECT_EQ(page.hoverHandle, c.handle);
        // The resize cursor shows exactly when a handle is hovered.
        EXPECT_EQ(page.getMouseCursor() == juce::MouseCursor::LeftRightResizeCursor, c.handle >= 0);

        press(at);
        EXPECT_EQ(page.dragHandle, c.handle);
        // A drag 300 px to the left, past the display's left end. It changes a parameter only if a
        // handle was grabbed.
        drag(at + juce::Point<float>(-300.0f, 0.0f));
        release(at);
        EXPECT_EQ(page.dragHandle, -1);
        // A grab opens and closes exactly one gesture; a miss sends nothing.
        EXPECT_EQ(host.count(HostRecorder::Kind::begin), c.handle >= 0 ? 1 : 0);
        EXPECT_EQ(host.count(HostRecorder::Kind::end), c.handle >= 0 ? 1 : 0);
        if (c.handle < 0)
        {
            EXPECT_TRUE(host.changedIds().empty());
        }
        // Clearing the hover here means every case starts with no handle hovered.
        page.mouseExit(mouseAt(page, { 0.0f, 0.0f }, false));
        EXPECT_EQ(page.hoverHandle, -1);
    }
}

// Dragging clamps a handle to the display's frequency range and to a third of an octave (a factor
// of 1.26) from the other handle. For example, the high handle dragged to x 170 is 140/210 = 2/3
// along the log scale, which gives 20 x 1000^(2/3) = 2000 Hz.
TEST_F(TapePageTest, DraggedHandlesStayInTheDisplayAndApartFromEachOther)
{
    struct Step { float x; float expectedHz; };
    struct Case { const char* what; const char* id; double grabHz; std::vector<Step> steps; };
    const float left = 30.0f, right = 240.0f;
    const std::vector<Case> cases {
        { "low handle", "adt_lo", 300.0,
          { { right - 10.0f, 8000.0f / 1.26f },   // past the high handle: stops a third of an octave below it
            { left - 200.0f, 20.0f },             // past the left end
            { left + 105.0f, 632.456f } } },      // the middle of the display: 20 Hz x 1000^0.5
        { "high handle", "adt_hi", 8000.0,
          { { right + 500.0f, 20000.0f },         // past the right end
            { left, 300.0f * 1.26f },             // past the low handle
            { left + 140.0f, 20.0f * (float) std::pow(1000.0, 2.0 / 3.0) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        useBand(300.0f, 8000.0f);
        const juce::Point<float> grab(handleX(c.grabHz), bandMidY());

        HostRecorder host(processor);
        press(grab);
        for (const auto& step : c.steps)
        {
            // 40 px below the centre is outside the grab zone, yet the grabbed handle keeps
            // following the mouse.
            drag({ step.x, bandMidY() + 40.0f }); // height does not matter once grabbed
            // The tolerance is 0.2 % of the expected frequency.
            EXPECT_NEAR(plain(c.id), step.expectedHz, step.expectedHz * 2e-3f) << "to x " << step.x;
        }
        release({ c.steps.back().x, bandMidY() });

        // However many steps there are, the whole drag must be a single gesture on the dragged
        // handle's parameter: begin first, end last, and no other ID changed.
        ASSERT_FALSE(host.events.empty());
        EXPECT_EQ(host.count(HostRecorder::Kind::begin), 1);
        EXPECT_EQ(host.count(HostRecorder::Kind::end), 1);
        EXPECT_EQ(host.events.front().kind, HostRecorder::Kind::begin);
        EXPECT_EQ(host.events.back().kind, HostRecorder::Kind::end);
        EXPECT_EQ(host.idOf(host.events.front().index), c.id);
        EXPECT_EQ(host.changedIds(), std::set<juce::String> { c.id });
    }
}

TEST_F(TapePageTest, HandleDragThroughTheWindowIsOneGesture)
{
    // A desktop peer is needed so that PeerMouse can send real mouse events, which the page
    // receives by normal dispatch.
    editor->addToDesktop(0);
    editor->setVisible(true);
    editor->showPage(pageTape);
    useBand(300.0f, 8000.0f);
    ASSERT_TRUE(page.isShowing());

    HostRecorder host(processor);
    {
        editortest::PeerMouse mouse(*editor);
        const juce::Point<float> grab(handleX(8000.0), bandMidY());
        // Two drags between one press and one release must still produce one begin and one end.
        mouse.press(page, grab);
        mouse.drag(page, grab + juce::Point<float>(-20.0f, 0.0f));
        mouse.drag(page, grab + juce::Point<float>(-40.0f, 3.0f));
        mouse.release(page, grab + juce::Point<float>(-40.0f, 3.0f));
    }
    EXPECT_EQ(host.count(HostRecorder::Kind::begin), 1);
    EXPECT_EQ(host.count(HostRecorder::Kind::end), 1);
    EXPECT_EQ(host.changedIds(), std::set<juce::String> { "adt_hi" });
    // The high handle moved left by 40 px but cannot pass a third of an octave above the low one.
    EXPECT_LT(plain("adt_hi"), 8000.0f);
    EXPECT_GT(plain("adt_hi"), 300.0f * 1.26f);
}

TEST_F(TapePageTest, ClosingThePageMidDragEndsTheGesture)
{
    useBand(300.0f, 8000.0f);
    HostRecorder host(processor);
    press({ handleX(300.0), bandMidY() });
    drag({ handleX(300.0) + 20.0f, bandMidY() });
    // Destroys the editor while the handle is still held. The page must send the gesture's end
    // itself, or the host would be left with an open gesture.
    editor.reset();
    EXPECT_EQ(host.count(HostRecorder::Kind::begin), 1);
    EXPECT_EQ(host.count(HostRecorder::Kind::end), 1);
}

// advanceReel must keep the angle wrapped into [0, reelPeriod) while still moving by the same
// step. At speed setting 2 that step is 0.2 per tick.
TEST(TapeReels, AngleStaysSmallAndKeepsTurningAfterAVeryLongRun)
{
    // Twenty million ticks at 30 ips: more than a week at 30 ticks a second,
    // far past the point where an unwrapped float stops advancing.
    float angle = 0.0f;
    float previous = 0.0f;
    for (int i = 0; i < 20'000'000; ++i)
    {
        previous = angle;
        angle = TapePage::advanceReel(angle, 2);
    }
    ASSERT_TRUE(std::isfinite(angle));
    EXPECT_GE(angle, 0.0f);
    EXPECT_LT(angle, TapePage::reelPeriod);
    // The difference is taken modulo the period, so a wrap between the last two ticks still reads
    // as a 0.2 step.
    const float step = std::fmod(angle - previous + TapePage::reelPeriod, TapePage::reelPeriod);
    EXPECT_NEAR(step, 0.2f, 1e-3f);

    // Both reels look the same on either side of the wrap: the left one has a
    // window every third of a turn, the right one turns 1.4 times as fast.
    const double thirdTurn = juce::MathConstants<double>::twoPi / 3.0;
    for (const double factor : { 1.0, 1.4 })
    {
        // The wrap must be invisible on both reels. The period, and 1.4 times the period, must
        // each be a whole number of third turns to within 1e-5.
        const double windows = TapePage::reelPeriod * factor / thirdTurn;
        EXPECT_NEAR(windows, std::round(windows), 1e-5) << factor;
    }
}

TEST_F(TapePageTest, ReelsTurnOnlyWhileTheTapePlaysAndTheLevelHoldDecays)
{
    // Speed setting 1, where a tick turns the reels by 0.1.
    setPlain("tape_on", 1.0f);
    setPlain("tape_speed", 1.0f);

    processor.tape.outputPeak.store(0.5f);
    page.reelAngle = 4.0e6f; // where a float step of 0.1 is lost in rounding
    // A huge angle is brought back into the period on the next tick. levelHold takes the new peak
    // of 0.5 at once.
    page.timerCallback();
    EXPECT_GE(page.reelAngle, 0.0f);
    EXPECT_LT(page.reelAngle, TapePage::reelPeriod);
    EXPECT_FLOAT_EQ(page.levelHold, 0.5f);

    page.reelAngle = 1.0f;
    page.timerCallback();
    EXPECT_NEAR(page.reelAngle, 1.1f, 1e-6f);

    processor.tape.outputPeak.store(0.0001f); // silent
    // With the output this quiet, the reels stand still even though the tape is on, and the hold
    // decays by a factor of 0.85 per tick: 0.5 becomes 0.425.
    page.timerCallback();
    EXPECT_FLOAT_EQ(page.reelAngle, 1.1f);
    EXPECT_FLOAT_EQ(page.levelHold, 0.5f * 0.85f);

    processor.tape.outputPeak.store(0.5f);
    setPlain("tape_on", 0.0f);
    // With the tape off, a loud output does not turn the reels either.
    page.timerCallback();
    EXPECT_FLOAT_EQ(page.reelAngle, 1.1f);
}

TEST_F(TapePageTest, ButtonsFollowTheParametersWithinOneTick)
{
    // One tick is enough for every button to mirror the parameters set here.
    setPlain("tape_speed", 2.0f);
    setPlain("adt_on", 0.0f);
    setPlain("adt_rot", 1.0f);
    setPlain("adt_rotall", 0.0f);
    setPlain("adt_rotstop", 1.0f);
    setPlain("adt_rotfast", 1.0f);
    page.timerCallback();

    EXPECT_FALSE(page.speedButtons[0].getToggleState());
    EXPECT_FALSE(page.speedButtons[1].getToggleState());
    EXPECT_TRUE(page.speedButtons[2].getToggleState());
    EXPECT_TRUE(page.allButton.getToggleState()) << "the copy needs the double tracker";
    EXPECT_FALSE(page.copyButton.getToggleState());
    EXPECT_FALSE(page.copyButton.isEnabled());
    EXPECT_TRUE(page.allButton.isEnabled());
    // When both stop and fast are set, only the stop button shows as on.
    EXPECT_TRUE(page.stopButton.getToggleState());
    EXPECT_FALSE(page.slowButton.getToggleState());
    EXPECT_FALSE(page.fastButton.getToggleState());

    // With the cabinet off, all five rotary buttons are disabled, and so are the rotary sliders.
    // Their captions stay enabled.
    setPlain("adt_on", 1.0f);
    setPlain("adt_rot", 0.0f);
    page.timerCallback();
    EXPECT_TRUE(page.copyButton.getToggleState());
    EXPECT_FALSE(page.allButton.getToggleState());
    for (auto* b : { &page.copyButton, &page.allButton, &page.stopButton, &page.slowButton, &page.fastButton })
        EXPECT_FALSE(b->isEnabled()) << b->getButtonText();
    for (auto& knob : page.rotaryKnobs)
    {
        EXPECT_FALSE(knob.slider.isEnabled());
        EXPECT_TRUE(knob.caption.isEnabled());
    }
}

TEST_F(TapePageTest, ButtonActionsWriteOneGestureEachAndOnlyFromTheButtonTurnedOn)
{
    // These settings enable the rotary buttons. adt_on (set after the case list is built) enables
    // the copy button.
    setPlain("adt_rot", 1.0f);
    setPlain("adt_rotstop", 1.0f);
    setPlain("adt_rotfast", 1.0f);
    page.timerCallback();

    // Each click must write its parameters in order, each as its own begin, change, end triple.
    // Slow writes two parameters: stop 0, then fast 0.
    struct Case { juce::Button* button; std::vector<std::pair<juce::String, float>> writes; };
    const std::vector<Case> cases {
        { &page.slowButton, { { "adt_rotstop", 0.0f }, { "adt_rotfast", 0.0f } } },
        { &page.fastButton, { { "adt_rotstop", 0.0f }, { "adt_rotfast", 1.0f } } },
        { &page.stopButton, { { "adt_rotstop", 1.0f } } },
        { &page.speedButtons[0], { { "tape_speed", 0.0f } } },
        { &page.speedButtons[2], { { "tape_speed", 2.0f } } },
        { &page.speedButtons[2], { { "tape_speed", 2.0f } } }, // again: the same value, written again
        { &page.bandOnlyButton, { { "adt_band", 1.0f } } },
        { &page.wholeTrackButton, { { "adt_band", 0.0f } } },
        { &page.copyButton, { { "adt_rotall", 0.0f } } },
        { &page.allButton, { { "adt_rotall", 1.0f } } },
    };
    setPlain("adt_on", 1.0f);
    page.timerCallback();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button->getButtonText());
        HostRecorder host(processor);
        c.button->triggerClick();
        // Lets messages queued by the click run before the recorded events are checked.
        editortest::pumpMessages();

        std::vector<HostRecorder::Kind> expectedKinds;
        for (size_t i = 0; i < c.writes.size(); ++i)
            expectedKinds.insert(expectedKinds.end(), { HostRecorder::Kind::begin, HostRecorder::Kind::change,
                                                        HostRecorder::Kind::end });
        std::vector<HostRecorder::Kind> kinds;
        std::vector<juce::String> ids;
        for (const auto& e : host.events)
        {
            kinds.push_back(e.kind);
            // Only begin events are used to collect IDs, one per written parameter and in write
            // order.
            if (e.kind == HostRecorder::Kind::begin)
                ids.push_back(host.idOf(e.index));
        }
        EXPECT_EQ(kinds, expectedKinds);
        ASSERT_EQ(ids.size(), c.writes.size());
        for (size_t i = 0; i < c.writes.size(); ++i)
        {
            EXPECT_EQ(ids[i], c.writes[i].first);
            EXPECT_FLOAT_EQ(plain(c.writes[i].first), c.writes[i].second);
        }
        // After a tick, the clicked button must show as the one turned on.
        page.timerCallback();
        EXPECT_TRUE(c.button->getToggleState());
    }
}

TEST_F(TapePageTest, RotorCoastsToAStopWhenTheCabinetGoesOff)
{
    // With the cabinet on and fast, 200 ticks bring the rotor to a steady speed of 0.22.
    setPlain("adt_rot", 1.0f);
    setPlain("adt_rotfast", 1.0f);
    setPlain("adt_rotspeed", 100.0f);
    for (int i = 0; i < 200; ++i)
        page.timerCallback();
    EXPECT_NEAR(page.rotorSpeed, 0.22f, 1e-4f);

    setPlain("adt_rot", 0.0f);
    const float before = page.rotorSpeed;
    // With the cabinet off, the speed falls by a factor of 0.92 per tick (0.22 becomes 0.2024).
    // After 10000 ticks it is below 1e-6, and the angle stays wrapped into [0, 2pi).
    page.timerCallback();
    EXPECT_NEAR(page.rotorSpeed, before * 0.92f, 1e-6f);
    for (int i = 0; i < 10000; ++i)
        page.timerCallback();
    EXPECT_GE(page.rotorAngle, 0.0f);
    EXPECT_LT(page.rotorAngle, juce::MathConstants<float>::twoPi);
    EXPECT_LT(page.rotorSpeed, 1e-6f);
}

TEST_F(TapePageTest, ToneCurveFollowsTheSettingsAndStaysOnThePlot)
{
    // A sample rate of 0 stands for an unprepared processor. The curve must then fall back to 48
    // kHz rather than designing filters at zero.
    processor.currentSampleRate.store(0.0);
    setPlain("tape_bump", 0.0f);
    page.timerCallback();
    // A reference to the page's prepared curve; later ticks update it in place, so curve is read
    // again below.
    const auto& curve = page.preparedToneCurve();
    EXPECT_DOUBLE_EQ(curve.sampleRate, 48000.0) << "before preparation the filters are designed at 48 kHz";
    const auto flatBounds = curve.curve.getBounds();

    // Everything that moves the curve a lot: the levels leave -9..+9 dB and
    // are held at the plot's edges.
    setPlain("tape_bump", 100.0f);
    setPlain("tape_hf", 100.0f);
    setPlain("tape_speed", 0.0f);
    page.timerCallback();
    const auto bounds = curve.curve.getBounds();
    EXPECT_NE(bounds, flatBounds) << "the curve is prepared again when a setting moves";
    // The curve's vertical extent must stay within the plot, and its bottom must touch the plot's
    // bottom. Horizontally it must span the plot from edge to edge.
    EXPECT_GE(bounds.getY(), curve.plot.getY() - 1e-3f);
    EXPECT_LE(bounds.getBottom(), curve.plot.getBottom() + 1e-3f);
    EXPECT_NEAR(bounds.getBottom(), curve.plot.getBottom(), 1e-3f) << "the high cut falls below -9 dB";
    EXPECT_NEAR(bounds.getX(), curve.plot.getX(), 1e-3f);
    EXPECT_NEAR(bounds.getRight(), curve.plot.getRight(), 1e-3f);
}

TEST_F(TapePageTest, TapeOffOverlayDimsTheTransportAndTheToneCurveOnly)
{
    struct Brightness { float title, bottom; };
    // Paints the whole page into a cleared RGB image with the tape on or off, and returns the
    // brightest pixel of two regions.
    const auto paintWithTape = [&](bool on) {
        setPlain("tape_on", on ? 1.0f : 0.0f);
        page.timerCallback();
        juce::Image image(juce::Image::RGB, page.getWidth(), page.getHeight(), true);
        {
            juce::Graphics g(image);
            page.paintEntireComponent(g, false);
        }
        const auto brightest = [&](juce::Rectangle<int> area) {
            float most = 0.0f;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    most = juce::jmax(most, image.getPixelAt(x, y).getBrightness());
            return most;
        };
        // The white title of the tone curve, and everything below the knob strip.
        return Brightness { brightest({ page.toneArea.getX() + 14, page.toneArea.getY() + 8, 120, 16 }),
                            brightest(page.bottomArea) };
    };

    const auto on = paintWithTape(true);
    const auto off = paintWithTape(false);
    EXPECT_GT(on.title, 0.9f);
    EXPECT_LT(off.title, 0.5f);
    // The tape-off overlay must leave everything below the knob strip exactly as bright as before.
    EXPECT_FLOAT_EQ(off.bottom, on.bottom);
}
} // namespace

namespace
{
using editortest::paintedPage;

int largestDifference(const juce::Image& a, const juce::Image& b)
{
    // Tests in this namespace allow a difference of 3, taken as rounding.
    return imagetest::largestChannelDifference(a, b);
}

// What stays the same is drawn once and copied afterwards: the copies must
// show everything the drawing did (no glow cut off at a piece's edge).
TEST_F(TapePageTest, CopiedPiecesLookAsDrawnOnes)
{
    // Tape, tracker and cabinet all on, so every piece the page caches gets drawn.
    setPlain("tape_on", 1.0f);
    setPlain("adt_on", 1.0f);
    setPlain("adt_rot", 1.0f);
    useBand(20.0f, 20000.0f); // handles and their glow at both ends of the display
    // Hovering the high handle adds its glow at the display's right end.
    page.hoverHandle = 1;
    page.timerCallback();

    // The first paint draws everything directly and the third paints from the layers. They must
    // match to within rounding.
    const auto drawn = paintedPage(page);
    paintedPage(page); // draws the pieces into their layers
    const auto copied = paintedPage(page);
    EXPECT_LE(largestDifference(drawn, copied), 3) << "no more than rounding";
}

// A tick repaints only the live areas, mostly from copies (the flanges but
// near their windows, the backgrounds); after many of them, with the reels
// turning and the tone curve moving, the page looks as drawn afresh.
TEST_F(TapePageTest, TickRepaintsLookAsTheWholePageDrawnAfresh)
{
    setPlain("tape_on", 1.0f);
    setPlain("adt_on", 1.0f);
    setPlain("adt_rot", 1.0f);
    setPlain("adt_rotfast", 1.0f);
    useBand(300.0f, 8000.0f);
    page.timerCallback();

    // The first full paint becomes the image that each tick's partial repaints are drawn over.
    auto shown = paintedPage(page);
    paintedPage(page); // the layers in use from here on
    for (int tick = 0; tick < 25; ++tick)
    {
        // The tone curve moves with the rate (a knob would repaint itself as well).
        processor.currentSampleRate.store(tick % 5 == 0 ? 44100.0 + 100.0 * tick : 48000.0);
        processor.tape.outputPeak.store(0.5f);
        const float angle = page.reelAngle;
        page.timerCallback();
        ASSERT_NE(page.reelAngle, angle) << "the reels turn";
        juce::Graphics g(shown);
        // Each tick repaints only the live areas with the tone area included. Anything outside
        // them must already be correct from earlier paints.
        g.reduceClipRegion(page.liveAreas(true, false));
        page.paintEntireComponent(g, false);
    }

    // After 25 ticks, the patched image must match a page painted from scratch.
    const auto afresh = editortest::paintedAfresh(page);
    EXPECT_LE(largestDifference(shown, afresh), 3) << "no more than rounding";
}

TEST_F(TapePageTest, TickRepaintsWhatMovesAndLeavesTheControlsAlone)
{
    // Without the tone or bottom flags, the live areas must cover the reels and the rotor icon.
    // They must also cover a 16 px strip starting 18 px below the band display, and the display
    // grown by 12 px for its glow.
    const auto steady = page.liveAreas(false, false);
    EXPECT_TRUE(steady.containsRectangle(page.reelArea));
    EXPECT_TRUE(steady.containsRectangle(page.rotorIcon.getSmallestIntegerContainer()));
    const auto delayLine = juce::Rectangle<float>(page.bandArea.getX(), page.bandArea.getBottom() + 18.0f,
                                                  page.bandArea.getWidth(), 16.0f);
    EXPECT_TRUE(steady.containsRectangle(delayLine.getSmallestIntegerContainer()));
    EXPECT_TRUE(steady.containsRectangle(page.bandArea.expanded(12.0f).getSmallestIntegerContainer()));
    // The tone area is live only when asked for, so it must not be touched here.
    EXPECT_FALSE(steady.intersects(page.toneArea));
    // (Captions may be touched: the rotor's glow reaches under one.)
    for (auto* child : page.getChildren())
    {
        // Every child except a label must lie outside the live areas, so that ticks never repaint
        // the knobs or buttons.
        const bool caption = dynamic_cast<juce::Label*>(child) != nullptr;
        EXPECT_TRUE(caption || !steady.intersects(child->getBounds())) << child->getBounds().toString();
    }

    // Each flag brings in its own area: the first the tone area, the second the whole bottom area.
    EXPECT_TRUE(page.liveAreas(true, false).containsRectangle(page.toneArea));
    EXPECT_TRUE(page.liveAreas(false, true).containsRectangle(page.bottomArea));
}
} // namespace
