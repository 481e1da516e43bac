/*
 * Tests the editor window against a processor held by EditorFixture. They cover its size limits
 * and tabs, the exact layout of the header and EQ row at several sizes, and the two-way binding of
 * header and EQ-row controls to parameters. They also cover the read-out timer, page switching,
 * preset loading, rendering, the knob shortcut listener, and opening and closing while another
 * thread runs processBlock. Most tests call showPage, timerCallback or triggerClick directly and
 * pump messages afterwards, so posted work has run before the checks.
 */
#include "EditorTestSupport.h"

#include "editor/GlassFonts.h"
#include "parameters/ParamIds.h"

#include <chrono>

#include <atomic>
#include <thread>

using editortest::EditorFixture;

namespace
{
// One row of a layout table; the name only labels a failed expectation, since two rectangles alone
// would not say which control moved.
struct Expected
{
    const char* name;
    juce::Component* component;
    juce::Rectangle<int> bounds;
};

// Every row is compared and each mismatch reported on its own, so one misplaced control does not
// hide the others.
void expectBounds(const std::vector<Expected>& table)
{
    for (const auto& e : table)
        EXPECT_EQ(e.component->getBounds(), e.bounds) << e.name;
}

// Bounds are relative to the parent, so the result only means something for two components with
// the same parent.
bool overlaps(const juce::Component& a, const juce::Component& b)
{
    return a.getBounds().intersects(b.getBounds());
}
} // namespace

using EditorWindow = EditorFixture;

TEST_F(EditorWindow, OpensAt1280By740WithTheEqPageShowingAndResizesWithinItsLimits)
{
    EXPECT_EQ(editor->getWidth(), 1280);
    EXPECT_EQ(editor->getHeight(), 740);
    EXPECT_TRUE(editor->isResizable());

    // ASSERT ends the test here without a constrainer, since the limit checks below would
    // dereference it.
    auto* limits = editor->getConstrainer();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->getMinimumWidth(), 1240);
    EXPECT_EQ(limits->getMinimumHeight(), 600);
    EXPECT_EQ(limits->getMaximumWidth(), 2400);
    EXPECT_EQ(limits->getMaximumHeight(), 1400);

    EXPECT_TRUE(editor->moduleTabs[pageEq].getToggleState());
    // Every tab from index 1 on must be off, the EQ tab having been checked just above.
    for (int i = 1; i < numPages; ++i)
        EXPECT_FALSE(editor->moduleTabs[(size_t) i].getToggleState()) << i;
    EXPECT_TRUE(editor->eqGraph.isVisible());
    EXPECT_TRUE(editor->bandPanel.isVisible());
    // On the EQ page the match panel and the resolution box stay hidden until the match button is
    // on or eq_mode selects linear phase, as later tests show.
    EXPECT_FALSE(editor->matchPanel.isVisible());
    EXPECT_FALSE(editor->lpResolutionBox.isVisible());
    EXPECT_FALSE(editor->saturationPage.isVisible());
    EXPECT_FALSE(editor->modulationPage.isVisible());
}

TEST_F(EditorWindow, ContentAndEqRowAtTheDefaultSize)
{
    // At 1280 by 740 the header takes the top 40 pixels and the band panel the bottom 130, leaving
    // 570 for the graph (40 + 570 = 610); the other pages fill everything under the header, 700
    // high.
    auto& e = *editor;
    // The match panel sits 90 above the band panel's top (520 against 610), and the right-hand
    // EQ-row controls are placed leftwards from the window's right edge.
    expectBounds({
        { "band panel", &e.bandPanel, { 0, 610, 1280, 130 } },
        { "graph", &e.eqGraph, { 0, 40, 1280, 570 } },
        { "saturation page", &e.saturationPage, { 0, 40, 1280, 700 } },
        { "modulation page", &e.modulationPage, { 0, 40, 1280, 700 } },
        { "mode", &e.eqModeBox, { 10, 50, 140, 28 } },
        { "character", &e.characterBox, { 156, 50, 100, 28 } },
        { "analyzer", &e.analyzerButton, { 262, 50, 88, 28 } },
        { "range", &e.displayRangeBox, { 354, 50, 84, 28 } },
        { "resolution", &e.lpResolutionBox, { 444, 50, 100, 28 } },
        { "match", &e.matchButton, { 1154, 50, 76, 28 } },
        { "gain scale", &e.gainScaleSlider, { 974, 50, 170, 28 } },
        { "scale caption", &e.scaleLabel, { 930, 50, 44, 28 } },
        { "read-out", &e.autoGainReadout, { 864, 50, 56, 28 } },
        { "auto gain", &e.autoGainButton, { 764, 50, 100, 28 } },
        { "match panel", &e.matchPanel, { 12, 520, 860, 64 } },
        { "reset", &e.resetButton, { 1206, 6, 64, 28 } },
    });
}

TEST_F(EditorWindow, ContentAndEqRowAtTheMinimumSize)
{
    // Going 40 narrower and 140 lower moves only the right-anchored controls (match, auto gain,
    // reset) 40 to the left and takes the 140 from the graph (570 to 430). The band panel keeps
    // 130, the match panel moves up by 140 to stay 90 above it, and the left-anchored boxes stay
    // put.
    editor->setSize(1240, 600);
    auto& e = *editor;
    expectBounds({
        { "band panel", &e.bandPanel, { 0, 470, 1240, 130 } },
        { "graph", &e.eqGraph, { 0, 40, 1240, 430 } },
        { "delay page", &e.delayPage, { 0, 40, 1240, 560 } },
        { "mode", &e.eqModeBox, { 10, 50, 140, 28 } },
        { "resolution", &e.lpResolutionBox, { 444, 50, 100, 28 } },
        { "match", &e.matchButton, { 1114, 50, 76, 28 } },
        { "auto gain", &e.autoGainButton, { 724, 50, 100, 28 } },
        { "match panel", &e.matchPanel, { 12, 380, 860, 64 } },
        { "reset", &e.resetButton, { 1166, 6, 64, 28 } },
    });
}

TEST_F(EditorWindow, HeaderPlacesTitleAndTabsFromTheLeftAndTheRestFromTheRight)
{
    // The default size, the largest the constrainer allows and the smallest.
    for (const auto size : { juce::Point<int>(1280, 740), juce::Point<int>(2400, 1400), juce::Point<int>(1240, 600) })
    {
        editor->setSize(size.x, size.y);
        auto& e = *editor;
        SCOPED_TRACE(size.toString());

        // The title zone is the title's width (125.88, truncated) plus 16.
        int x = 10 + 141;
        // Tabs are packed left to right at their ideal widths with a 2-pixel gap, starting after
        // the 10-pixel margin and the title zone.
        for (auto& tab : e.moduleTabs)
        {
            EXPECT_EQ(tab.getBounds(), juce::Rectangle<int>(x, 7, tab.getIdealWidth(), 32)) << tab.getButtonText();
            x += tab.getIdealWidth() + 2;
        }

        // The reset button keeps a 10-pixel right margin: at 1280 wide it starts at 1206.
        EXPECT_EQ(e.resetButton.getBounds(), juce::Rectangle<int>(size.x - 74, 6, 64, 28));
        const int remaining = e.resetButton.getX() - 10 - x;
        // The output slider gets what lies between the last tab and the reset button, less a
        // 10-pixel gap and 330 kept for the caption and preset bar, clamped to 110 to 200.
        const int outputWidth = juce::jlimit(110, 200, remaining - 330);
        EXPECT_EQ(e.outputSlider.getBounds(), juce::Rectangle<int>(e.resetButton.getX() - 10 - outputWidth, 6, outputWidth, 28));
        EXPECT_EQ(e.outputLabel.getBounds(), juce::Rectangle<int>(e.outputSlider.getX() - 50, 6, 50, 28));
        // The preset bar takes up to 256 pixels, ending 14 left of the output caption and keeping
        // 10 clear of the last tab.
        const int presetWidth = juce::jmin(256, e.outputLabel.getX() - 14 - x - 10);
        EXPECT_EQ(e.presetBar.getBounds(), juce::Rectangle<int>(e.outputLabel.getX() - 14 - presetWidth, 6, presetWidth, 28));
    }
}

TEST_F(EditorWindow, ANarrowOrFlatWindowShrinksTheHeaderControlsWithoutOverlap)
{
    // A size far under the minimum limits, so the header has less room than the tabs and
    // right-side controls ask for.
    editor->setSize(760, 30);
    auto& e = *editor;

    for (auto& tab : e.moduleTabs)
    {
        // Tabs never shrink here; the right-side controls give way instead, down to zero width if
        // need be.
        EXPECT_EQ(tab.getWidth(), tab.getIdealWidth());
        EXPECT_EQ(tab.getY(), 7);
        EXPECT_EQ(tab.getHeight(), 32);
    }
    const auto& lastTab = e.moduleTabs.back();
    std::vector<juce::Component*> rightSide { &e.presetBar, &e.outputLabel, &e.outputSlider, &e.resetButton };
    for (auto* c : rightSide)
    {
        EXPECT_GE(c->getWidth(), 0);
        EXPECT_EQ(c->getHeight(), 18); // the header is 30 high, its controls 12 less
        EXPECT_FALSE(overlaps(*c, lastTab));
    }
    // The right-side controls stay in order, each ending at or before the next one starts.
    for (size_t i = 0; i + 1 < rightSide.size(); ++i)
        EXPECT_LE(rightSide[i]->getRight(), rightSide[i + 1]->getX());
    EXPECT_LE(e.resetButton.getRight(), 750);
    // A 30-high window leaves nothing under the 40-pixel header, so the content gets zero height
    // rather than a negative one.
    EXPECT_EQ(e.eqGraph.getHeight(), 0);
    EXPECT_EQ(e.eqModeBox.getHeight(), 0);
    EXPECT_EQ(e.matchPanel.getHeight(), 0);
}

TEST_F(EditorWindow, EveryChildTakesTheEditorsLookIncludingTheValueBoxes)
{
    EXPECT_EQ(&editor->outputSlider.getLookAndFeel(), &editor->lookAndFeel);
    EXPECT_EQ(&editor->presetBar.getLookAndFeel(), &editor->lookAndFeel);
    for (auto* slider : { &editor->outputSlider, &editor->gainScaleSlider })
    {
        // The value box is expected as the slider's first child, the text box the slider makes for
        // itself.
        auto* valueBox = dynamic_cast<juce::Label*>(slider->getChildComponent(0));
        ASSERT_NE(valueBox, nullptr);
        // Checking the value box's own colour and font shows that the look reached the slider's
        // child and not just the slider.
        EXPECT_EQ(valueBox->findColour(juce::Label::backgroundColourId), juce::Colour(0x40000000u));
        EXPECT_EQ(valueBox->getFont().getTypefacePtr().get(), glass::lightFont(13.0f).getTypefacePtr().get());
    }
    EXPECT_EQ(editor->resetButton.getTooltip(), "Clear bands or reset sections back to their defaults");
}

TEST_F(EditorWindow, EveryHeaderAndEqRowControlFollowsItsParameterBothWays)
{
    auto& e = *editor;

    // Each case moves the control and checks the parameter, then moves the parameter and checks
    // the control, with a different value each way so a stale value would show.
    struct SliderCase { juce::Slider* slider; const char* id; double fromControl; float fromParameter; };
    for (const auto& c : { SliderCase { &e.outputSlider, "output", 6.5, -3.0f },
                           SliderCase { &e.gainScaleSlider, "gain_scale", 50.0, -120.0f } })
    {
        c.slider->setValue(c.fromControl, juce::sendNotificationSync);
        EXPECT_NEAR(plain(c.id), c.fromControl, 1e-3) << c.id;
        setPlain(c.id, c.fromParameter);
        EXPECT_NEAR(c.slider->getValue(), c.fromParameter, 1e-3) << c.id;
    }

    struct ButtonCase { juce::Button* button; const char* id; };
    for (const auto& c : { ButtonCase { &e.analyzerButton, "analyzer" }, ButtonCase { &e.autoGainButton, "auto_gain" } })
    {
        // Buttons are toggled away from whatever state the parameter starts in and then driven
        // back, so the case holds whatever the default is.
        const bool was = plain(c.id) > 0.5f;
        EXPECT_EQ(c.button->getToggleState(), was) << c.id;
        c.button->setToggleState(!was, juce::sendNotificationSync);
        EXPECT_EQ(plain(c.id) > 0.5f, !was) << c.id;
        setPlain(c.id, was ? 1.0f : 0.0f);
        EXPECT_EQ(c.button->getToggleState(), was) << c.id;
    }

    struct BoxCase { juce::ComboBox* box; const char* id; int items; };
    for (const auto& c : { BoxCase { &e.eqModeBox, "eq_mode", 3 }, BoxCase { &e.lpResolutionBox, "lp_res", 4 },
                           BoxCase { &e.characterBox, "character", 3 } })
    {
        EXPECT_EQ(c.box->getNumItems(), c.items) << c.id;
        // Picking the last item checks that the box and the parameter agree on item order to the
        // end; the parameter is then set to 0 to drive the box back.
        c.box->setSelectedItemIndex(c.items - 1, juce::sendNotificationSync);
        // The plain value of a choice parameter is its index, so truncating to int gives the item
        // index.
        EXPECT_EQ((int) plain(c.id), c.items - 1) << c.id;
        setPlain(c.id, 0.0f);
        EXPECT_EQ(c.box->getSelectedItemIndex(), 0) << c.id;
    }
    EXPECT_EQ(e.characterBox.getItemText(2), "Warm");
}

TEST_F(EditorWindow, BoxesShowTheParameterValuesTheEditorOpensWith)
{
    // The editor is closed first, so the new one must read these values while it is built rather
    // than through listeners.
    editor.reset();
    setPlain("lp_res", 3.0f);
    setPlain("eq_mode", 2.0f);
    setPlain("gain_scale", 40.0f);
    editor.reset(static_cast<ResonidaEditor*>(processor.createEditorIfNeeded()));

    EXPECT_EQ(editor->lpResolutionBox.getSelectedItemIndex(), 3);
    EXPECT_EQ(editor->eqModeBox.getText(), "Linear Phase");
    EXPECT_TRUE(editor->lpResolutionBox.isVisible()); // linear phase at opening
    EXPECT_DOUBLE_EQ(editor->gainScaleSlider.getValue(), 40.0);
}

TEST_F(EditorWindow, AutoGainReadOutShowsThePublishedOffsetOnlyWhileAutoGainIsOn)
{
    struct Case { bool on; float dB; const char* text; };
    // One decimal place with an explicit plus for positive values, and zero without a sign; the
    // read-out is blank while auto gain is off, even with an offset stored.
    for (const auto& c : { Case { false, 1.5f, "" }, Case { true, 1.5f, "+1.5 dB" }, Case { true, 0.0f, "0.0 dB" },
                           Case { true, -2.34f, "-2.3 dB" }, Case { true, 12.06f, "+12.1 dB" } })
    {
        setPlain("auto_gain", c.on ? 1.0f : 0.0f);
        processor.autoGainDb.store(c.dB);
        // timerCallback is called directly instead of waiting for the 100 ms timer checked below,
        // so the read-out updates at once.
        editor->timerCallback();
        EXPECT_EQ(editor->autoGainReadout.getText(), c.text) << c.dB;
    }
    EXPECT_TRUE(editor->isTimerRunning());
    EXPECT_EQ(editor->getTimerInterval(), 100);
}

TEST_F(EditorWindow, TabsShowTheirPageAndHideTheOthers)
{
    auto& e = *editor;
    // Index 0 is null because the EQ page is a set of separate controls (eqParts), not one page
    // component; the order matches moduleTabs.
    std::vector<juce::Component*> pages { nullptr, &e.saturationPage, &e.delayPage, &e.tapePage, &e.compressorPage,
                                          &e.modulationPage };
    std::vector<juce::Component*> eqParts { &e.eqGraph, &e.bandPanel, &e.analyzerButton, &e.displayRangeBox,
                                            &e.eqModeBox, &e.characterBox, &e.autoGainButton, &e.autoGainReadout,
                                            &e.scaleLabel, &e.gainScaleSlider, &e.matchButton };
    std::vector<juce::Component*> header { &e.presetBar, &e.outputSlider, &e.outputLabel, &e.resetButton };

    // The pages are visited out of order, so each switch leaves a different page and a stale
    // visibility would show.
    for (const int page : { 3, 1, 5, 0, 4, 2 })
    {
        e.moduleTabs[(size_t) page].triggerClick();
        // triggerClick posts the click, so the queue is pumped before visibility is checked.
        editortest::pumpMessages();
        for (int i = 0; i < numPages; ++i)
            EXPECT_EQ(e.moduleTabs[(size_t) i].getToggleState(), i == page) << page << " tab " << i;
        for (int i = 1; i < numPages; ++i)
            EXPECT_EQ(pages[(size_t) i]->isVisible(), i == page) << page << " page " << i;
        for (auto* c : eqParts)
            EXPECT_EQ(c->isVisible(), page == pageEq) << page;
        for (auto* c : header)
            EXPECT_TRUE(c->isVisible()) << page;
    }
}

TEST_F(EditorWindow, ResolutionBoxShowsOnlyInLinearPhaseOnTheEqPage)
{
    auto& e = *editor;
    // Plain value 2 selects the mode whose text is Linear Phase, as the opening-values test shows,
    // and the resolution box belongs to that mode.
    setPlain("eq_mode", 2.0f);
    EXPECT_TRUE(e.lpResolutionBox.isVisible());
    setPlain("eq_mode", 1.0f);
    EXPECT_FALSE(e.lpResolutionBox.isVisible());

    // Automation while another page is shown does not bring it up there.
    e.showPage(pageSaturation);
    setPlain("eq_mode", 2.0f);
    EXPECT_FALSE(e.lpResolutionBox.isVisible());
    // Coming back to the EQ page reapplies the rule from the current parameter value, so the
    // change made while away takes effect.
    e.showPage(pageEq);
    EXPECT_TRUE(e.lpResolutionBox.isVisible());
}

TEST_F(EditorWindow, MatchButtonShowsTheMatchPanelOnTheEqPageOnly)
{
    auto& e = *editor;
    // The click is posted, hence the pump before the toggle is checked.
    e.matchButton.triggerClick();
    editortest::pumpMessages();
    EXPECT_TRUE(e.matchButton.getToggleState());
    EXPECT_TRUE(e.matchPanel.isVisible());

    // The panel's shown state survives a page switch: it is hidden while away and back on return,
    // because the button stays on.
    e.showPage(pageTape);
    EXPECT_FALSE(e.matchPanel.isVisible());
    e.showPage(pageEq);
    EXPECT_TRUE(e.matchPanel.isVisible());

    e.matchButton.triggerClick();
    editortest::pumpMessages();
    EXPECT_FALSE(e.matchPanel.isVisible());
}

TEST_F(EditorWindow, DisplayRangeBoxOffersFourRangesAndDrivesTheGraph)
{
    auto& box = editor->displayRangeBox;
    // The IDs are the range in dB: the graph's displayRangeDb follows the selected ID, and the
    // state property stores the same number.
    ASSERT_EQ(box.getNumItems(), 4);
    EXPECT_EQ(box.getItemText(0), juce::String(juce::CharPointer_UTF8("\xc2\xb1" "3 dB")));
    EXPECT_EQ(box.getItemText(3), juce::String(juce::CharPointer_UTF8("\xc2\xb1" "30 dB")));
    EXPECT_FLOAT_EQ(editor->eqGraph.displayRangeDb, 12.0f);

    box.setSelectedId(6, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(editor->eqGraph.displayRangeDb, 6.0f);
    EXPECT_EQ((int) processor.apvts.state.getProperty("displayRange"), 6);

    // After reopening, both the box and the graph must take the stored 6, not the default 12.
    editor.reset();
    editor.reset(static_cast<ResonidaEditor*>(processor.createEditorIfNeeded()));
    EXPECT_EQ(editor->displayRangeBox.getSelectedId(), 6);
    EXPECT_FLOAT_EQ(editor->eqGraph.displayRangeDb, 6.0f);
}

TEST_F(EditorWindow, LoadingAPresetFromTheBarClearsTheGraphsViewState)
{
    auto& graph = editor->eqGraph;
    std::vector<int> focusChanges;
    graph.onFocusChanged = [&](int band) { focusChanges.push_back(band); };
    // Bands 2 and 5 are selected with 5 focused, and hover, drag and match state are filled too,
    // so each reset is visible.
    graph.setSelection({ 2, 5 }, 5);
    graph.hoveredBand = 2;
    graph.dragBand = 5;
    graph.matchBands = { { 7 }, { 8 } };

    // step(1) moves the bar to the next preset, and that load must clear all of the graph's view
    // state.
    editor->presetBar.step(1);

    EXPECT_TRUE(graph.selectedBands.empty());
    EXPECT_TRUE(graph.matchBands.empty());
    EXPECT_EQ(graph.focusedBand, -1);
    EXPECT_EQ(graph.hoveredBand, -1);
    EXPECT_EQ(graph.dragBand, -1);
    // Focus is reported once when set to 5 and once when cleared to -1; a third entry would mean
    // the clear reported twice.
    EXPECT_EQ(focusChanges, (std::vector<int> { 5, -1 }));
}

TEST_F(EditorWindow, RendersItsHeaderAndContent)
{
    // At scale 1 the pixel coordinates match component coordinates, so bounds can be used directly
    // as probes.
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ(image.getWidth(), 1280);
    ASSERT_EQ(image.getHeight(), 740);

    // The header's bottom line runs from light blue at the left to orange at the right.
    const auto lineLeft = image.getPixelAt(1, 39);
    // Row 39 is the last row of the 40-pixel header, where the line is drawn.
    const auto lineRight = image.getPixelAt(1278, 39);
    EXPECT_GT(lineLeft.getBlue(), lineLeft.getRed());
    EXPECT_GT(lineRight.getRed(), lineRight.getBlue());

    // The stroked title is much brighter than the header behind it.
    float brightest = 0.0f;
    for (int y = 12; y < 28; ++y)
        for (int x = 16; x < 142; ++x)
            brightest = juce::jmax(brightest, image.getPixelAt(x, y).getBrightness());
    EXPECT_GT(brightest, 0.6f);
    // A pixel near the top at the title zone's right edge stays dark, so the bright pixels found
    // above come from the stroked text and not from the header's fill.
    EXPECT_LT(image.getPixelAt(150, 3).getBrightness(), 0.25f);

    // The EQ tab is on: its fill is tinted blue; an off tab stays grey.
    const auto eqTab = editor->moduleTabs[pageEq].getBounds();
    const auto tapeTab = editor->moduleTabs[pageTape].getBounds();
    // Each probe is near the lower left of its tab, where the fill shows.
    const auto onPixel = image.getPixelAt(eqTab.getX() + 4, eqTab.getBottom() - 10);
    const auto offPixel = image.getPixelAt(tapeTab.getX() + 4, tapeTab.getBottom() - 10);
    EXPECT_GT(onPixel.getBlue() - onPixel.getRed(), 20);
    EXPECT_LT(std::abs(offPixel.getBlue() - offPixel.getRed()), 20);

    // Every page renders, in its own content and under the same header.
    for (int page = 1; page < numPages; ++page)
    {
        editor->showPage(page);
        const auto pageImage = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        // The header line's pixel must match exactly on every page, so the header draws the same
        // under each.
        EXPECT_EQ(pageImage.getPixelAt(1, 39), lineLeft) << page;
        // Pages share the graph-area look with the EQ graph, so one probe
        // can land where both paint the same gradient: look down the middle.
        bool differs = false;
        for (int y = 60; y < 740 && !differs; y += 20)
            differs = pageImage.getPixelAt(640, y) != image.getPixelAt(640, y);
        EXPECT_TRUE(differs) << page;
    }
}

TEST_F(EditorWindow, KnobShortcutsMakeCommandClickResetAndShiftDragFine)
{
    auto& slider = editor->outputSlider;
    setPlain("output", 6.0f);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds events at a given position and with given modifiers, aimed straight at the target, so
    // the slider's handlers can be called without a window.
    auto eventAt = [&](juce::Component& target, juce::Point<float> pos, juce::ModifierKeys mods) {
        return juce::MouseEvent(source, pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), 1, false);
    };

    // Entering through the value box adjusts the slider it belongs to.
    auto* valueBox = slider.getChildComponent(0);
    ASSERT_NE(dynamic_cast<juce::Label*>(valueBox), nullptr);
    // The event's component is the value box; the listener must climb to the slider that owns it
    // and set that up.
    editor->knobShortcuts.mouseEnter(eventAt(*valueBox, {}, {}));
    // The property marks the slider as one the listener has handled.
    EXPECT_TRUE(slider.getProperties().contains("shortcuts"));
    EXPECT_TRUE(slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ(slider.getDoubleClickReturnValue(), 0.0);
    // Velocity mode is set up but off; being swappable lets a modifier key turn it on during a
    // drag.
    EXPECT_DOUBLE_EQ(slider.getVelocitySensitivity(), 0.2);
    EXPECT_EQ(slider.getVelocityThreshold(), 1);
    EXPECT_DOUBLE_EQ(slider.getVelocityOffset(), 0.0);
    EXPECT_TRUE(slider.getVelocityModeIsSwappable());
    EXPECT_FALSE(slider.getVelocityBasedMode());

    // An Alt-click at the thumb no longer resets; a Command-click does.
    const juce::Point<float> thumb((float) slider.getPositionOfValue(6.0), (float) slider.getHeight() / 2.0f);
    slider.mouseDown(eventAt(slider, thumb, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier
                                                               | juce::ModifierKeys::altModifier)));
    slider.mouseUp(eventAt(slider, thumb, {}));
    // A 1 dB tolerance allows small movement but not a jump to 0.
    EXPECT_NEAR(plain("output"), 6.0f, 1.0f);

    slider.mouseDown(eventAt(slider, thumb, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier
                                                               | juce::ModifierKeys::commandModifier)));
    slider.mouseUp(eventAt(slider, thumb, {}));
    // Command-click returns the value to the double-click return value of 0.
    EXPECT_FLOAT_EQ(plain("output"), 0.0f);
}

TEST_F(EditorWindow, KnobShortcutsLeaveASliderWithoutDoubleClickReturnWithoutIt)
{
    juce::Slider plainSlider;
    editor->bandPanel.addAndMakeVisible(plainSlider);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent enter(source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &plainSlider, &plainSlider,
                                 juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false);
    // A slider that never enabled double-click return, entered directly with a click count of 0.
    editor->knobShortcuts.mouseEnter(enter);
    // The listener leaves double-click return off where the slider had none, but still applies the
    // velocity settings.
    EXPECT_FALSE(plainSlider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ(plainSlider.getVelocitySensitivity(), 0.2);
    // The child is removed before the local slider is destroyed, so the panel keeps no pointer to
    // it.
    editor->bandPanel.removeChildComponent(&plainSlider);
}

TEST(EditorLifetime, OpeningAndClosingWhileAudioRunsLeavesNothingBehind)
{
    ResonidaProcessor processor;
    // 48 kHz with 256-sample blocks, matching the buffer the audio thread fills.
    harness::prepare(processor, 48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        // A fixed seed keeps the noise the same from run to run.
        juce::Random random(17);
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(ch, i, random.nextFloat() * 0.5f - 0.25f);
            processor.processBlock(buffer, midi);
            blocks.fetch_add(1);
        }
    });

    // The typeface is made once, whichever editor asks for it.
    const auto* typeface = glass::boldFont(12.0f).getTypefacePtr().get();
    // Desktop windows are counted now, so a menu window left open by the loop shows as an extra
    // one.
    const int desktopWindows = juce::Desktop::getInstance().getNumComponents();

    for (int i = 0; i < 40; ++i)
    {
        std::unique_ptr<ResonidaEditor> editor(static_cast<ResonidaEditor*>(processor.createEditorIfNeeded()));
        ASSERT_NE(editor, nullptr);
        // Widths cycle through 1240 to 1360 and heights through 600 to 700, so layout runs at
        // mixed sizes; for example i = 5 gives 1280 by 700.
        editor->setSize(1240 + 40 * (i % 4), 600 + 50 * (i % 3));
        // i % numPages visits every tab in turn.
        editor->moduleTabs[(size_t) (i % numPages)].triggerClick();
        if (i % 5 == 0)
            editor->presetBar.showMenu(); // closed with a menu open
        editor->timerCallback();
        editortest::pumpMessages();
        (void) editor->createComponentSnapshot(editor->getLocalBounds(), true, 0.25f);
        editor->outputSlider.setValue(i % 7, juce::sendNotificationSync);
        editor.reset();
        editortest::pumpMessages();
        // The processor must no longer report an active editor once this one is destroyed.
        EXPECT_EQ(processor.getActiveEditor(), nullptr);
    }

    running.store(false);
    audio.join();

    EXPECT_GT(blocks.load(), 0);
    // No modal component, such as the preset menu opened on every fifth pass, outlives its editor.
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), desktopWindows);
    // The shared bold typeface is the same object as before the loop, so no editor replaced it.
    EXPECT_EQ(glass::boldFont(12.0f).getTypefacePtr().get(), typeface);
}

// The editor reads what the audio thread publishes (the auto-gain offset, the
// analyzer feeds, the spectral and dynamic state, the display copy of the
// modulation) while blocks run on another thread; under ThreadSanitizer this
// is where an unsynchronised read shows.
TEST(EditorLifetime, AnOpenEditorFollowsWhatTheAudioThreadPublishesWhileItRuns)
{
    ResonidaProcessor processor;
    harness::prepare(processor, 48000.0, 256);
    // Sets parameters before any editor exists: band 0 boosted, and band 1 cut, dynamic and
    // spectral with a low threshold, so noise drives it.
    auto set = [&processor](const juce::String& id, float value) { harness::setPlain(processor.apvts, id, value); };
    set("analyzer", 1.0f);
    set("auto_gain", 1.0f);
    set("eq_mode", 2.0f);
    set(rd::bandParamID(0, "used"), 1.0f);
    set(rd::bandParamID(0, "gain"), 6.0f);
    set(rd::bandParamID(1, "used"), 1.0f);
    set(rd::bandParamID(1, "freq"), 3000.0f);
    set(rd::bandParamID(1, "gain"), -6.0f);
    set(rd::bandParamID(1, "dyn"), 1.0f);
    set(rd::bandParamID(1, "spec"), 1.0f);
    set(rd::bandParamID(1, "thresh"), -50.0f);

    std::atomic<bool> running { true };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        juce::Random random(23);
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(ch, i, random.nextFloat() * 0.5f - 0.25f);
            processor.processBlock(buffer, midi);
        }
    });

    // Each flag latches once the editor has shown its sign, so a later tick cannot unset it.
    bool offsetShown = false, spectrumShown = false, spectralShown = false;
    {
        std::unique_ptr<ResonidaEditor> editor(static_cast<ResonidaEditor*>(processor.createEditorIfNeeded()));
        ASSERT_NE(editor, nullptr);
        // A 30-second bound, so a publish path that never delivers fails the test instead of
        // hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int tick = 0; std::chrono::steady_clock::now() < deadline; ++tick)
        {
            editor->timerCallback();
            // Both timer callbacks are called by hand on every tick, so the editor reads the
            // published data at a steady rate.
            editor->eqGraph.timerCallback();
            if (tick % 10 == 0)
                (void) editor->createComponentSnapshot(editor->getLocalBounds(), true, 0.25f);
            editortest::pumpMessages();

            // Only a negative read-out counts as the offset having arrived.
            offsetShown = offsetShown || editor->autoGainReadout.getText().startsWith("-");
            spectrumShown = spectrumShown || ! editor->eqGraph.preparedScene().outputSpectrum.isEmpty();
            spectralShown = spectralShown || editor->eqGraph.preparedScene().spectralOn;
            // At least 50 ticks run even after all three have shown, so reads keep overlapping the
            // audio thread for a while.
            if (offsetShown && spectrumShown && spectralShown && tick >= 50)
                break;
            // A short sleep gives the audio thread time to publish between ticks.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The editor is destroyed while blocks are still running, so closing during processing is
    // covered as well.
    running.store(false);
    audio.join();
    // Messages the editor posted are drained before the checks.
    editortest::pumpMessages();

    EXPECT_TRUE(offsetShown) << "the auto-gain offset never reached the read-out";
    EXPECT_TRUE(spectrumShown) << "the output analyzer never showed";
    EXPECT_TRUE(spectralShown) << "the spectral band never showed as active";
}
