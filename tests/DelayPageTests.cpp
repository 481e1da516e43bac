#include <gtest/gtest.h>

#include "ImageCompare.h"

#include "EditorTestSupport.h"
#include "HostRecorder.h"
#include "editor/DemoMode.h"
#include "editor/pages/DelayPage.h"
#include "editor/pages/EchoHill.h"
#include "parameters/ParamIds.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using rdtest::HostRecorder;
using rdtest::heard;

// The delay page of an open editor (1280 x 700 at the default size), with its
// timer stopped so that the tests run every tick themselves.
struct DelayPageTest : editortest::EditorFixture
{
    DelayPage& page = editor->delayPage;
    std::vector<int> picked;

    DelayPageTest()
    {
        page.stopTimer();
        page.onBandSelected = [this](int band) { picked.push_back(band); };
    }

    void useBand(int band, float hz, int shape = 0, float gainDb = 0.0f)
    {
        setPlain(rd::bandParamID(band, "shape"), (float) shape);
        setPlain(rd::bandParamID(band, "freq"), hz);
        setPlain(rd::bandParamID(band, "gain"), gainDb);
        setPlain(rd::bandParamID(band, "used"), 1.0f);
    }

    std::vector<int> stripSlots() const
    {
        std::vector<int> slots;
        for (const auto& strip : page.strips)
            slots.push_back(strip->slot);
        return slots;
    }

    DelayPage::Strip& stripOf(int slot)
    {
        for (auto& strip : page.strips)
            if (strip->slot == slot)
                return *strip;
        throw std::runtime_error("no strip for that slot");
    }

    juce::MouseEvent mouse(juce::Component& c, juce::Point<float> at) { return editortest::mouseEvent(c, at); }

    // Puts the editor on screen with the delay page shown, for the tests that
    // drive the mouse through the window.
    void showOnScreen()
    {
        editor->addToDesktop(0);
        editor->setVisible(true);
        editor->showPage(pageDelay);
    }
};

TEST_F(DelayPageTest, OneStripForTheFullMixThenOnePerBandByFrequency)
{
    page.timerCallback();
    EXPECT_EQ(stripSlots(), std::vector<int> { 0 });

    useBand(3, 1000.0f);
    useBand(0, 5000.0f);
    useBand(7, 200.0f);
    page.timerCallback();
    EXPECT_EQ(stripSlots(), (std::vector<int> { 0, 8, 4, 1 }));

    const int h = juce::jmax(page.viewport.getHeight() - 8, 102);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page.strips[(size_t) i]->getBounds(), juce::Rectangle<int>(4 + 176 * i, 4, 176, h - 8)) << i;

    const auto& strip = stripOf(4);
    EXPECT_EQ(strip.timeKnob.slider.getParentComponent(), &strip);
    setPlain("b4_dlfb", 70.0f);
    EXPECT_DOUBLE_EQ(strip.feedbackKnob.slider.getValue(), 70.0);
    EXPECT_DOUBLE_EQ(stripOf(0).feedbackKnob.slider.getValue(), 35.0);
}

TEST_F(DelayPageTest, ChoosingAStripOrAnOrbSelectsThatBandOnTheGraph)
{
    useBand(2, 1000.0f);
    useBand(5, 4000.0f, 0, 6.0f);
    page.timerCallback();

    auto& strip = stripOf(6);
    strip.mouseDown(mouse(strip, { 20.0f, 200.0f }));
    EXPECT_EQ(page.selectedSlot, 6);
    EXPECT_EQ(page.getSelectedBand(), 5);
    EXPECT_EQ(picked, std::vector<int> { 5 });

    auto& fullMix = stripOf(0);
    fullMix.mouseDown(mouse(fullMix, { 20.0f, 200.0f }));
    EXPECT_EQ(page.selectedSlot, 0);
    EXPECT_EQ(picked, std::vector<int> { 5 }) << "the full mix is no EQ band";

    // Orbs: the nearest one under 16 px.
    const auto orb = page.orbCentre(2);
    page.mouseDown(mouse(page, orb.translated(10.0f, 10.0f)));
    EXPECT_EQ(page.selectedSlot, 3);
    EXPECT_EQ(picked, (std::vector<int> { 5, 2 }));
    page.mouseDown(mouse(page, orb.translated(16.0f, 0.0f)));
    EXPECT_EQ(page.selectedSlot, 3) << "16 px away picks nothing";
    EXPECT_EQ(picked.size(), 2u);
}

TEST_F(DelayPageTest, AClickBetweenTwoOrbsGoesToTheNearerOrTheLowerBand)
{
    useBand(4, 1000.0f);
    useBand(1, 1000.0f);
    page.timerCallback();
    const auto orb = page.orbCentre(1);
    ASSERT_EQ(orb, page.orbCentre(4));
    page.mouseDown(mouse(page, orb.translated(0.0f, 5.0f)));
    EXPECT_EQ(page.selectedSlot, 2);
}

TEST_F(DelayPageTest, SelectionFromTheGraphFiresNothingAndKeepsWhatItCannotShow)
{
    useBand(1, 300.0f);
    useBand(9, 9000.0f);
    page.timerCallback();

    page.setSelectedBand(9);
    EXPECT_EQ(page.selectedSlot, 10);
    page.setSelectedBand(-1);
    EXPECT_EQ(page.selectedSlot, 10);
    page.setSelectedBand(3); // no such band
    EXPECT_EQ(page.selectedSlot, 10);
    EXPECT_TRUE(picked.empty());

    // The selected strip is scrolled into view.
    editor->setSize(1240, 600);
    for (int b = 10; b < 18; ++b)
        useBand(b, 10000.0f + 500.0f * (float) b);
    page.timerCallback();
    page.setSelectedBand(17);
    const auto& strip = stripOf(18);
    EXPECT_TRUE(page.viewport.getViewArea().contains(strip.getBounds()));

    // Deleting the selected band falls back to the full-mix echo.
    setPlain(rd::bandParamID(17, "used"), 0.0f);
    page.timerCallback();
    EXPECT_EQ(page.selectedSlot, 0);
    EXPECT_TRUE(picked.empty());
}

// The user's click on Ping-Pong with Spread under 1 % sets Spread to 100 %
// in a gesture of its own; the same change arriving from outside (automation,
// a preset, a restored state) must leave Spread as it was saved.
TEST_F(DelayPageTest, PingPongSpreadRuleAnswersTheUsersClicksOnly)
{
    useBand(0, 1000.0f);
    page.timerCallback();

    struct Case
    {
        const char* what;
        float spreadBefore;
        bool fromHost;
        float spreadAfter;
        const char* spreadHeard;
    };
    for (const auto& c : { Case { "click, spread 0", 0.0f, false, 100.0f, "bce" },
                           Case { "click, spread 0.5 %", 0.5f, false, 100.0f, "bce" },
                           Case { "click, spread 1 %", 1.0f, false, 1.0f, "" },
                           Case { "host, spread 0", 0.0f, true, 0.0f, "" },
                           Case { "host, spread 0.5 %", 0.5f, true, 0.5f, "" } })
    {
        SCOPED_TRACE(c.what);
        for (const int slot : { 0, 1 })
        {
            SCOPED_TRACE(slot);
            const auto pp = rd::delaySlotParamID(slot, "pp");
            const auto spread = rd::delaySlotParamID(slot, "spread");
            setPlain(pp, 0.0f);
            setPlain(spread, c.spreadBefore);
            auto& button = stripOf(slot).pingPongButton;
            ASSERT_FALSE(button.getToggleState());

            HostRecorder host(processor);
            if (c.fromHost)
            {
                setPlain(pp, 1.0f);
            }
            else
            {
                button.triggerClick();
                editortest::pumpMessages();
                EXPECT_EQ(heard(host, pp), "bce") << "the click writes Ping-Pong in one gesture";
            }
            EXPECT_TRUE(button.getToggleState());
            EXPECT_FLOAT_EQ(plain(pp), 1.0f);
            EXPECT_FLOAT_EQ(plain(spread), c.spreadAfter);
            EXPECT_EQ(heard(host, spread), c.spreadHeard);
            if (c.fromHost)
            {
                EXPECT_EQ(host.count(HostRecorder::Kind::begin), 0) << "no gesture the user never made";
            }
        }
    }
}

TEST_F(DelayPageTest, PingPongOffOrRestoredLeavesSpreadAlone)
{
    page.timerCallback();
    auto& button = stripOf(0).pingPongButton;

    setPlain("dlf_pp", 1.0f);
    setPlain("dlf_spread", 0.0f);
    HostRecorder host(processor);
    button.triggerClick();
    editortest::pumpMessages();
    EXPECT_FLOAT_EQ(plain("dlf_pp"), 0.0f);
    EXPECT_EQ(heard(host, "dlf_spread"), "");

    // A project saved with Ping-Pong on and no spread comes back as it was,
    // also with the editor open.
    juce::MemoryBlock saved;
    setPlain("dlf_pp", 1.0f);
    processor.getStateInformation(saved);
    setPlain("dlf_pp", 0.0f);
    processor.setStateInformation(saved.getData(), (int) saved.getSize());
    editortest::pumpMessages();
    EXPECT_FLOAT_EQ(plain("dlf_pp"), 1.0f);
    EXPECT_FLOAT_EQ(plain("dlf_spread"), 0.0f);
    EXPECT_TRUE(button.getToggleState());

    // A strip built while Ping-Pong is already on changes nothing either.
    useBand(2, 500.0f);
    setPlain("b3_dlpp", 1.0f);
    page.timerCallback();
    EXPECT_TRUE(stripOf(3).pingPongButton.getToggleState());
    EXPECT_FLOAT_EQ(plain("b3_dlspread"), 0.0f);
}

TEST_F(DelayPageTest, TheTimeKnobFollowsTheSyncMenuWhileShown)
{
    showOnScreen();
    page.timerCallback();
    auto& strip = stripOf(0);

    setPlain("dlf_sync", 0.0f);
    page.timerCallback();
    EXPECT_TRUE(strip.timeKnob.slider.isEnabled());
    setPlain("dlf_sync", 9.0f);
    page.timerCallback();
    EXPECT_FALSE(strip.timeKnob.slider.isEnabled());
}

// Bands that come and go while the user holds a strip's knob: the strips are
// rebuilt only once the button is up, so the drag keeps writing its one
// parameter and its gesture closes.
TEST_F(DelayPageTest, StripRebuildRequestedDuringAKnobDragWaitsForTheButton)
{
    useBand(0, 1000.0f);
    showOnScreen();
    page.timerCallback();

    auto* strip = &stripOf(1);
    auto& knob = strip->feedbackKnob.slider;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    HostRecorder host(processor);
    editortest::PeerMouse mouse(*editor);
    mouse.press(knob, centre);
    mouse.drag(knob, centre.translated(0.0f, -30.0f));
    const float firstValue = plain("b1_dlfb");
    EXPECT_GT(firstValue, 35.0f);

    useBand(4, 3000.0f);
    page.timerCallback();
    EXPECT_EQ(stripSlots(), (std::vector<int> { 0, 1 })) << "no rebuild under the held knob";
    EXPECT_EQ(&stripOf(1), strip);

    mouse.drag(knob, centre.translated(0.0f, -60.0f));
    EXPECT_GT(plain("b1_dlfb"), firstValue);
    mouse.release(knob, centre.translated(0.0f, -60.0f));

    const auto fb = heard(host, "b1_dlfb");
    ASSERT_GE(fb.size(), 3u);
    EXPECT_EQ(fb.front(), 'b');
    EXPECT_EQ(fb.back(), 'e');
    EXPECT_EQ(host.count(HostRecorder::Kind::begin), 1);
    EXPECT_EQ(host.count(HostRecorder::Kind::end), 1);

    page.timerCallback();
    EXPECT_EQ(stripSlots(), (std::vector<int> { 0, 1, 5 }));
    EXPECT_DOUBLE_EQ(stripOf(1).feedbackKnob.slider.getValue(), (double) plain("b1_dlfb"));
}

// The map and the echo pictures are copied from layers while nothing they
// show changes; every change must still show on the next paint. (The rings
// are left out: they move on every paint.)
TEST_F(DelayPageTest, EveryChangeShowsOnTheNextPaintAlsoOnceCopied)
{
    useBand(0, 300.0f);
    useBand(1, 3000.0f, 0, 6.0f);
    setPlain("b1_dlon", 1.0f);
    setPlain("b1_dlsync", 0.0f);
    page.timerCallback();

    juce::Image image(juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    auto paint = [&](juce::Rectangle<int> area) {
        juce::Graphics g(image);
        page.paintEntireComponent(g, false);
        return image.getClippedImage(area).createCopy();
    };
    const auto same = imagetest::identical;

    // Where each change shows: a column through band 1's echo region, clear
    // of its orb's rings and time label.
    const auto hillSide = juce::Rectangle<int>((int) page.axis().x(300.0) - 52, page.mapArea.getY(), 4,
                                               page.mapArea.getHeight());
    const auto orbOf2 = [&] { return page.orbCentre(1).toInt().withX((int) page.orbCentre(1).x); };
    const auto echoPicture = [&] { return page.getLocalArea(&stripOf(1), stripOf(1).echoArea); };

    struct Change
    {
        const char* what;
        std::function<juce::Rectangle<int>()> where;
        std::function<void()> apply;
    };
    const std::vector<Change> changes {
        { "echo on", [&] { return hillSide; }, [&] { setPlain("b1_dlon", 0.0f); } },
        { "echo on again", [&] { return hillSide; }, [&] { setPlain("b1_dlon", 1.0f); } },
        { "band frequency", [&] { return hillSide; }, [&] { setPlain("b1_freq", 400.0f); } },
        { "band Q", [&] { return hillSide; }, [&] { setPlain("b1_q", 4.0f); } },
        { "selection", [&] { return hillSide; }, [&] { page.selectSlot(1, false); } },
        { "bypass", [&] { return hillSide; }, [&] { setPlain("b1_bypass", 1.0f); } },
        { "full-mix echo", [&] { return hillSide; }, [&] { setPlain("dlf_on", 1.0f); } },
        { "orb gain", [&] { return juce::Rectangle<int>(6, 6).withCentre(orbOf2()); },
          [&] { setPlain("b2_gain", -6.0f); } },
        { "echo level", echoPicture, [&] { setPlain("b1_dlmix", 100.0f); } },
        { "feedback", echoPicture, [&] { setPlain("b1_dlfb", 90.0f); } },
        { "ping-pong", echoPicture, [&] { setPlain("b1_dlpp", 1.0f); } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        const auto area = change.where();
        paint(area);
        const auto before = paint(area); // the second paint with the same content is copied
        change.apply();
        EXPECT_FALSE(same(paint(area), before));
    }
}

// A tick repaints the map and each strip's header, or the whole strip when
// its echo switched; after ticks that move the rings, take the orbs to the
// map's corners, switch echoes and change their trains, the page looks as
// drawn afresh. What is painted is what the page and its controls asked to
// repaint.
TEST_F(DelayPageTest, TickRepaintsLookAsTheWholePageDrawnAfresh)
{
    double nowMs = 1000.0;
    page.ringClockMs = [&nowMs] { return nowMs; };
    // More strips than the viewport shows, scrolled so that it cuts one at either end.
    constexpr int bands = 9;
    for (int b = 0; b < bands; ++b)
    {
        useBand(b, 20.0f * std::pow(1000.0f, (float) b / (bands - 1)));
        setPlain(rd::delaySlotParamID(b + 1, "on"), 1.0f);
    }
    setPlain("dly_on", 0.0f); // dims the whole map until the ticks begin
    showOnScreen();
    page.timerCallback();
    page.viewport.setViewPosition(100, 0);

    auto shown = editortest::paintedPage(page);
    editortest::paintedPage(page); // the layers in use from here on
    editortest::RepaintRecorder repaints(page);
    setPlain("dly_on", 1.0f);
    for (int tick = 0; tick < 27; ++tick)
    {
        nowMs += 47.0; // a quarter at 120 bpm pulses every 500 ms
        const float edge = tick % 2 == 0 ? 12.0f : -12.0f; // the orbs' highest and lowest places
        setPlain(rd::bandParamID(0, "gain"), edge);
        setPlain(rd::bandParamID(bands - 1, "gain"), -edge);

        const int slot = 1 + tick % bands;
        const auto id = [slot](const char* suffix) { return rd::delaySlotParamID(slot, suffix); };
        switch (tick / bands)
        {
            case 0:
                setPlain(id("mix"), 100.0f);
                setPlain(id("fb"), 95.0f);
                break;
            case 1:
                setPlain(id("pp"), 1.0f);
                break;
            default:
                if (slot % 2 == 1) // the others keep what only their headers show
                    setPlain(id("on"), 0.0f);
                break;
        }
        page.timerCallback();
        repaints.paintInto(shown);
    }

    // Painted at the other size too: every piece then moved since its last
    // paint, so each is drawn afresh rather than copied.
    const auto afresh = editortest::paintedAfresh(
        page, [this] { editortest::paintedPage(page); }, [this] { page.viewport.setViewPosition(100, 0); });
    EXPECT_LE(imagetest::largestChannelDifference(shown, afresh), 3) << "no more than rounding";
}

TEST_F(DelayPageTest, DemonstrationSceneShowsFiveBandStripsAndTheirEchoes)
{
    demo::writeScene(processor.apvts, pageDelay);
    page.timerCallback();
    EXPECT_EQ(stripSlots(), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_TRUE(stripOf(5).echoButton.getToggleState());
    EXPECT_TRUE(stripOf(5).pingPongButton.getToggleState());
    EXPECT_EQ(stripOf(5).syncBox.getText(), "1/8 D");
    EXPECT_FALSE(stripOf(1).echoButton.getToggleState());
    page.setSelectedBand(4);
    EXPECT_EQ(page.selectedSlot, 5);
}

// The map draws each band's echo over the region its filter keeps.
TEST(EchoHill, SectionsKeepTheirBandsRegion)
{
    constexpr double sr = 48000.0;
    const auto bandPass = echohill::section(rd::EchoFilter::bandPass, 1000.0, 1.0, sr);
    EXPECT_NEAR(echohill::level(bandPass, 1000.0, sr), 1.0, 1e-9);
    EXPECT_LT(echohill::level(bandPass, 100.0, sr), 0.02);
    EXPECT_LT(echohill::level(bandPass, 10000.0, sr), 0.02);

    const auto lowPass = echohill::section(rd::EchoFilter::lowPass, 1000.0, 1.0, sr);
    EXPECT_NEAR(echohill::level(lowPass, 20.0, sr), 1.0, 1e-3);
    EXPECT_NEAR(echohill::level(lowPass, 1000.0, sr), 0.5, 1e-3) << "-3 dB at the band's frequency";
    EXPECT_LT(echohill::level(lowPass, 10000.0, sr), 0.02);

    const auto highPass = echohill::section(rd::EchoFilter::highPass, 1000.0, 1.0, sr);
    EXPECT_NEAR(echohill::level(highPass, 20000.0, sr), 1.0, 1e-2);
    EXPECT_LT(echohill::level(highPass, 100.0, sr), 0.02);

    const auto none = echohill::section(rd::EchoFilter::none, 1000.0, 1.0, sr);
    for (const double hz : { 20.0, 1000.0, 20000.0 })
        EXPECT_DOUBLE_EQ(echohill::level(none, hz, sr), 1.0) << "a tilt's echo covers everything";

    // Frequencies outside the drawable range are pulled in: the peak moves to 20 Hz and 0.45 x rate.
    EXPECT_NEAR(echohill::level(echohill::section(rd::EchoFilter::bandPass, 5.0, 1.0, sr), 20.0, sr), 1.0, 1e-9);
    EXPECT_NEAR(echohill::level(echohill::section(rd::EchoFilter::bandPass, 30000.0, 1.0, sr), 21600.0, sr), 1.0,
                1e-9);
}
} // namespace
