/*
 * Checks that the editor keeps the EQ graph's focused band, the band panel and the Delay page in
 * step. The fixture puts the editor on the desktop with the graph's and panel's timers stopped. It
 * enables two bell bands and prepares the graph's scene so node positions exist. Each test moves
 * the focus along one route: mouse clicks, panel buttons, the reset menu, presets, program and
 * state changes, or the Delay page. It then checks where the graph, the panel and the Delay page
 * ended up.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "editor/ResetMenu.h"
#include "parameters/ChoiceLists.h"
#include "parameters/ParamIds.h"

#include <functional>

namespace
{
// The editor's wiring between the graph's focus, the band panel and the Delay page.
struct BandHooks : editortest::EditorFixture
{
    EqGraph& graph = editor->eqGraph;
    BandPanel& panel = editor->bandPanel;

    BandHooks()
    {
        // The timers are stopped so nothing changes between steps on its own; cases that need a
        // tick call timerCallback themselves.
        graph.stopTimer();
        panel.stopTimer();
        // A desktop window is needed for the simulated mouse presses to reach the editor's
        // components.
        editor->addToDesktop(0);
        editor->setVisible(true);
        // Bells at 200 Hz (band 2) and 2 kHz (band 6), +6 dB so their nodes
        // stand clear of each other and of the graph's row of controls.
        useBell(2, 200.0f);
        useBell(6, 2000.0f);
        // The scene is prepared after the parameter writes so nodePosition reflects both bells.
        graph.prepareScene();
    }

    // Makes band b an enabled bell at hz with 6 dB of gain, written as plain parameter values.
    void useBell(int b, float hz)
    {
        setPlain(rd::bandParamID(b, "shape"), (float) rd::Shape::bell);
        setPlain(rd::bandParamID(b, "freq"), hz);
        setPlain(rd::bandParamID(b, "gain"), 6.0f);
        setPlain(rd::bandParamID(b, "used"), 1.0f);
    }

    // Selects only band b and focuses it; a negative b clears the selection and passes -1 as the
    // focus.
    void focus(int b) { graph.setSelection(b >= 0 ? std::vector<int> { b } : std::vector<int> {}, b); }

    // Press and release at the same point, so the graph sees a click rather than a drag.
    void clickOn(juce::Component& c, juce::Point<float> at)
    {
        editortest::PeerMouse mouse(*editor);
        mouse.press(c, at);
        mouse.release(c, at);
    }

    // True only when both the frequency knob and the shape box are visible; the tests expect this
    // exactly when a band is focused.
    bool panelShowsControls() { return panel.freqKnob.slider.isVisible() && panel.shapeBox.isVisible(); }
};

// Whatever moves the focus, the band panel ends up on the focused band.
TEST_F(BandHooks, EveryFocusChangeReachesTheBandPanel)
{
    // Each case names a route, performs it, and gives the focus expected afterwards, with -1
    // meaning none.
    struct Case
    {
        const char* name;
        std::function<void()> act;
        int focusAfter;
    };
    // Program and state changes reach the graph only on its timer, so those cases tick it by hand.
    const std::vector<Case> cases {
        { "node click", [&] { clickOn(graph, graph.nodePosition(6)); }, 6 },
        { "click on empty graph", [&] { clickOn(graph, { 600.0f, 450.0f }); }, -1 },
        { "marquee",
          [&] {
              // The box runs from 40 px above-left to 40 px below-right of band 6's node,
              // enclosing it but not band 2's node at 200 Hz.
              editortest::PeerMouse mouse(*editor);
              const auto node = graph.nodePosition(6);
              mouse.press(graph, node + juce::Point<float>(-40.0f, -40.0f));
              mouse.drag(graph, node + juce::Point<float>(40.0f, 40.0f));
              mouse.release(graph, node + juce::Point<float>(40.0f, 40.0f));
          },
          6 },
        { "Delete", [&] { clickOn(panel.deleteButton, panel.deleteButton.getLocalBounds().getCentre().toFloat()); },
          -1 },
        { "Clear all", [&] { ResetMenu::apply(ResetMenu::clearBands, processor, graph); }, -1 },
        { "Reset everything", [&] { ResetMenu::apply(ResetMenu::everything, processor, graph); }, -1 },
        { "preset bar", [&] { editor->presetBar.step(1); }, -1 },
        { "program change", [&] { processor.setCurrentProgram(processor.getCurrentProgram() + 1); graph.timerCallback(); },
          -1 },
        { "state restore",
          [&] {
              juce::MemoryBlock state;
              processor.getStateInformation(state);
              processor.setStateInformation(state.getData(), (int) state.getSize());
              graph.timerCallback();
          },
          -1 },
        { "strip chosen on the Delay page", [&] { editor->delayPage.onBandSelected(6); }, 6 },
    };

    // Every case starts from the same two bells with band 2 focused, so the expected 6 or -1 can
    // only come from the action.
    for (const auto& c : cases)
    {
        useBell(2, 200.0f);
        useBell(6, 2000.0f);
        graph.prepareScene();
        focus(2);
        ASSERT_EQ(panel.band, 2) << c.name;

        c.act();
        EXPECT_EQ(graph.focusedBand, c.focusAfter) << c.name;
        EXPECT_EQ(panel.band, c.focusAfter) << c.name;
        EXPECT_EQ(panelShowsControls(), c.focusAfter >= 0) << c.name;
        // Without a focused band the frequency knob must also drop its parameter attachment, not
        // merely hide.
        EXPECT_EQ(panel.freqKnob.attachment != nullptr, c.focusAfter >= 0) << c.name;
    }
}

// Focus reaches the Delay page even while that page is hidden, and clearing the focus leaves its
// selected strip unchanged.
TEST_F(BandHooks, TheDelayPageFollowsTheFocusAndKeepsItsStripWithoutOne)
{
    focus(6);
    EXPECT_EQ(editor->delayPage.getSelectedBand(), 6);
    EXPECT_FALSE(editor->delayPage.isVisible()) << "selected, not shown";
    focus(-1);
    EXPECT_EQ(editor->delayPage.getSelectedBand(), 6);
}

TEST_F(BandHooks, AStripChosenOnTheDelayPageFocusesItsBandWithoutLeavingThePage)
{
    // The Delay tab and page are shown first, so the test can check that the page stays open after
    // a strip is chosen.
    editor->selectTab(pageDelay);
    editor->showPage(pageDelay);
    editor->delayPage.onBandSelected(2);
    EXPECT_EQ(graph.selectedBands, std::vector<int> { 2 });
    EXPECT_EQ(graph.focusedBand, 2);
    EXPECT_EQ(panel.band, 2);
    EXPECT_TRUE(editor->delayPage.isVisible());
    EXPECT_FALSE(graph.isVisible());
}

TEST_F(BandHooks, EditDelayOpensTheDelayPageOnTheFocusedBand)
{
    useBell(4, 900.0f);
    focus(4);
    clickOn(panel.editDelayButton, panel.editDelayButton.getLocalBounds().getCentre().toFloat());

    EXPECT_TRUE(editor->delayPage.isVisible());
    EXPECT_FALSE(graph.isVisible());
    // Only the Delay tab may be toggled on.
    for (int i = 0; i < numPages; ++i)
        EXPECT_EQ(editor->moduleTabs[(size_t) i].getToggleState(), i == pageDelay) << i;
    EXPECT_EQ(editor->delayPage.getSelectedBand(), 4);
    EXPECT_EQ(graph.focusedBand, 4);
}
} // namespace
