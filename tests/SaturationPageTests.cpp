/*
 * Drives the editor's saturation page through mouse events, parameter writes and explicit ticks.
 * The recorded host traffic and the stored parameters are then checked. The fixture stops the page
 * timer, so band-count changes reach the strip only when a test calls timerCallback. Crossover
 * tests cover grabbing and dragging handles as a single host gesture, and the limits set by
 * neighbours and by 20 Hz and 20 kHz. They also cover how the stored frequencies are shown: forced
 * rising, capped at 0.45 of the sample rate, and falling back to 48 kHz for an unusable rate.
 * Other tests cover band selection and strip rebinding, the right-click style menu, gestures
 * closed on teardown, display repaints after every change, and the demo scene.
 */
#include <gtest/gtest.h>

#include "ImageCompare.h"

#include "EditorTestSupport.h"
#include "HostRecorder.h"
#include "editor/DemoMode.h"
#include "editor/GlassPainters.h"
#include "editor/pages/SaturationPage.h"

#include <cmath>
#include <functional>
#include <vector>
#include <limits>
#include <string>

namespace
{
using rdtest::HostRecorder;
using rdtest::heard;

constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int right = juce::ModifierKeys::rightButtonModifier;

// The saturation page of an open editor (1280 x 700 at the default size),
// with its timer stopped so that the tests run every tick themselves.
struct SaturationPageTest : editortest::EditorFixture
{
    SaturationPage& page = editor->saturationPage;

    // With the timer stopped, ticks come only from explicit timerCallback calls, so each test
    // controls when the page catches up.
    SaturationPageTest() { page.stopTimer(); }

    juce::MouseEvent mouse(juce::Point<float> at, int buttons = left)
    {
        return editortest::mouseEvent(page, at, buttons);
    }

    // A point on the display at frequency hz, halfway down.
    juce::Point<float> at(double hz) const
    {
        return { page.axis().x(hz), (float) page.graphArea.getCentreY() };
    }

    // Presses at from, drags through each point, then releases with no buttons at the last point,
    // or at from if the path is empty.
    void drag(juce::Point<float> from, std::initializer_list<juce::Point<float>> path)
    {
        page.mouseDown(mouse(from));
        for (auto p : path)
            page.mouseDrag(mouse(p));
        page.mouseUp(mouse(path.size() > 0 ? *(path.end() - 1) : from, 0));
    }

    // Band count and stored crossovers (the first bands - 1 of them are used).
    void useBands(int bands, std::initializer_list<float> crossovers = {})
    {
        // sat_bands stores the count minus one, so 4 bands writes 3; the crossovers go to sat_x1,
        // sat_x2 and so on, in order.
        setPlain("sat_bands", (float) (bands - 1));
        int n = 1;
        for (float hz : crossovers)
            setPlain("sat_x" + juce::String(n++), hz);
    }
};

TEST_F(SaturationPageTest, CrossoverDragWritesThePointerFrequencyInOneGesture)
{
    useBands(4, { 120.0f, 600.0f, 2500.0f });
    // Handle indices are zero-based, so handle 1 is parameter sat_x2.
    ASSERT_EQ(page.crossoverAt(at(600.0)), 1);

    HostRecorder host(processor);
    page.mouseDown(mouse(at(600.0)));
    EXPECT_EQ(page.getDragCrossover(), 1);
    page.mouseDrag(mouse(at(1000.0)));
    EXPECT_NEAR(plain("sat_x2"), 1000.0f, 1.0f);
    page.mouseDrag(mouse(at(300.0)));
    EXPECT_NEAR(plain("sat_x2"), 300.0f, 0.5f);
    page.mouseUp(mouse(at(300.0), 0));

    // Two drags inside one gesture: a single begin, one change per drag, and a single end.
    EXPECT_EQ(heard(host, "sat_x2"), "bcce");
    // Only the dragged crossover may be written; its neighbours keep their values.
    EXPECT_EQ(host.changedIds(), std::set<juce::String> { "sat_x2" });
    EXPECT_EQ(page.getDragCrossover(), -1);
    EXPECT_FLOAT_EQ(plain("sat_x1"), 120.0f);
    EXPECT_FLOAT_EQ(plain("sat_x3"), 2500.0f);
}

TEST_F(SaturationPageTest, CrossoverDragsStopAtTheirNeighboursAndTheEnds)
{
    struct Case
    {
        const char* what;
        int bands;
        double grabHz;
        float pointerX; // page x the drag ends at
        const char* id;
        float expected;
    };
    const float width = (float) page.getWidth();
    for (const auto& c : {
             // Ends are 20 Hz and 20 kHz. A middle handle stays at least 1.1 times above its lower
             // neighbour and 1.1 times below its upper one, so 600 Hz stops at 132 Hz or about
             // 2272.7 Hz.
             Case { "lowest, far left", 4, 120.0, -200.0f, "sat_x1", 20.0f },
             Case { "highest in use, far right", 4, 2500.0, width + 200.0f, "sat_x3", 20000.0f },
             Case { "highest in use, past 20 kHz on the axis", 3, 600.0, width - 2.0f, "sat_x2", 20000.0f },
             Case { "middle, below its lower neighbour", 4, 600.0, 0.0f, "sat_x2", 120.0f * 1.1f },
             Case { "middle, above its upper neighbour", 4, 600.0, width, "sat_x2", 2500.0f / 1.1f },
             Case { "only one, far left", 2, 120.0, 5.0f, "sat_x1", 20.0f },
         })
    {
        SCOPED_TRACE(c.what);
        useBands(c.bands, { 120.0f, 600.0f, 2500.0f });
        HostRecorder host(processor);
        const auto from = at(c.grabHz);
        drag(from, { from.withX(c.pointerX) });
        EXPECT_NEAR(plain(c.id), c.expected, c.expected * 1e-4f);
        // One drag point gives exactly one change between begin and end.
        EXPECT_EQ(heard(host, c.id), "bce");
    }
}

TEST_F(SaturationPageTest, DragLimitsWhenTheNeighboursLeaveNoRoom)
{
    SaturationCrossovers xo;
    xo.count = 3;
    xo.hz = { 1000.0f, 1050.0f, 1100.0f, 0.0f, 0.0f };
    // Crossing limits (1100 below, 1000 above): the lower one wins, whatever the pointer.
    for (const double pointer : { 10.0, 1050.0, 30000.0 })
        EXPECT_DOUBLE_EQ(xo.dragTarget(1, pointer), 1000.0 * 1.1) << pointer;
}

TEST_F(SaturationPageTest, CrossoversAreShownRisingAndWithinTheRate)
{
    rd::SatSettings s;
    s.bands = 6;
    s.crossover = { 500.0f, 500.0f, 100.0f, 10.0f, 30000.0f };
    // Six bands use five crossovers, each forced to at least 1.1 times the one before: 500, 550,
    // 605, 665.5. The stored 30000 is capped at 0.45 × 44100 = 19845.
    const auto xo = SaturationCrossovers::fromSettings(s, 44100.0);
    ASSERT_EQ(xo.count, 5);
    EXPECT_FLOAT_EQ(xo.hz[0], 500.0f);
    EXPECT_FLOAT_EQ(xo.hz[1], 550.0f) << "the same frequency twice: the second 1.1 times the first";
    EXPECT_FLOAT_EQ(xo.hz[2], 605.0f);
    EXPECT_FLOAT_EQ(xo.hz[3], 665.5f);
    EXPECT_FLOAT_EQ(xo.hz[4], 0.45f * 44100.0f);

    // A zero or NaN rate falls back to 48 kHz, so the cap becomes 21600.
    for (const double unusable : { 0.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_FLOAT_EQ(SaturationCrossovers::fromSettings(s, unusable).hz[4], 0.45f * 48000.0f) << unusable;

    s.bands = 1;
    // A single band has no crossovers at all.
    EXPECT_EQ(SaturationCrossovers::fromSettings(s, 44100.0).count, 0);
}

// A host that reports no usable rate must not collapse the display: the
// handles stay where they belong and a drag writes what the pointer points at.
TEST_F(SaturationPageTest, CrossoversWithoutAUsableSampleRateUse48k)
{
    for (const double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE(rate);
        processor.currentSampleRate.store(rate);
        useBands(3, { 120.0f, 600.0f });
        // 20000 Hz exceeds the 44.1 kHz cap of 19845 but not the 48 kHz cap of 21600, so it
        // survives only if the fallback is 48 kHz.
        setPlain("sat_x2", 20000.0f); // above 0.45 x 44.1 kHz, under 0.45 x 48 kHz

        const auto xo = page.currentCrossovers();
        EXPECT_FLOAT_EQ(xo.hz[0], 120.0f);
        EXPECT_FLOAT_EQ(xo.hz[1], 20000.0f);
        EXPECT_EQ(page.crossoverAt(at(120.0)), 0);

        HostRecorder host(processor);
        drag(at(120.0), { at(400.0) });
        EXPECT_NEAR(plain("sat_x1"), 400.0f, 0.5f);
        EXPECT_EQ(heard(host, "sat_x1"), "bce");
    }
}

TEST_F(SaturationPageTest, ClicksGrabHandlesOrPickTheBandColumn)
{
    useBands(3, { 200.0f, 2000.0f });
    const float handle = page.axis().x(200.0);
    const float y = (float) page.graphArea.getCentreY();

    struct Case
    {
        float dx;
        int grabbed;
        int selected;
    };
    page.selectBand(2);
    // Within 5.5 px of the handle the click grabs handle 0 and leaves the selection at 2. At 6.5
    // px it misses and selects the column instead: band 0 to the left, band 1 to the right.
    for (const auto& c : { Case { -5.5f, 0, 2 }, Case { 5.5f, 0, 2 }, Case { -6.5f, -1, 0 }, Case { 6.5f, -1, 1 } })
    {
        SCOPED_TRACE(c.dx);
        page.mouseDown(mouse({ handle + c.dx, y }));
        EXPECT_EQ(page.getDragCrossover(), c.grabbed);
        EXPECT_EQ(page.getSelectedBand(), c.selected);
        page.mouseUp(mouse({ handle + c.dx, y }, 0));
    }

    // Outside the display nothing happens.
    page.mouseDown(mouse({ (float) page.getWidth() - 10.0f, (float) page.graphArea.getY() - 5.0f }));
    EXPECT_EQ(page.getSelectedBand(), 1);
    EXPECT_EQ(page.getDragCrossover(), -1);
}

TEST_F(SaturationPageTest, OverlappingHandlesGrabTheLowerIndex)
{
    processor.currentSampleRate.store(40000.0); // the limit is 18 kHz
    // The cap is 0.45 × 40000 = 18000, so 17950 is pushed up to 18000 and the two handles sit 100
    // Hz apart; a click near either resolves to index 0.
    useBands(3, { 17900.0f, 17950.0f });
    const auto xo = page.currentCrossovers();
    ASSERT_FLOAT_EQ(xo.hz[1], 18000.0f);
    EXPECT_EQ(page.crossoverAt(at(17950.0)), 0);
    EXPECT_EQ(page.crossoverAt(at(18000.0)), 0);
}

TEST_F(SaturationPageTest, PickingABandRebindsTheStripToIt)
{
    useBands(6);
    // Parameters named s5_ belong to band index 4, because the names are one-based.
    setPlain("s5_drive", 12.0f);
    setPlain("s5_style", 7.0f);
    setPlain("s5_solo", 1.0f);
    page.selectBand(4);

    EXPECT_DOUBLE_EQ(page.driveKnob.slider.getValue(), 12.0);
    EXPECT_EQ(page.styleBox.getSelectedItemIndex(), 7);
    EXPECT_TRUE(page.bandSoloButton.getToggleState());
    // The strip takes the band's palette colour as well as its values.
    EXPECT_EQ(page.levelKnob.slider.findColour(juce::Slider::rotarySliderFillColourId), glass::palette(4));

    // The controls now write band 5 and leave band 1 alone.
    page.toneKnob.slider.setValue(-40.0, juce::sendNotificationSync);
    page.bandOnButton.setToggleState(false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain("s5_tone"), -40.0f);
    EXPECT_FLOAT_EQ(plain("s5_on"), 0.0f);
    // Band 1 must keep its values after the strip is rebound.
    EXPECT_FLOAT_EQ(plain("s1_tone"), 0.0f);
    EXPECT_FLOAT_EQ(plain("s1_on"), 1.0f);
    EXPECT_FLOAT_EQ(plain("s1_drive"), 6.0f);
    EXPECT_EQ(page.mixKnob.slider.getDoubleClickReturnValue(), 100.0);
}

TEST_F(SaturationPageTest, RightClickInAColumnOpensItsStyleMenuAndAPickWritesInOneGesture)
{
    useBands(1);
    // With one band, a right click anywhere in the display selects band 0 and opens the style menu
    // modally.
    page.mouseDown(mouse(at(5000.0), right));
    EXPECT_EQ(page.getSelectedBand(), 0);

    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ(modal.getNumModalComponents(), 1) << "the style menu";

    HostRecorder host(processor);
    // Menu result 3 writes style value 2: result ids are one above the style index.
    modal.getModalComponent(0)->exitModalState(3); // item "Tape"
    // The pick is handled asynchronously, so messages must be pumped before the parameter changes.
    editortest::pumpMessages();
    EXPECT_FLOAT_EQ(plain("s1_style"), 2.0f);
    EXPECT_EQ(heard(host, "s1_style"), "bce");
}

TEST_F(SaturationPageTest, RightClickOnAHandleDragsAndOpensNoMenu)
{
    useBands(2, { 500.0f });
    HostRecorder host(processor);
    // On a handle, a right click starts a crossover drag instead of opening the menu.
    page.mouseDown(mouse(at(500.0), right));
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    page.mouseDrag(mouse(at(800.0), right));
    page.mouseUp(mouse(at(800.0), 0));
    EXPECT_EQ(heard(host, "sat_x1"), "bce");
}

TEST_F(SaturationPageTest, ClosingTheEditorDuringACrossoverDragClosesItsGesture)
{
    useBands(2, { 500.0f });
    HostRecorder host(processor);
    page.mouseDown(mouse(at(500.0)));
    page.mouseDrag(mouse(at(700.0)));
    // Destroying the editor mid-drag must still send the gesture's end to the host.
    editor.reset();
    EXPECT_EQ(heard(host, "sat_x1"), "bce");
}

TEST_F(SaturationPageTest, LoweringTheBandCountMovesTheStripWithinOneTick)
{
    useBands(6);
    page.selectBand(5);
    useBands(3);
    // Selection 5 no longer exists with 3 bands, so one tick moves it to the last band, 2, and
    // rebinds the knob to s3_drive.
    page.timerCallback();
    EXPECT_EQ(page.getSelectedBand(), 2);
    EXPECT_DOUBLE_EQ(page.driveKnob.slider.getValue(), plain("s3_drive"));
}

// A band count lowered by the host while the user holds a knob of the shown
// band: the knob keeps its band until the button comes up, so the drag writes
// one parameter and its gesture closes; the strip moves on the next tick.
TEST_F(SaturationPageTest, BandCountDroppedDuringAKnobDragWaitsForTheButton)
{
    // Real peer events are needed for the slider drag, so the editor goes on the desktop, visible,
    // on this page.
    editor->addToDesktop(0);
    editor->setVisible(true);
    editor->showPage(pageSaturation);
    useBands(6);
    page.selectBand(5);

    auto& knob = page.driveKnob.slider;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    HostRecorder host(processor);
    editortest::PeerMouse mouse(*editor);
    mouse.press(knob, centre);
    mouse.drag(knob, centre.translated(0.0f, -30.0f));
    const float firstValue = plain("s6_drive");
    EXPECT_GT(firstValue, 6.0f);

    useBands(2);
    // While the button is held the tick must not move the strip, so the drag keeps writing
    // s6_drive.
    page.timerCallback();
    EXPECT_EQ(page.getSelectedBand(), 5);

    mouse.drag(knob, centre.translated(0.0f, -60.0f));
    EXPECT_GT(plain("s6_drive"), firstValue);
    mouse.release(knob, centre.translated(0.0f, -60.0f));

    EXPECT_FLOAT_EQ(plain("s2_drive"), 6.0f);
    const auto s6 = heard(host, "s6_drive");
    ASSERT_GE(s6.size(), 3u);
    EXPECT_EQ(s6.front(), 'b');
    EXPECT_EQ(s6.back(), 'e');
    // Across all parameters there is exactly one begin and one end: the held drag's own.
    EXPECT_EQ(host.count(HostRecorder::Kind::begin), 1);
    EXPECT_EQ(host.count(HostRecorder::Kind::end), 1);

    // After release the next tick moves the selection to the last of two bands, and the knob shows
    // that band's drive, 6.
    page.timerCallback();
    EXPECT_EQ(page.getSelectedBand(), 1);
    EXPECT_DOUBLE_EQ(knob.getValue(), 6.0);
}

// The display is copied from a layer while nothing it shows changes; every
// change must still show on the next paint.
TEST_F(SaturationPageTest, EveryChangeShowsOnTheNextPaintAlsoOnceTheDisplayIsCopied)
{
    useBands(3, { 150.0f, 3000.0f });
    setPlain("sat_on", 1.0f);
    juce::Image image(juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    // Paints the whole page into the image and returns a copy of just the graph area.
    auto paint = [&] {
        juce::Graphics g(image);
        page.paintEntireComponent(g, false);
        return image.getClippedImage(page.graphArea).createCopy();
    };
    const auto same = imagetest::identical;

    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes {
        { "drive", [&] { setPlain("s2_drive", 20.0f); } },
        { "style", [&] { setPlain("s1_style", 5.0f); } },
        { "solo", [&] { setPlain("s3_solo", 1.0f); } },
        { "band off", [&] { setPlain("s1_on", 0.0f); } },
        { "section off", [&] { setPlain("sat_on", 0.0f); } },
        { "crossover", [&] { setPlain("sat_x1", 400.0f); } },
        { "band count", [&] { setPlain("sat_bands", 3.0f); } },
        { "picked band", [&] { page.selectBand(1); } },
        { "hover", [&] { page.mouseMove(mouse(at(400.0), 0)); } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        paint();
        // The first paint fills the cached layer; the second, with the same content, is served
        // from it.
        const auto before = paint(); // the second paint with the same content is copied
        change.apply();
        EXPECT_FALSE(same(paint(), before));
        // Once the change has been drawn, repeated paints must agree, so the cache is rebuilt for
        // the new content.
        EXPECT_TRUE(same(paint(), paint())) << "settles again";
    }
}

TEST_F(SaturationPageTest, DemonstrationSceneShowsFourBandsWithTheirStyles)
{
    // The scene sets four bands with three crossovers; a click at 1000 Hz falls in band index 2,
    // whose style must be US Punch.
    demo::writeScene(processor.apvts, pageSaturation);
    EXPECT_EQ(page.bandsBox.getText(), "4");
    EXPECT_TRUE(page.satOnButton.getToggleState());
    EXPECT_EQ(page.currentCrossovers().count, 3);
    page.mouseDown(mouse(at(1000.0)));
    EXPECT_EQ(page.getSelectedBand(), 2);
    EXPECT_EQ(page.styleBox.getText(), "US Punch");
}
} // namespace
