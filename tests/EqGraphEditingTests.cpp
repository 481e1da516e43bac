/*
 * Drives the EQ graph through the fixture's simulated mouse, wheel and keyboard input, then checks
 * the band parameters, selection, focus and hover state it leaves behind. Each test sets bands up
 * with useBand or setBand and often opens a GestureLog on the processor. It then feeds press,
 * dragTo, release, wheel, key or doubleClick events and reads the results back through band and
 * plain. In a GestureLog string, b, v and e mark a gesture begin, a value write and an end, so
 * "bvve" is one gesture carrying two writes. Later sections check that input arriving mid-drag
 * never nests or orphans a gesture.
 */
#include "EqGraphTestSupport.h"

#include "parameters/ChoiceLists.h"

#include <cmath>
#include <memory>

using eqgraphtest::GestureLog;
using eqgraphtest::GraphFixture;

namespace
{
// Shape ids as ints, so they can be passed to useBand and compared against the float shape
// parameter.
constexpr int bell = (int) rd::Shape::bell;
constexpr int notch = (int) rd::Shape::notch;

// Pixels that move a node by this many octaves or decibels at the fixture's size and range.
float octavesPx(float octaves) { return 1280.0f * octaves * std::log(2.0f) / std::log(3000.0f); }
// Half the 570 px height less a 14 px margin spans 12 dB, so dBPx(6) is 135.5 px; positive values
// point down the screen, which lowers gain. octavesPx above spreads a frequency ratio of 3000 over
// the 1280 px width, so one octave is about 110.8 px.
float dBPx(float dB) { return dB * (570.0f / 2.0f - 14.0f) / 12.0f; }
} // namespace

using EqGraphEditing = GraphFixture;

//==============================================================================
// Moving bands

TEST_F(EqGraphEditing, DragMovesFrequencyAndGainInOneGestureEach)
{
    // 1 kHz and 0 dB give round results: the drags end two octaves right and 3 dB down from the
    // node.
    useBand(0, bell, 1000.0f, 0.0f);
    const auto node = graph.nodePosition(0);
    GestureLog log(processor);

    // A plain press on a node enters move mode for that band.
    press(node);
    EXPECT_EQ(graph.dragMode, EqGraph::dragMove);
    EXPECT_EQ(graph.dragBand, 0);
    // Each dragTo is measured from the press point, so the second replaces the first displacement
    // rather than adding to it: 1000·2² = 4000 Hz and 0 − 3 = −3 dB.
    dragTo(node, node + juce::Point<float>(octavesPx(1.0f), dBPx(6.0f)));
    dragTo(node, node + juce::Point<float>(octavesPx(2.0f), dBPx(3.0f)));
    release(node + juce::Point<float>(octavesPx(2.0f), dBPx(3.0f)));

    EXPECT_NEAR(band(0, "freq") / 4000.0f, 1.0f, 1e-3f);
    EXPECT_NEAR(band(0, "gain"), -3.0f, 0.006f); // dragging down lowers the gain
    // Both drag steps fall inside one gesture per parameter, hence two v between b and e.
    EXPECT_EQ(log.of("b1_freq"), "bvve");
    EXPECT_EQ(log.of("b1_gain"), "bvve");
    EXPECT_EQ(log.touched().size(), 2u);
    EXPECT_EQ(graph.selectedBands, std::vector<int> { 0 });
    EXPECT_EQ(graph.focusedBand, 0);
    // Release resets the drag mode and the dragged band.
    EXPECT_EQ(graph.dragMode, EqGraph::dragNone);
    EXPECT_EQ(graph.dragBand, -1);
}

TEST_F(EqGraphEditing, AGroupMovesTogetherAndOnlyGainShapesChangeGain)
{
    // Band 1 is a notch, which has no gain, so the group drag moves only its frequency.
    useBand(0, bell, 100.0f, 3.0f);
    useBand(1, notch, 1000.0f, 5.0f);
    useBand(2, bell, 5000.0f, -3.0f);
    // A click selects band 0, then a Shift-click adds band 1 to the group.
    press(graph.nodePosition(0));
    release(graph.nodePosition(0));
    press(graph.nodePosition(1), left | shift);
    release(graph.nodePosition(1));
    ASSERT_EQ(graph.selectedBands, (std::vector<int> { 0, 1 }));

    GestureLog log(processor);
    const auto from = graph.nodePosition(1);
    // One octave right and 2 dB down on band 1 moves band 0 from 100 to 200 Hz and from 3 to 1 dB,
    // and band 1 from 1000 to 2000 Hz with its gain left at 5.
    drag(from, from + juce::Point<float>(octavesPx(1.0f), dBPx(2.0f)));

    EXPECT_NEAR(band(0, "freq") / 200.0f, 1.0f, 1e-3f);
    EXPECT_NEAR(band(0, "gain"), 1.0f, 0.006f);
    EXPECT_NEAR(band(1, "freq") / 2000.0f, 1.0f, 1e-3f);
    EXPECT_EQ(band(1, "gain"), 5.0f);
    EXPECT_NEAR(band(2, "freq"), 5000.0f, 0.01f); // untouched
    EXPECT_EQ(log.of("b1_freq"), "bve");
    EXPECT_EQ(log.of("b1_gain"), "bve");
    EXPECT_EQ(log.of("b2_freq"), "bve");
    // No gain gesture is opened for the notch.
    EXPECT_EQ(log.of("b2_gain"), "");
    EXPECT_EQ(log.of("b3_freq"), "");
    EXPECT_EQ(graph.selectedBands, (std::vector<int> { 0, 1 }));
    // Focus moves to the node that was dragged.
    EXPECT_EQ(graph.focusedBand, 1);
}

TEST_F(EqGraphEditing, ShiftMovesFifteenPercentOfTheWholeDisplacement)
{
    useBand(0, bell, 1000.0f, 0.0f);
    const auto node = graph.nodePosition(0);
    const auto far = node + juce::Point<float>(octavesPx(4.0f), dBPx(10.0f));

    // The target lies 4 octaves right and 10 dB down; with Shift only 15 % applies, so 0.6 octave
    // gives 1000·2^0.6 ≈ 1516 Hz, and 0 − 1.5 = −1.5 dB.
    press(node);
    dragTo(node, far);                // plain: the full displacement
    dragTo(node, far, left | shift);  // Shift pressed mid-drag rescales all of it
    release(far);

    EXPECT_NEAR(band(0, "freq") / (1000.0f * std::pow(2.0f, 0.6f)), 1.0f, 1e-3f);
    EXPECT_NEAR(band(0, "gain"), -1.5f, 0.006f);
}

TEST_F(EqGraphEditing, WithoutGainScaleOnlyTheFrequencyMoves)
{
    useBand(0, bell, 1000.0f, 4.0f);
    // A gain_scale of 0 stops vertical drags from writing gain, so the 6 dB downward move leaves
    // the 4 dB.
    setPlain("gain_scale", 0.0f);
    const auto node = graph.nodePosition(0);
    drag(node, node + juce::Point<float>(octavesPx(1.0f), dBPx(6.0f)));
    EXPECT_NEAR(band(0, "freq") / 2000.0f, 1.0f, 1e-3f);
    EXPECT_EQ(band(0, "gain"), 4.0f);
}

TEST_F(EqGraphEditing, DragsClampToTheParameterLimits)
{
    useBand(0, bell, 20000.0f, 25.0f);
    const auto node = graph.nodePosition(0);
    // From 20 kHz and 25 dB, 600 px right (about 5.4 octaves) and 20 dB up would overshoot, so
    // both values stop at their limits, 30 kHz and 30 dB.
    drag(node, node + juce::Point<float>(600.0f, -dBPx(20.0f)));
    EXPECT_EQ(band(0, "freq"), 30000.0f);
    EXPECT_EQ(band(0, "gain"), 30.0f);
}

TEST_F(EqGraphEditing, AltDragOnADynamicBandChangesItsRange)
{
    useBand(0, bell, 1000.0f, 0.0f);
    setBand(0, "dyn", 1.0f);
    setBand(0, "range", -6.0f);
    // At 50 % the drawn range is half the set range, so each vertical pixel counts double.
    setPlain("gain_scale", 50.0f);
    const auto node = graph.nodePosition(0);

    GestureLog log(processor);
    press(node, left | juce::ModifierKeys::altModifier);
    EXPECT_EQ(graph.dragMode, EqGraph::dragRange);
    // The 30 px sideways move leaves the frequency at 1 kHz, and only the range gets a gesture.
    dragTo(node, node + juce::Point<float>(30.0f, -dBPx(2.0f)), left | juce::ModifierKeys::altModifier);
    release(node);

    EXPECT_NEAR(band(0, "range"), -2.0f, 0.006f); // 2 dB heard at 50 % is 4 dB set
    EXPECT_EQ(band(0, "freq"), 1000.0f);
    EXPECT_EQ(log.of("b1_range"), "bve");
    EXPECT_EQ(log.touched().size(), 1u);

    // On a band that is not dynamic Alt-click is a plain move.
    setBand(0, "dyn", 0.0f);
    press(node, left | juce::ModifierKeys::altModifier);
    EXPECT_EQ(graph.dragMode, EqGraph::dragMove);
    release(node);
}

//==============================================================================
// Selecting

TEST_F(EqGraphEditing, ClicksSelectAndFocus)
{
    useBand(0, bell, 100.0f);
    useBand(1, bell, 1000.0f);
    useBand(2, bell, 10000.0f);
    // Group {0, 1} focused on 0; notifications are cleared so that only the clicks below are
    // recorded.
    graph.setSelection({ 0, 1 }, 0);
    focusNotifications.clear();

    // Inside the group: the group stays, the focus follows.
    press(graph.nodePosition(1));
    release(graph.nodePosition(1));
    EXPECT_EQ(graph.selectedBands, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(graph.focusedBand, 1);

    // Outside it: the clicked band replaces the group.
    press(graph.nodePosition(2));
    release(graph.nodePosition(2));
    EXPECT_EQ(graph.selectedBands, std::vector<int> { 2 });
    EXPECT_EQ(graph.focusedBand, 2);

    // Shift-click adds, and on the only selected band empties the selection.
    press(graph.nodePosition(0), left | shift);
    // Shift-press toggles membership instead of starting a move drag.
    EXPECT_EQ(graph.dragMode, EqGraph::dragNone);
    release(graph.nodePosition(0));
    // The added band goes after the existing ones and takes the focus.
    EXPECT_EQ(graph.selectedBands, (std::vector<int> { 2, 0 }));
    EXPECT_EQ(graph.focusedBand, 0);
    press(graph.nodePosition(0), left | shift);
    release(graph.nodePosition(0));
    // Removing the focused band hands the focus to the one left.
    EXPECT_EQ(graph.selectedBands, std::vector<int> { 2 });
    EXPECT_EQ(graph.focusedBand, 2);
    press(graph.nodePosition(2), left | shift);
    release(graph.nodePosition(2));
    EXPECT_TRUE(graph.selectedBands.empty());
    EXPECT_EQ(graph.focusedBand, -1);
    // One notification per focus change in order, including −1 once nothing is focused.
    EXPECT_EQ(focusNotifications, (std::vector<int> { 1, 2, 0, 2, -1 }));
}

TEST_F(EqGraphEditing, TheMarqueeSelectsLiveAndShiftKeepsTheSelection)
{
    useBellsAt({ 100.0f, 1000.0f, 10000.0f });
    const auto m = map();
    // The press starts left of the 100 Hz band on empty area; rows 200 to 400 hold the nodes.
    const juce::Point<float> start(m.xForFrequency(50.0), 200.0f);

    press(start);
    EXPECT_EQ(graph.dragMode, EqGraph::dragMarquee);
    dragTo(start, { m.xForFrequency(2000.0), 400.0f });
    // The selection updates while dragging, not only at release, and the focus goes to band 0.
    EXPECT_EQ(graph.selectedBands, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(graph.focusedBand, 0);
    EXPECT_EQ(graph.marquee, juce::Rectangle<float>(start, { m.xForFrequency(2000.0), 400.0f }));
    // Shrinking the rectangle to end at 500 Hz drops band 1 at once.
    dragTo(start, { m.xForFrequency(500.0), 400.0f });
    EXPECT_EQ(graph.selectedBands, std::vector<int> { 0 });
    release({ m.xForFrequency(500.0), 400.0f });
    EXPECT_TRUE(graph.marquee.isEmpty());

    // Shift adds what the rectangle catches to what was selected.
    const juce::Point<float> right(m.xForFrequency(20000.0), 100.0f);
    // A Shift-marquee from 20 kHz leftwards to 5 kHz catches only band 2 and keeps the focus on
    // band 0.
    press(right, left | shift);
    dragTo(right, { m.xForFrequency(5000.0), 300.0f }, left | shift);
    release({ m.xForFrequency(5000.0), 300.0f });
    EXPECT_EQ(graph.selectedBands, (std::vector<int> { 0, 2 }));
    EXPECT_EQ(graph.focusedBand, 0);

    // A plain click on empty area clears everything.
    press(start);
    release(start);
    EXPECT_TRUE(graph.selectedBands.empty());
    EXPECT_EQ(graph.focusedBand, -1);
}

TEST_F(EqGraphEditing, TheFocusFollowsTheMarqueeWhenTheRectangleDropsTheFocusedBand)
{
    useBellsAt({ 100.0f, 1000.0f, 10000.0f });
    const auto m = map();
    // Dragging leftwards from 20 kHz to 500 Hz catches bands 1 and 2, and band 1, first in the
    // list, takes the focus.
    const juce::Point<float> start(m.xForFrequency(20000.0), 200.0f);

    press(start);
    dragTo(start, { m.xForFrequency(500.0), 400.0f });
    EXPECT_EQ(graph.selectedBands, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(graph.focusedBand, 1);
    // Narrowing to 5 kHz drops the focused band 1, so the focus passes to band 2; exactly these
    // two changes are notified.
    dragTo(start, { m.xForFrequency(5000.0), 400.0f });
    EXPECT_EQ(graph.selectedBands, std::vector<int> { 2 });
    EXPECT_EQ(graph.focusedBand, 2);
    release({ m.xForFrequency(5000.0), 400.0f });
    EXPECT_EQ(focusNotifications, (std::vector<int> { 1, 2 }));
}

TEST_F(EqGraphEditing, CommandASelectsEveryUsedBandAndBackspaceDeletesTheSelection)
{
    // Used bands need not be contiguous: Command-A gathers 3, 9 and 12 in index order and keeps
    // the focus on 9, which is still selected.
    useBand(3, bell, 100.0f);
    useBand(9, bell, 1000.0f);
    useBand(12, bell, 5000.0f);
    graph.setSelection({ 9 }, 9);

    EXPECT_TRUE(key('a', command));
    EXPECT_EQ(graph.selectedBands, (std::vector<int> { 3, 9, 12 }));
    EXPECT_EQ(graph.focusedBand, 9);

    EXPECT_FALSE(key(juce::KeyPress::backspaceKey, shift)); // modifiers: not ours
    EXPECT_FALSE(key('a', command | shift));
    EXPECT_EQ(band(3, "used"), 1.0f);

    GestureLog log(processor);
    // Backspace with no modifiers clears the used flag of each selected band, each in its own
    // gesture.
    EXPECT_TRUE(key(juce::KeyPress::backspaceKey));
    for (int b : { 3, 9, 12 })
    {
        EXPECT_EQ(band(b, "used"), 0.0f) << b;
        EXPECT_EQ(log.of(rd::bandParamID(b, "used")), "bve") << b;
    }
    EXPECT_TRUE(graph.selectedBands.empty());
    EXPECT_EQ(graph.focusedBand, -1);

    // With nothing selected the keys go on to the parent.
    EXPECT_FALSE(key(juce::KeyPress::backspaceKey));
    EXPECT_FALSE(key(juce::KeyPress::deleteKey));
    EXPECT_TRUE(key('A', command)); // no band used: empty selection, no focus
    EXPECT_EQ(graph.focusedBand, -1);
}

//==============================================================================
// Double-click

TEST_F(EqGraphEditing, DoubleClickOnEmptyAreaAddsTheGuessedBandAndSelectsIt)
{
    useBand(0, bell, 100.0f);
    const auto m = map();
    // Band 0 is taken, so the new band lands in slot 1, the next free one; at mid height and 1 kHz
    // the guess is a bell at the clicked gain.
    const juce::Point<float> at(m.xForFrequency(1000.0), m.yForGain(4.0));

    doubleClick(at);
    EXPECT_EQ(band(1, "used"), 1.0f);
    EXPECT_EQ(band(1, "shape"), (float) bell);
    EXPECT_NEAR(band(1, "freq") / 1000.0f, 1.0f, 1e-3f);
    EXPECT_NEAR(band(1, "gain"), 4.0f, 0.006f);
    EXPECT_EQ(band(1, "dyn"), 0.0f);
    EXPECT_EQ(graph.selectedBands, std::vector<int> { 1 });
    EXPECT_EQ(graph.focusedBand, 1);

    // Alt makes a gain shape dynamic with a 6 dB cut.
    doubleClick({ m.xForFrequency(3000.0), m.yForGain(-2.0) }, alt);
    EXPECT_EQ(band(2, "dyn"), 1.0f);
    EXPECT_EQ(band(2, "range"), -6.0f);
    // ... but not a notch.
    doubleClick({ m.xForFrequency(3000.0), 0.95f * height }, alt);
    EXPECT_EQ(band(3, "shape"), (float) notch);
    EXPECT_EQ(band(3, "dyn"), 0.0f);
}

TEST_F(EqGraphEditing, DoubleClickOnABandTogglesItsBypassOnly)
{
    useBand(4, bell, 1000.0f, 3.0f);
    graph.setSelection({ 4 }, 4);
    GestureLog log(processor);
    // Each toggle is a separate gesture on b5_bypass; no other parameter is written and the
    // selection stays.
    doubleClick(graph.nodePosition(4));
    EXPECT_EQ(band(4, "bypass"), 1.0f);
    doubleClick(graph.nodePosition(4));
    EXPECT_EQ(band(4, "bypass"), 0.0f);
    EXPECT_EQ(log.of("b5_bypass"), "bvebve");
    EXPECT_EQ(log.touched().size(), 1u);
    EXPECT_EQ(graph.selectedBands, std::vector<int> { 4 });
}

TEST_F(EqGraphEditing, DoubleClickWithAllBandsInUseAddsNothingAndClearsTheSelection)
{
    // Notches at 40, 50, 60 Hz and so on fill every slot, leaving no room for a new band.
    for (int b = 0; b < rd::numBands; ++b)
        useBand(b, notch, 40.0f + 10.0f * (float) b);
    graph.setSelection({ 3 }, 3);
    GestureLog log(processor);
    // With no free slot nothing is written, yet the selection is still cleared.
    doubleClick({ map().xForFrequency(5000.0), 100.0f });
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(graph.selectedBands.empty());
    EXPECT_EQ(graph.focusedBand, -1);
}

//==============================================================================
// Wheel

TEST_F(EqGraphEditing, WheelChangesQGainOrRangeOfTheHoveredBand)
{
    // Band 0 is a bell at 2 dB with Q 1; band 1 is a notch with Q 4.
    useBand(0, bell, 1000.0f, 2.0f, 1.0f);
    useBand(1, notch, 5000.0f, 0.0f, 4.0f);
    const auto node = graph.nodePosition(0);
    hover(node);
    ASSERT_EQ(graph.hoveredBand, 0);

    GestureLog log(processor);
    // A wheel step of 0.25 doubles Q (1 → 2), and the same step reversed halves it.
    wheel(node, 0.25f);
    EXPECT_NEAR(band(0, "q"), 2.0f, 1e-3f);
    wheel(node, 0.25f, 0, true); // reversed direction
    EXPECT_NEAR(band(0, "q"), 1.0f, 1e-3f);
    // Command routes the wheel to gain: 0.5 adds 4 dB (2 → 6).
    wheel(node, 0.5f, command);
    EXPECT_NEAR(band(0, "gain"), 6.0f, 0.006f);
    wheel(node, -0.25f, alt); // not dynamic: range from 0, dynamics on
    EXPECT_NEAR(band(0, "range"), -2.0f, 0.006f);
    EXPECT_EQ(band(0, "dyn"), 1.0f);
    wheel(node, -0.25f, alt); // dynamic: from its range
    EXPECT_NEAR(band(0, "range"), -4.0f, 0.006f);
    // Each wheel step is a gesture of its own; switching dynamics on gets one more.
    EXPECT_EQ(log.of("b1_q"), "bvebve");
    EXPECT_EQ(log.of("b1_dyn"), "bve");
    EXPECT_EQ(log.nestedBegins + log.openGestures(), 0);

    // Gain and range need a gain shape; Q does not.
    hover(graph.nodePosition(1));
    GestureLog notchLog(processor);
    wheel(graph.nodePosition(1), 0.25f, command);
    wheel(graph.nodePosition(1), 0.25f, alt);
    EXPECT_TRUE(notchLog.empty());
    // A negative step halves the notch's Q from 4 to 2.
    wheel(graph.nodePosition(1), -0.25f);
    EXPECT_NEAR(band(1, "q"), 2.0f, 1e-3f);
}

TEST_F(EqGraphEditing, WheelActsOnTheSelectionWhenTheHoveredBandIsInIt)
{
    useBand(0, bell, 100.0f, 0.0f, 1.0f);
    useBand(1, bell, 1000.0f, 0.0f, 2.0f);
    useBand(2, bell, 10000.0f, 0.0f, 4.0f);
    // Group {0, 2} with band 0 focused; band 1 stays outside it.
    graph.setSelection({ 0, 2 }, 0);

    hover(graph.nodePosition(2));
    // Over band 2, which is in the group, both selected bands double (1 → 2 and 4 → 8), while band
    // 1 stays at 2.
    wheel(graph.nodePosition(2), 0.25f);
    EXPECT_NEAR(band(0, "q"), 2.0f, 1e-3f);
    EXPECT_NEAR(band(1, "q"), 2.0f, 1e-3f);
    EXPECT_NEAR(band(2, "q"), 8.0f, 1e-2f);

    // Hovering a band outside the selection works on that band alone.
    hover(graph.nodePosition(1));
    wheel(graph.nodePosition(1), 0.25f);
    EXPECT_NEAR(band(1, "q"), 4.0f, 1e-3f);
    EXPECT_NEAR(band(0, "q"), 2.0f, 1e-3f);

    // Over empty area the selection follows while a band is focused.
    const juce::Point<float> empty(10.0f, 10.0f);
    hover(empty);
    // No band is hovered, so the focused selection is the target: 2 → 1 and 8 → 4.
    wheel(empty, -0.25f);
    EXPECT_NEAR(band(0, "q"), 1.0f, 1e-3f);
    EXPECT_NEAR(band(2, "q"), 4.0f, 1e-2f);
}

TEST_F(EqGraphEditing, WheelWithNoTargetGoesToTheParent)
{
    // A local parent that counts the wheel events forwarded to it.
    struct Parent : juce::Component
    {
        int wheels = 0;
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    } parent;
    parent.addAndMakeVisible(graph);
    useBand(0, bell, 1000.0f);

    GestureLog log(processor);
    // An empty spot with no selection or focus gives the graph no target, so the event goes up to
    // the parent.
    wheel({ 10.0f, 10.0f }, 0.25f);
    EXPECT_EQ(parent.wheels, 1);
    EXPECT_TRUE(log.empty());
    // Detached before the local parent goes out of scope, since the graph is a fixture member that
    // outlives it.
    parent.removeChildComponent(&graph);
}

TEST_F(EqGraphEditing, ASidewaysScrollChangesNothing)
{
    useBand(0, bell, 1000.0f);
    hover(graph.nodePosition(0));
    GestureLog log(processor);
    // A zero vertical delta is a sideways scroll; even Alt must not switch dynamics on.
    wheel(graph.nodePosition(0), 0.0f, alt);
    wheel(graph.nodePosition(0), 0.0f);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(band(0, "dyn"), 0.0f);
}

//==============================================================================
// Input that arrives in the middle of a drag

TEST_F(EqGraphEditing, KeysAndWheelDuringAMoveDragAreIgnoredUntilMouseUp)
{
    useBand(0, bell, 1000.0f, 0.0f);
    useBand(1, bell, 3000.0f, 0.0f);
    graph.setSelection({ 0, 1 }, 0);
    const auto node = graph.nodePosition(0);
    hover(node);

    GestureLog log(processor);
    // Pressing band 0 of the group opens freq and gain gestures for both bands.
    press(node);
    dragTo(node, node + juce::Point<float>(20.0f, 20.0f));

    // Keys return false, so they pass to the parent, and nothing is deleted.
    EXPECT_FALSE(key(juce::KeyPress::backspaceKey));
    EXPECT_FALSE(key(juce::KeyPress::deleteKey));
    EXPECT_FALSE(key('a', command));
    wheel(node, 0.25f, command); // would write the dragged gain
    wheel(node, 0.25f, alt);
    wheel(node, 0.25f);
    EXPECT_EQ(band(0, "used"), 1.0f);
    EXPECT_EQ(band(1, "used"), 1.0f);
    EXPECT_EQ(graph.selectedBands, (std::vector<int> { 0, 1 }));

    // The second drag step and the release add one more write each, giving "bvve" per parameter.
    dragTo(node, node + juce::Point<float>(30.0f, 30.0f));
    release(node + juce::Point<float>(30.0f, 30.0f));

    EXPECT_EQ(log.nestedBegins, 0);
    EXPECT_EQ(log.unmatchedEnds, 0);
    EXPECT_EQ(log.openGestures(), 0);
    for (const char* id : { "b1_freq", "b1_gain", "b2_freq", "b2_gain" })
        EXPECT_EQ(log.of(id), "bvve") << id;
    EXPECT_EQ(log.touched().size(), 4u);

    // After mouse-up the same input works again.
    EXPECT_TRUE(key(juce::KeyPress::backspaceKey));
    EXPECT_EQ(band(0, "used"), 0.0f);
}

TEST_F(EqGraphEditing, AltWheelDuringARangeDragLeavesTheRangeGestureAlone)
{
    useBand(0, bell, 1000.0f, 0.0f);
    setBand(0, "dyn", 1.0f);
    setBand(0, "range", -6.0f);
    const auto node = graph.nodePosition(0);
    hover(node);

    GestureLog log(processor);
    // Alt-press on a dynamic band opens the range gesture, and the Alt-wheel in the middle must
    // neither write range nor open a second gesture.
    press(node, left | alt);
    wheel(node, 0.5f, alt);
    dragTo(node, node + juce::Point<float>(0.0f, -dBPx(3.0f)), left | alt);
    release(node);

    EXPECT_EQ(log.of("b1_range"), "bve");
    // The result comes from the 3 dB upward drag alone: −6 → −3.
    EXPECT_NEAR(band(0, "range"), -3.0f, 0.006f);
    EXPECT_EQ(log.nestedBegins + log.unmatchedEnds + log.openGestures(), 0);
}

TEST_F(EqGraphEditing, MarqueeIgnoresDeleteUntilMouseUp)
{
    useBand(0, bell, 1000.0f);
    graph.setSelection({ 0 }, 0);
    // A Shift-press on empty area starts a marquee, during which Backspace is refused.
    press({ 5.0f, 5.0f }, left | shift);
    EXPECT_FALSE(key(juce::KeyPress::backspaceKey));
    release({ 5.0f, 5.0f });
    EXPECT_EQ(band(0, "used"), 1.0f);
}

TEST_F(EqGraphEditing, GesturesOpenedAtMouseDownAreTheOnesClosedAtMouseUp)
{
    useBand(0, bell, 1000.0f, 0.0f);
    useBand(1, notch, 3000.0f, 0.0f);
    graph.setSelection({ 0, 1 }, 0);
    const auto node = graph.nodePosition(0);

    GestureLog log(processor);
    // Gestures are chosen by the shapes at mouse-down: band 0, a bell, gets freq and gain, and
    // band 1, a notch, only freq. The dragged group is also fixed here, so emptying the selection
    // does not stop band 1 moving.
    press(node);
    // Meanwhile the host turns the bell into a notch and the notch into a bell,
    // and a preset load empties the selection.
    setBand(0, "shape", (float) notch);
    setBand(1, "shape", (float) bell);
    graph.setSelection({}, -1);
    dragTo(node, node + juce::Point<float>(10.0f, 10.0f));
    release(node + juce::Point<float>(10.0f, 10.0f));

    EXPECT_EQ(log.nestedBegins + log.unmatchedEnds + log.openGestures(), 0);
    EXPECT_EQ(log.of("b1_gain"), "be"); // opened for a bell, closed although no longer one
    EXPECT_EQ(log.of("b2_gain"), "");   // never opened, so never written
    EXPECT_EQ(log.of("b2_freq"), "bve");
}

TEST_F(EqGraphEditing, ASecondMouseDownFinishesTheFirstDrag)
{
    useBand(0, bell, 1000.0f, 0.0f);
    const auto node = graph.nodePosition(0);
    GestureLog log(processor);
    press(node);
    dragTo(node, node + juce::Point<float>(10.0f, 0.0f));
    // A second press without a release ends the first gesture after its one write and opens a new
    // one, which ends at release with no write: "bvebe".
    press(node + juce::Point<float>(10.0f, 0.0f));
    release(node);
    EXPECT_EQ(log.nestedBegins + log.unmatchedEnds + log.openGestures(), 0);
    EXPECT_EQ(log.of("b1_freq"), "bvebe");
}

TEST(EqGraphEditingLifetime, ClosingTheGraphMidDragEndsItsGestures)
{
    // Built by hand rather than through the fixture, so the graph can be destroyed in the middle
    // of a drag; b1_used enables band 0.
    ResonidaProcessor processor;
    harness::setPlain(processor.apvts, "b1_used", 1.0f);
    auto graph = std::make_unique<EqGraph>(processor);
    graph->setSize(1280, 570);
    GestureLog log(processor);

    const auto node = graph->nodePosition(0);
    const auto now = juce::Time::getCurrentTime();
    graph->mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), node,
                                      juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, graph.get(), graph.get(), now, node, now, 1, false));
    // A left press on the node of band 0 opens its freq and gain gestures.
    EXPECT_EQ(log.openGestures(), 2);
    graph.reset();
    // Destroying the graph ends both open gestures, and no end is unmatched.
    EXPECT_EQ(log.openGestures(), 0);
    EXPECT_EQ(log.unmatchedEnds, 0);
}

//==============================================================================
// Hover

TEST_F(EqGraphEditing, HoverTracksNodesAndThePreview)
{
    useBand(0, bell, 1000.0f);
    const auto m = map();
    // Empty area near the bottom, where the guessed new band is a notch, as the preview caption
    // shows.
    const juce::Point<float> empty(m.xForFrequency(2000.0), 0.95f * height);

    hover(empty);
    EXPECT_TRUE(graph.hoverEmpty);
    EXPECT_EQ(graph.hoverPos, empty);
    EXPECT_EQ(graph.hoveredBand, -1);
    EXPECT_EQ(graph.preparedScene().previewCaption, "Notch  2.00 kHz");

    hover(graph.nodePosition(0));
    EXPECT_FALSE(graph.hoverEmpty);
    EXPECT_EQ(graph.hoveredBand, 0);

    hover(empty);
    // A press on empty area starts a marquee, which hides the preview.
    press(empty);
    EXPECT_FALSE(graph.hoverEmpty); // no preview during a drag
    release(empty);

    hover(empty);
    // Leaving the component clears both the hovered band and the preview.
    graph.mouseExit(mouse(empty));
    EXPECT_FALSE(graph.hoverEmpty);
    EXPECT_EQ(graph.hoveredBand, -1);
}
