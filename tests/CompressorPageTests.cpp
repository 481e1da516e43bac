/*
 * Tests the compressor page's curve editor and its controls against a real processor, through the
 * shared editor fixture. Handle drags and double-clicks are run as mouse events, and a
 * HostRecorder captures the begin, change and end events the host would see, so each test can
 * check both the parameter values that result and that every gesture is well formed. Other tests
 * cover what happens when the plot collapses mid-drag, when the page is left or the editor closed
 * mid-gesture, hover tracking, knob bindings, the test tone's levels and the trigger. A final test
 * checks that a run of timer ticks, each painting only what it asked to repaint, matches a fresh
 * paint of the whole page.
 */
#include "EditorTestSupport.h"
#include "HostRecorder.h"
#include "ImageCompare.h"

#include <cmath>
#include <map>

namespace
{
using rdtest::HostRecorder;
using Handle = CompressorPage::Handle;

struct CompressorPageTest : editortest::EditorFixture
{
    // Bound once, when the fixture is built: after a test resets the editor this reference no
    // longer names a live page, which is why the rebuild test takes a fresh reference.
    CompressorPage& page = editor->compressorPage;

    void SetUp() override
    {
        editor->showPage(pageCompressor);
        // Every pixel distance below is worked out from the plot's side, so a plot this small
        // would make those distances meaningless.
        ASSERT_GT(plot().side, 100.0f);
    }

    compview::CurvePlot plot() const { return compview::curvePlot(page.curveArea); }
    // The plot's side is taken to span 66 dB, so on a 330 px plot a 10 dB step is 50 px.
    float pixelsPerDb() const { return plot().side / 66.0f; }
    // Read from the page's current settings, so the position follows any parameter the test has
    // just set.
    juce::Point<float> at(Handle h) const { return page.handlePosition(h, page.settings()); }
    float normalised(const char* id) { return parameter(id).getValue(); }

    juce::MouseEvent mouse(juce::Point<float> position, int clicks = 1)
    {
        // A left-button event in page coordinates; double-click tests pass 2 for the click count.
        return editortest::mouseEvent(page, position, juce::ModifierKeys::leftButtonModifier, clicks);
    }

    // The extra move to the halfway point makes the page write at least one intermediate value, so
    // the gesture checks see more than one change inside the same gesture.
    void drag(juce::Point<float> from, juce::Point<float> by)
    {
        page.mouseDown(mouse(from));
        page.mouseDrag(mouse(from + by * 0.5f));
        page.mouseDrag(mouse(from + by));
        page.mouseUp(mouse(from + by));
    }

    // Gestures per parameter as the host saw them: every change inside one,
    // none nested, all closed.
    static void expectWellFormedGestures(const HostRecorder& host)
    {
        // Maps each parameter index to how many of its gestures are open. A begin must take the
        // count from 0 to 1, an end must take it from 1 to 0, and a change is only valid at 1.
        // Because operator[] starts a missing index at zero, a change that comes before any begin
        // is caught.
        std::map<int, int> open;
        for (const auto& e : host.events)
        {
            const auto id = host.idOf(e.index);
            if (e.kind == HostRecorder::Kind::begin)
                EXPECT_EQ(++open[e.index], 1) << "nested gesture on " << id;
            else if (e.kind == HostRecorder::Kind::end)
                EXPECT_EQ(--open[e.index], 0) << "gesture ended twice on " << id;
            else
                EXPECT_EQ(open[e.index], 1) << "change outside a gesture on " << id;
        }
        // Once all events are read, every parameter has to be back at depth zero.
        for (const auto& [index, depth] : open)
            EXPECT_EQ(depth, 0) << "gesture left open on " << host.idOf(index);
    }
};

TEST_F(CompressorPageTest, EachHandleDragWritesItsParametersInOneGesture)
{
    // The expander on, so pressing it writes nothing by itself.
    setPlain("comp_ethresh", -40.0f);
    setPlain("comp_eratio", 3.0f);
    // Captured as normalised values because the vertical drags below are expected to move these
    // parameters by fixed normalised amounts.
    const float curveStart = normalised("comp_curve");
    const float ratioStart = normalised("comp_ratio");
    const float expRatioStart = normalised("comp_eratio");

    // In these cases a vertical drag moves a parameter by 0.005 normalised per pixel, and a
    // downward drag raises it: 40 px on the curve gives +0.2, and -20 px on the ratio gives -0.1.
    // Horizontal drags move values in dB, so 10 dB from the default -18 puts the threshold at -8.
    const struct
    {
        Handle handle;
        float dxDb, dyPx;
        std::map<juce::String, float> plainAfter;
        std::map<juce::String, float> normalisedAfter;
    } cases[] = {
        { Handle::threshold, 10.0f, 0.0f, { { "comp_thresh", -8.0f } }, {} },
        { Handle::knee, 4.0f, 0.0f, { { "comp_knee", 14.0f } }, {} }, // twice as fast
        { Handle::curve, 0.0f, 40.0f, {}, { { "comp_curve", curveStart + 0.2f } } },
        { Handle::ratio, 0.0f, -20.0f, {}, { { "comp_ratio", ratioStart - 0.1f } } },
        { Handle::expander, -5.0f, 30.0f, { { "comp_ethresh", -45.0f } }, { { "comp_eratio", expRatioStart + 0.15f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE((int) c.handle);
        const auto from = at(c.handle);
        // The handle has to be the one found at its own drawn position, so no other handle can be
        // covering it.
        ASSERT_EQ(page.handleAt(from), c.handle);

        // A new recorder for each case, so the counts below include only this drag.
        HostRecorder host(processor);
        drag(from, { c.dxDb * pixelsPerDb(), c.dyPx });

        std::set<juce::String> expectedIds;
        for (const auto& [id, value] : c.plainAfter)
        {
            EXPECT_NEAR(plain(id), value, 0.051f) << id;
            expectedIds.insert(id);
        }
        for (const auto& [id, value] : c.normalisedAfter)
        {
            EXPECT_NEAR(normalised(id.toRawUTF8()), value, 0.002f) << id;
            expectedIds.insert(id);
        }
        // Exactly the listed parameters change, each inside a single gesture. The expander drag
        // therefore has to open two gestures, one for each of its parameters.
        EXPECT_EQ(host.changedIds(), expectedIds);
        EXPECT_EQ(host.count(HostRecorder::Kind::begin), (int) expectedIds.size());
        EXPECT_EQ(host.count(HostRecorder::Kind::end), (int) expectedIds.size());
        expectWellFormedGestures(host);
        // After mouseUp the page must no longer consider any handle to be dragged.
        EXPECT_EQ(page.dragHandle, Handle::none);
    }
}

TEST_F(CompressorPageTest, HandleDragsStopAtTheEndsOfTheirRanges)
{
    // The drags go far past each range. Threshold and knee stop at 0, and because a downward drag
    // raises the ratio, the ratio stops at its top value of 30.
    drag(at(Handle::threshold), { 1000.0f, 0.0f });
    EXPECT_FLOAT_EQ(plain("comp_thresh"), 0.0f);
    drag(at(Handle::knee), { -1000.0f, 0.0f });
    EXPECT_FLOAT_EQ(plain("comp_knee"), 0.0f);
    drag(at(Handle::ratio), { 0.0f, 1000.0f });
    EXPECT_FLOAT_EQ(plain("comp_ratio"), 30.0f);
}

TEST_F(CompressorPageTest, FirstClickOnASwitchedOffExpanderTurnsItOnAtThePointer)
{
    ASSERT_FLOAT_EQ(plain("comp_eratio"), 1.0f);
    ASSERT_FLOAT_EQ(plain("comp_ethresh"), -90.0f);
    const auto from = at(Handle::expander);
    // While switched off, the expander's handle is drawn at the -59 dB column even though its
    // threshold is -90.
    ASSERT_NEAR(from.x, plot().toX(-59.0f), 1e-3f);

    HostRecorder host(processor);
    drag(from, { 10.0f * pixelsPerDb(), 0.0f });
    // The first press switches the expander on at a ratio of 2 and takes its threshold from the
    // pointer: -59 dB plus a 10 dB drag gives -49. Each of the two parameters gets its own
    // gesture.
    EXPECT_FLOAT_EQ(plain("comp_eratio"), 2.0f);
    EXPECT_NEAR(plain("comp_ethresh"), -49.0f, 0.051f);
    EXPECT_EQ(host.count(HostRecorder::Kind::begin), 2);
    EXPECT_EQ(host.count(HostRecorder::Kind::end), 2);
    expectWellFormedGestures(host);
}

TEST_F(CompressorPageTest, DoubleClickingAHandleRestoresItsDefaultsInOneGestureEach)
{
    // Every handle is moved away from its default first, so each reset can be seen.
    setPlain("comp_thresh", -30.0f);
    setPlain("comp_knee", 12.0f);
    setPlain("comp_curve", 50.0f);
    setPlain("comp_ratio", 8.0f);
    setPlain("comp_ethresh", -40.0f);
    setPlain("comp_eratio", 3.0f);

    const struct
    {
        Handle handle;
        std::vector<const char*> ids;
        std::vector<float> defaults;
    } cases[] = {
        { Handle::threshold, { "comp_thresh" }, { -18.0f } },
        { Handle::knee, { "comp_knee" }, { 6.0f } },
        { Handle::curve, { "comp_curve" }, { 0.0f } },
        { Handle::ratio, { "comp_ratio" }, { 4.0f } },
        { Handle::expander, { "comp_ethresh", "comp_eratio" }, { -90.0f, 1.0f } }, // switched off
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE((int) c.handle);
        const auto position = at(c.handle);
        ASSERT_EQ(page.handleAt(position), c.handle);

        HostRecorder host(processor);
        // Only a double-click event is sent, with no press before it, so all of the reset's writes
        // come from the double-click handler itself.
        page.mouseDoubleClick(mouse(position, 2));
        std::set<juce::String> ids;
        for (size_t i = 0; i < c.ids.size(); ++i)
        {
            EXPECT_FLOAT_EQ(plain(c.ids[i]), c.defaults[i]) << c.ids[i];
            ids.insert(c.ids[i]);
        }
        EXPECT_EQ(host.changedIds(), ids);
        EXPECT_EQ(host.count(HostRecorder::Kind::begin), (int) ids.size());
        EXPECT_EQ(host.count(HostRecorder::Kind::end), (int) ids.size());
        expectWellFormedGestures(host);
    }

    HostRecorder host(processor);
    // Two pixels inside the plot's top-left corner, where no handle is found, so nothing is
    // written.
    page.mouseDoubleClick(mouse({ plot().x + 2.0f, plot().y + 2.0f }));
    EXPECT_TRUE(host.events.empty()) << "away from every handle";
}

TEST_F(CompressorPageTest, ARealDoubleClickNeverNestsGestures)
{
    // Putting the editor on the desktop gives it a peer, so the clicks below go through the real
    // event path. That path delivers the presses and releases around the double-click, and the
    // first press starts a drag gesture.
    editor->addToDesktop(0);
    editor->setVisible(true);
    ASSERT_TRUE(page.isShowing());
    setPlain("comp_thresh", -30.0f);

    const auto position = at(Handle::threshold);
    HostRecorder host(processor);
    {
        // This inner scope ends the PeerMouse before the checks run.
        editortest::PeerMouse mouse(*editor);
        for (int click = 0; click < 2; ++click)
        {
            mouse.press(page, position);
            mouse.release(page, position);
        }
    }
    // The threshold is back at its default, and the gesture check shows that the reset did not
    // open a second gesture inside the press's own gesture.
    EXPECT_FLOAT_EQ(plain("comp_thresh"), -18.0f);
    EXPECT_EQ(host.changedIds(), std::set<juce::String> { "comp_thresh" });
    expectWellFormedGestures(host);
}

TEST_F(CompressorPageTest, DragsAcrossAPlotWithNoSizeWriteNothing)
{
    setPlain("comp_ethresh", -40.0f);
    setPlain("comp_eratio", 3.0f);
    const std::vector<juce::String> ids { "comp_thresh", "comp_knee",    "comp_curve",
                                          "comp_ratio",  "comp_ethresh", "comp_eratio" };
    std::map<juce::String, float> before;
    for (const auto& id : ids)
        before[id] = plain(id);

    // The host shrinks the window in the middle of each drag.
    for (const auto handle : { Handle::threshold, Handle::knee, Handle::curve, Handle::ratio, Handle::expander })
    {
        SCOPED_TRACE((int) handle);
        editor->showPage(pageCompressor);
        const auto from = at(handle);
        HostRecorder host(processor);
        page.mouseDown(mouse(from));
        ASSERT_EQ(page.dragHandle, handle);
        // Shrinking the page to 20 px leaves a plot with zero side, so the pointer can no longer
        // be mapped to dB.
        page.setBounds(page.getX(), page.getY(), 20, 20);
        ASSERT_EQ(plot().side, 0.0f);
        page.mouseDrag(mouse(from + juce::Point<float>(80.0f, 60.0f)));
        page.mouseUp(mouse(from + juce::Point<float>(80.0f, 60.0f)));
        // A drag over a collapsed plot must write nothing, but the gesture opened on mouseDown
        // still has to be closed.
        EXPECT_EQ(host.count(HostRecorder::Kind::change), 0);
        expectWellFormedGestures(host);
        juce::Image image(juce::Image::ARGB, 20, 20, true);
        juce::Graphics g(image);
        // Painting at this size must also work.
        page.paintEntireComponent(g, false);
        // Laying the editor out again restores the page's full size, which the next iteration
        // relies on when it asserts which handle was pressed.
        editor->resized();
    }

    // Pressed and dragged where a zero-sized plot draws every handle: the
    // expander's level cannot come from the pointer.
    setPlain("comp_eratio", 1.0f);
    setPlain("comp_ethresh", -90.0f);
    // At zero size the handles are still drawn somewhere, and the switched-off expander would
    // normally take its threshold from the pointer.
    page.setBounds(page.getX(), page.getY(), 0, 0);
    const auto from = at(Handle::expander);
    page.mouseDown(mouse(from));
    page.mouseDrag(mouse(from + juce::Point<float>(50.0f, 50.0f)));
    page.mouseUp(mouse(from));
    EXPECT_FLOAT_EQ(plain("comp_ethresh"), -90.0f);

    // No parameter may have picked up a NaN or infinity from dividing by the zero side.
    for (const auto& id : ids)
        EXPECT_TRUE(std::isfinite(plain(id))) << id;
    // The expander is left out of this comparison because the test set its values itself before
    // the last drag.
    EXPECT_FLOAT_EQ(plain("comp_thresh"), before["comp_thresh"]);
    EXPECT_FLOAT_EQ(plain("comp_knee"), before["comp_knee"]);
    EXPECT_FLOAT_EQ(plain("comp_curve"), before["comp_curve"]);
    EXPECT_FLOAT_EQ(plain("comp_ratio"), before["comp_ratio"]);

    // Painting a zero-sized page must not fail either.
    juce::Image image(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(image);
    page.paintEntireComponent(g, false);
}

TEST_F(CompressorPageTest, LeavingThePageInTheMiddleOfADragClosesItsGestures)
{
    HostRecorder host(processor);
    const auto from = at(Handle::expander);
    page.mouseDown(mouse(from));
    page.mouseDrag(mouse(from + juce::Point<float>(20.0f, 10.0f)));
    editor->showPage(pageEq);
    // Hiding the page in the middle of a drag ends the drag. The late mouseUp then adds no events,
    // so the expander's two gestures stay balanced.
    EXPECT_EQ(page.dragHandle, Handle::none);
    page.mouseUp(mouse(from));
    EXPECT_EQ(host.count(HostRecorder::Kind::begin), 2);
    EXPECT_EQ(host.count(HostRecorder::Kind::end), 2);
    expectWellFormedGestures(host);

    // Closing the editor does the same.
    editor->showPage(pageCompressor);
    page.mouseDown(mouse(at(Handle::threshold)));
    // Destroying the editor in the middle of a threshold press closes that gesture too, which
    // makes three begins and three ends in total. The page is not used after this point.
    editor.reset();
    EXPECT_EQ(host.count(HostRecorder::Kind::begin), 3);
    EXPECT_EQ(host.count(HostRecorder::Kind::end), 3);
    expectWellFormedGestures(host);
}

TEST_F(CompressorPageTest, HoverFollowsThePointerOnlyBetweenHandles)
{
    page.mouseMove(mouse(at(Handle::knee)));
    EXPECT_EQ(page.hoverHandle, Handle::knee);
    // 11.5 px away still hovers and 12 px does not, so a handle's hover radius is strictly less
    // than 12 px.
    page.mouseMove(mouse(at(Handle::knee) + juce::Point<float>(0.0f, 11.5f)));
    EXPECT_EQ(page.hoverHandle, Handle::knee) << "strictly within 12 px";
    page.mouseMove(mouse(at(Handle::knee) + juce::Point<float>(0.0f, 12.0f)));
    EXPECT_EQ(page.hoverHandle, Handle::none);

    // Leaving the page forgets the hover, but not in the middle of a drag.
    page.mouseMove(mouse(at(Handle::ratio)));
    page.mouseDown(mouse(at(Handle::ratio)));
    // Leaving the page during a drag keeps the hover; only an exit after mouseUp clears it.
    page.mouseExit(mouse({ -5.0f, -5.0f }));
    EXPECT_EQ(page.hoverHandle, Handle::ratio);
    page.mouseUp(mouse({ -5.0f, -5.0f }));
    page.mouseExit(mouse({ -5.0f, -5.0f }));
    EXPECT_EQ(page.hoverHandle, Handle::none);
}

//==============================================================================
TEST_F(CompressorPageTest, EveryKnobIsBoundAndReturnsToItsParametersDefault)
{
    // The listed order has to match the page's own knobs array, which the loop checks index by
    // index.
    const std::pair<CompressorPage::Knob*, const char*> knobs[] = {
        { &page.thresholdKnob, "comp_thresh" }, { &page.ratioKnob, "comp_ratio" },
        { &page.kneeKnob, "comp_knee" },        { &page.curveKnob, "comp_curve" },
        { &page.attackKnob, "comp_attack" },    { &page.releaseKnob, "comp_release" },
        { &page.driveKnob, "comp_drive" },      { &page.makeupKnob, "comp_makeup" },
        { &page.mixKnob, "comp_mix" },          { &page.scHighPassKnob, "comp_schpf" },
        { &page.lookaheadKnob, "comp_look" },   { &page.linkKnob, "comp_link" },
    };
    for (size_t i = 0; i < std::size(knobs); ++i)
    {
        auto& [knob, id] = knobs[i];
        SCOPED_TRACE(id);
        EXPECT_EQ(page.knobs[i], knob);
        auto& p = parameter(id);
        // The slider's double-click value is the parameter's default converted to plain units.
        EXPECT_FLOAT_EQ((float) knob->slider.getDoubleClickReturnValue(), p.convertFrom0to1(p.getDefaultValue()));
        EXPECT_EQ(knob->slider.getTextBoxWidth(), 66);
        EXPECT_FALSE(knob->slider.getBounds().isEmpty());
        EXPECT_TRUE(page.getLocalBounds().contains(knob->slider.getBounds()));

        // Moving the slider to 0.3 of the parameter's range must write that same plain value. The
        // tolerance grows with the value's size, so wide ranges are allowed proportional rounding.
        const auto value = p.convertFrom0to1(0.3f);
        knob->slider.setValue(value, juce::sendNotificationSync);
        EXPECT_NEAR(plain(id), value, 1e-4f * (1.0f + std::abs(value)));
    }
}

TEST_F(CompressorPageTest, TestToneLevelsLiveInTheProcessor)
{
    page.testToneHighSlider.setValue(-12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor.testToneHighDb.load(), -12.0f);
    page.testToneLowSlider.setValue(-45.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor.testToneLowDb.load(), -45.5f);
    page.testTonePeriodSlider.setValue(250.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor.testTonePeriodMs.load(), 250.0f);

    // A page built again shows what the processor holds, not the defaults.
    processor.testTonePeriodMs.store(1200.0f);
    editor.reset();
    editor.reset(static_cast<ResonidaEditor*>(processor.createEditorIfNeeded()));
    auto& rebuilt = editor->compressorPage;
    EXPECT_DOUBLE_EQ(rebuilt.testToneHighSlider.getValue(), -12.0);
    EXPECT_DOUBLE_EQ(rebuilt.testTonePeriodSlider.getValue(), 1200.0);
    EXPECT_EQ(rebuilt.testTonePeriodSlider.getTextFromValue(1200.0), "1200 ms");
    EXPECT_EQ(rebuilt.testToneHighSlider.getTextFromValue(-12.0), "-12.0 dB");
    // The period slider is skewed so that 600 ms sits halfway along its length.
    EXPECT_NEAR(rebuilt.testTonePeriodSlider.valueToProportionOfLength(600.0), 0.5, 1e-9);
    EXPECT_FLOAT_EQ(processor.testTonePeriodMs.load(), 1200.0f) << "building the page writes nothing";
}

TEST_F(CompressorPageTest, TriggerCatchesTheTestTonesStepUpAndMeasuresIt)
{
    harness::prepare(processor, 48000.0, 512);
    setPlain("comp_on", 1.0f);
    // The trigger has to see a step up from below the threshold, so the gain reduction needs to
    // recover during the tone's low half.
    setPlain("comp_release", 50.0f); // back within the tone's low half
    page.testToneButton.triggerClick();
    page.triggerButton.triggerClick();
    editortest::pumpMessages();
    ASSERT_TRUE(processor.testToneOn.load());
    ASSERT_TRUE(page.triggerButton.getToggleState());

    // Half a period below the threshold, then the step to -6 dB: 30 ticks a
    // second, so about 1600 samples between them.
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    // Stops at 200 blocks or when the trigger fires. A timer tick runs every third block, which is
    // 1536 samples at 48 kHz, close to the page's rate of 30 ticks a second.
    for (int i = 0; i < 200 && page.triggerIndex < 0; ++i)
    {
        block.clear();
        processor.processBlock(block, midi);
        if (i % 3 == 2)
            page.timerCallback();
    }
    ASSERT_GE(page.triggerIndex, 0);
    const auto& meters = processor.compMeters;
    // Wraps the running history index into the ring by masking it.
    const auto at = [&](juce::int64 i) { return meters.historyInputDb[(size_t) (i & 16383)].load(); };
    // The entry at the trigger is at or above -18 dB, and the three entries before it are below
    // -18, so the trigger marks the first entry of the step up.
    EXPECT_GE(at(page.triggerIndex), -18.0f);
    for (juce::int64 i = page.triggerIndex - 3; i < page.triggerIndex; ++i)
        EXPECT_LT(at(i), -18.0f) << i;

    // A second of the tone later the hit has been measured.
    for (int i = 0; i < 94; ++i)
        processor.processBlock(block, midi);
    const auto view = compview::scopeView(meters.historyWriteCount.load(), 48000.0, 2, true, page.triggerIndex);
    const auto text = compview::measurementText(meters, view, page.triggerIndex, -18.0f, 0.0f);
    EXPECT_TRUE(text.startsWith("Peak reduction -")) << text;
    EXPECT_TRUE(text.contains("Attack (to 90%) ")) << text;
    EXPECT_TRUE(text.contains("Release (to 10%) ")) << text;
}

TEST_F(CompressorPageTest, EveryTriggerClickForgetsTheHitAndScansFromNow)
{
    for (const bool expectOn : { true, false })
    {
        // Stale values that a correct click has to overwrite. The write count differs on each
        // pass, so a leftover scan position cannot pass the check.
        page.triggerIndex = 42;
        processor.compHistoryWriteCount.store(1000 + (expectOn ? 1 : 2));
        page.triggerButton.triggerClick();
        editortest::pumpMessages();
        // The button toggles, so the first click turns it on and the second turns it off. Either
        // way, the hit is forgotten and scanning restarts from the processor's current write
        // count.
        EXPECT_EQ(page.triggerButton.getToggleState(), expectOn);
        EXPECT_EQ(page.triggerIndex, -1);
        EXPECT_EQ(page.scanPosition, 1000 + (expectOn ? 1 : 2));
    }
}
} // namespace

namespace
{
// After a run of ticks, each painting only what it asked to repaint, the page
// looks as drawn afresh: in the scope the input swings between full scale and
// silence while the reduction swings past the bottom of its scale; the
// curve's dot runs from below the plot to past its top-right corner; the
// handles are thrown off the plot and back, as automation can.
TEST_F(CompressorPageTest, TickRepaintsLookAsTheWholePageDrawnAfresh)
{
    // A page that is not showing repaints nothing, so the editor has to be on the desktop for the
    // repaint areas to be recorded.
    editor->addToDesktop(0);
    editor->setVisible(true);
    ASSERT_TRUE(page.isShowing()) << "a hidden page's tick repaints nothing";
    setPlain("comp_on", 1.0f);

    auto& meters = processor.compMeters;
    // Writes entries the way the processor's history does: each goes into slot count modulo
    // historySize, its output is input plus reduction, and the count then advances by one.
    const auto addEntries = [&meters](float inDb, float reductionDb, int count) {
        for (int i = 0; i < count; ++i)
        {
            const auto n = meters.historyWriteCount.load();
            const auto slot = (size_t) (n % rd::CompressorMeters::historySize);
            meters.historyInputDb[slot].store(inDb);
            meters.historyOutputDb[slot].store(inDb + reductionDb);
            meters.historyGainReductionDb[slot].store(reductionDb);
            meters.historyWriteCount.store(n + 1);
        }
    };
    struct Case
    {
        const char* area;
        std::function<void(int tick)> feed;
    };
    const Case cases[] = {
        { "scope",
          [&](int tick) {
              for (int run = 0; run < 4; ++run) // a tick's worth of entries at 44.1 kHz
                  addEntries(run % 2 == 0 ? 0.0f : -120.0f, run % 2 == 0 ? -30.0f : 0.0f, 23);
              meters.gainReductionDb.store(tick % 2 == 0 ? -30.0f : 0.0f);
          } },
        { "curve's dot", [&](int tick) { meters.inputLevelDb.store(-66.0f + 6.0f * (float) (tick % 15)); } },
        { "curve's handles", [&](int tick) {
              // Two ticks each, so the orbs end up copied from their layers, as drawn afresh.
              const int step = tick / 2;
              setPlain("comp_thresh", step % 2 == 0 ? 0.0f : -30.0f);
              setPlain("comp_drive", step % 3 == 0 ? -12.0f : 0.0f);
              setPlain("comp_makeup", step % 4 < 2 ? 24.0f : -12.0f);
              setPlain("comp_ratio", step % 5 == 0 ? 1.0f : 20.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.area);
        // One tick first, so the page is settled before the baseline image is painted.
        page.timerCallback();
        auto shown = editortest::paintedPage(page);
        const auto before = shown.createCopy();
        // Records the areas each tick asks to repaint, so that paintInto updates only those areas
        // of the image being kept.
        editortest::RepaintRecorder repaints(page);
        for (int tick = 0; tick < 24; ++tick)
        {
            c.feed(tick);
            page.timerCallback();
            repaints.paintInto(shown);
        }

        const auto afresh = editortest::paintedAfresh(page);
        // The ticks must change at least one channel by more than 40. Without that, the comparison
        // on the next line would prove nothing.
        EXPECT_GT(imagetest::largestChannelDifference(before, afresh), 40) << "the ticks moved it";
        EXPECT_LE(imagetest::largestChannelDifference(shown, afresh), 3) << "no more than rounding";
    }
}
} // namespace
