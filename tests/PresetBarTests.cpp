/*
 * Exercises the editor's preset bar against the processor's factory programs. Arrow clicks step
 * through programs and wrap at both ends, a click on the middle opens a popup menu grouped by
 * category, and a program change made by the host marks the bar stale until it repaints. Each test
 * runs on an EditorFixture, whose editor owns the bar, and the fixture counts calls of the bar's
 * onPresetLoaded hook so tests can tell whether a load went through the bar. Mouse input is built
 * as JUCE MouseEvent objects and handed straight to the bar's handlers.
 */
#include "EditorTestSupport.h"

#include "parameters/Presets.h"

using editortest::EditorFixture;

namespace
{
struct PresetBarTest : EditorFixture
{
    // Bound once at construction; after editor.reset() this reference no longer refers to a live
    // bar, so nothing that follows such a reset may use it.
    PresetBar& bar = editor->presetBar;
    // Starts at zero for each test, so tests can assert absolute counts as well as deltas.
    int hookCalls = 0;

    PresetBarTest()
    {
        bar.onPresetLoaded = [this] { ++hookCalls; };
    }

    // Builds a left-button press at horizontal position x and feeds it to mouseDown; y is fixed at
    // mid-height, so only x decides which zone is hit.
    void clickAt(float x)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> pos(x, (float) bar.getHeight() / 2.0f);
        // Pressure, orientation, rotation and tilt are all zero, the bar is both event and
        // originating component, the click count is one and the press is not a drag.
        bar.mouseDown(juce::MouseEvent(source, pos, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f,
                                       0.0f, 0.0f, 0.0f, 0.0f, &bar, &bar, juce::Time::getCurrentTime(), pos,
                                       juce::Time::getCurrentTime(), 1, false));
    }
};
} // namespace

TEST_F(PresetBarTest, TheProcessorOffersTheThirtySevenFactoryPresets)
{
    // The bar also has a fixed width of 256 and runs a 250 ms timer from the moment the editor
    // exists.
    EXPECT_EQ(processor.getNumPrograms(), 37);
    EXPECT_EQ(bar.getWidth(), 256);
    EXPECT_TRUE(bar.isTimerRunning());
    EXPECT_EQ(bar.getTimerInterval(), 250);
}

TEST_F(PresetBarTest, ArrowsStepThroughThePresetsAndWrapAtBothEnds)
{
    struct Case { int from; bool right; int to; };
    const float w = (float) bar.getWidth();
    // Covers both wrap ends (left from 0 lands on 36, right from 36 lands on 0) plus plain single
    // steps away from the ends.
    for (const auto& c : { Case { 0, false, 36 }, Case { 36, true, 0 }, Case { 5, true, 6 }, Case { 5, false, 4 },
                           Case { 0, true, 1 } })
    {
        processor.loadPreset(c.from);
        const int before = hookCalls;
        // Five pixels from either edge falls inside an arrow zone, which
        // ZonesSplitTheBarIntoArrowsAndName shows to be about 22 px wide at this width.
        clickAt(c.right ? w - 5.0f : 5.0f);
        EXPECT_EQ(processor.getCurrentProgram(), c.to) << c.from << (c.right ? " right" : " left");
        // Every step, including a wrap, fires the hook exactly once.
        EXPECT_EQ(hookCalls, before + 1);
    }
}

TEST_F(PresetBarTest, SteppingAppliesThePresetToTheParameters)
{
    const auto& presets = rd::factoryPresets();
    processor.loadPreset(0);
    // Output is moved away from what program 0 writes so that a step which failed to reapply would
    // leave this value behind.
    setPlain("output", 9.0f);
    bar.step(1);
    processor.loadPreset(1);
    // The reference comes from a direct loadPreset, so the check holds whatever value program 1
    // actually writes for output.
    const float expected = plain("output");
    processor.loadPreset(0);
    bar.step(1);
    EXPECT_EQ(plain("output"), expected);
    EXPECT_EQ(processor.getCurrentProgram(), 1);
    EXPECT_TRUE(presets[1].category.isNotEmpty());
}

TEST_F(PresetBarTest, ZonesSplitTheBarIntoArrowsAndName)
{
    bar.setSize(256, 28);
    struct Case { float x; int zone; };
    // The cases put the left boundary exactly at 22 and the right boundary between 234 and 234.5
    // on a 256 px bar.
    for (const auto& c : { Case { 0.0f, PresetBar::leftArrow }, Case { 21.9f, PresetBar::leftArrow },
                           Case { 22.0f, PresetBar::name }, Case { 234.0f, PresetBar::name },
                           Case { 234.5f, PresetBar::rightArrow }, Case { 255.0f, PresetBar::rightArrow } })
        EXPECT_EQ(bar.zoneAt(c.x), c.zone) << c.x;

    // On a bar narrower than both arrow zones the left arrow wins where they overlap.
    bar.setSize(30, 28);
    // At width 30, x 15 lies both below 22 and within the last 22 px, while x 25 lies only in the
    // right zone.
    EXPECT_EQ(bar.zoneAt(15.0f), PresetBar::leftArrow);
    EXPECT_EQ(bar.zoneAt(25.0f), PresetBar::rightArrow);
}

TEST_F(PresetBarTest, MenuGroupsThePresetsByCategoryAndTicksTheCurrentOne)
{
    // Program 8 is in the second group of six after Default, so the Drums submenu should carry the
    // tick.
    processor.loadPreset(8);
    const auto menu = bar.buildMenu();

    juce::StringArray topLevel;
    std::vector<int> ids;
    juce::String tickedSubMenu, tickedItem;
    // The iterator walks only the top level here; each submenu is walked separately below.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            topLevel.add("header:" + item.text);
        else if (item.isSeparator)
            topLevel.add("-");
        else if (item.subMenu != nullptr)
        {
            topLevel.add(item.text);
            if (item.isTicked)
                tickedSubMenu = item.text;
            int count = 0;
            for (juce::PopupMenu::MenuItemIterator sub(*item.subMenu); sub.next(); ++count)
            {
                ids.push_back(sub.getItem().itemID);
                if (sub.getItem().isTicked)
                    tickedItem = sub.getItem().text;
            }
            // Each category submenu holds exactly six presets.
            EXPECT_EQ(count, 6) << item.text;
        }
        else
        {
            topLevel.add(item.text);
            ids.push_back(item.itemID);
        }
    }

    EXPECT_EQ(topLevel.joinIntoString("|"),
              "header:Factory Presets|Default|-|Vocals|Drums|Bass & Keys|Guitars|Mix & Master|Creative FX");
    std::vector<int> expectedIds;
    for (int i = 1; i <= 37; ++i)
        expectedIds.push_back(i);
    // Item IDs run 1 to 37 in program order, one more than the program index, which leaves ID 0
    // free for a dismissed menu.
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(tickedSubMenu, "Drums");
    EXPECT_EQ(tickedItem, rd::factoryPresets()[8].name);
}

TEST_F(PresetBarTest, AMenuPickLoadsItEvenWhenItIsCurrentAndDismissingDoesNothing)
{
    processor.loadPreset(3);
    setPlain("output", 11.0f);

    // A result of 0 is a dismissed menu: nothing loads, the hook is not called and the edited
    // output survives.
    bar.menuChosen(0);
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(plain("output"), 11.0f);

    // Reloading the current program still applies it, which resets the edited output and fires the
    // hook.
    bar.menuChosen(4); // program 3 again
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(processor.getCurrentProgram(), 3);
    EXPECT_NE(plain("output"), 11.0f);

    // The highest ID maps to the last program, 36.
    bar.menuChosen(37);
    EXPECT_EQ(processor.getCurrentProgram(), 36);
    EXPECT_EQ(hookCalls, 2);
}

TEST_F(PresetBarTest, AClickOnTheNameOpensTheMenuWithTheEditorsLook)
{
    clickAt((float) bar.getWidth() / 2.0f);
    // The menu is modal, so after the click it shows up as the first modal component.
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(&modal->getLookAndFeel(), &editor->lookAndFeel);
    EXPECT_EQ(hookCalls, 0);

    // Closing the editor with the menu open dismisses it; its late result is ignored.
    const int program = processor.getCurrentProgram();
    editor.reset();
    // Pumping the message loop lets any pending menu callback run after the editor is gone; the
    // program must stay unchanged.
    editortest::pumpMessages();
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ(processor.getCurrentProgram(), program);
}

TEST_F(PresetBarTest, FollowsProgramChangesMadeElsewhere)
{
    // Taking a snapshot runs the bar's paint, which is where the shown program is recorded.
    const auto paintBar = [&] { (void) bar.createComponentSnapshot(bar.getLocalBounds()); };
    paintBar();
    EXPECT_FALSE(bar.isStale());

    processor.setCurrentProgram(12); // the host
    EXPECT_TRUE(bar.isStale());
    paintBar();
    EXPECT_EQ(bar.lastShownProgram, 12);
    EXPECT_FALSE(bar.isStale());

    // Storing straight into the atomic bypasses setCurrentProgram, which ignores out-of-range
    // indices, so this is the only route to this state.
    processor.currentProgram.store(40); // out of range: drawn clamped, without failing
    paintBar();
    EXPECT_EQ(bar.lastShownProgram, 40);
}

TEST_F(PresetBarTest, HoverFollowsThePointerZones)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto eventAt = [&](float x) {
        const juce::Point<float> pos(x, 10.0f);
        // No modifiers and a click count of zero, as for plain pointer movement.
        return juce::MouseEvent(source, pos, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &bar, &bar,
                                juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), 0, false);
    };
    bar.mouseMove(eventAt(5.0f));
    EXPECT_EQ(bar.hoverZone, PresetBar::leftArrow);
    bar.mouseMove(eventAt(100.0f));
    EXPECT_EQ(bar.hoverZone, PresetBar::name);
    // Leaving clears the hover zone wherever the exit happens, even beyond the bar's width.
    bar.mouseExit(eventAt(300.0f));
    EXPECT_EQ(bar.hoverZone, PresetBar::none);
}
