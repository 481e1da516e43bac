/*
 * Checks the EQ graph's right-click band menu: its items for different kinds of band, how picked
 * item ids are written back as parameter changes, and how a right-click in the full editor opens
 * the menu. describe flattens a built menu into one string and choiceItems builds the expected
 * text of a choice submenu, so each layout test compares a single string. Shape ids start at 100,
 * slope at 200 and placement at 300; the toggles, solo and delete use single-digit ids.
 */
#include "EditorTestSupport.h"
#include "EqGraphTestSupport.h"

#include "parameters/ChoiceLists.h"

using eqgraphtest::GestureLog;
using eqgraphtest::GraphFixture;

namespace
{
constexpr int bell = (int) rd::Shape::bell;
constexpr int lowCut = (int) rd::Shape::lowCut;
constexpr int notch = (int) rd::Shape::notch;

// "text=id[flags]" per item, "-" for separators, "#text" for headers, submenus
// as "text{...}"; flags: x ticked, d disabled.
juce::String describe(const juce::PopupMenu& menu)
{
    // Submenus are described by recursion, so nesting shows as braces in the joined string.
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            items.add("-");
        else if (item.isSectionHeader)
            items.add("#" + item.text);
        else if (item.subMenu != nullptr)
            items.add(item.text + "{" + describe(*item.subMenu) + "}");
        else
            items.add(item.text + "=" + juce::String(item.itemID) + (item.isTicked ? "x" : "")
                      + (item.isEnabled ? "" : "d"));
    }
    return items.joinIntoString("|");
}

juce::String choiceItems(const juce::StringArray& names, int base, int ticked)
{
    // Item i gets the id base + i, and only the index equal to ticked is marked.
    juce::StringArray items;
    for (int i = 0; i < names.size(); ++i)
        items.add(names[i] + "=" + juce::String(base + i) + (i == ticked ? "x" : ""));
    return items.joinIntoString("|");
}
} // namespace

using EqGraphMenu = GraphFixture;

TEST_F(EqGraphMenu, ItemsOfACutBandInAGroup)
{
    // A bypassed low cut with slope 3 and placement 4; index 2 is headed "Band 3".
    useBand(2, lowCut, 80.0f);
    setBand(2, "slope", 3.0f);
    setBand(2, "place", 4.0f);
    setBand(2, "bypass", 1.0f);
    useBand(5, bell, 1000.0f);
    graph.setSelection({ 2, 5 }, 2);

    // Only the cut gets a Slope submenu; it also disables the dynamic, spectral and sidechain
    // items, and being in a group of two it offers "Delete Selected Bands".
    EXPECT_EQ(describe(graph.buildBandMenu(2)),
              "#Band 3|Shape{" + choiceItems(rd::shapeNames, 100, lowCut) + "}|Slope{"
                  + choiceItems(rd::slopeNames, 200, 3) + "}|Stereo Placement{" + choiceItems(rd::placementNames, 300, 4)
                  + "}|-|Dynamic=3d|Spectral (tame resonances only)=6d|External Sidechain=4d|"
                    "Solo (listen to this band)=5|-|Bypass=1x|Delete Selected Bands=2");
}

TEST_F(EqGraphMenu, ItemsOfADynamicSoloedBandOnItsOwn)
{
    useBand(0, bell, 1000.0f);
    setBand(0, "dyn", 1.0f);
    setBand(0, "spec", 1.0f);
    setBand(0, "sc", 1.0f);
    // solo_band holds the band index plus one, so 1 solos band 0.
    setPlain("solo_band", 1.0f);
    useBand(1, bell, 200.0f);
    useBand(2, bell, 300.0f);
    graph.setSelection({ 1, 2 }, 1); // a group the band is not in

    // A bell has no Slope submenu, and outside the selection it offers "Delete Band".
    EXPECT_EQ(describe(graph.buildBandMenu(0)),
              "#Band 1|Shape{" + choiceItems(rd::shapeNames, 100, bell) + "}|Stereo Placement{"
                  + choiceItems(rd::placementNames, 300, 0)
                  + "}|-|Dynamic=3x|Spectral (tame resonances only)=6x|External Sidechain=4x|"
                    "Solo (listen to this band)=5x|-|Bypass=1|Delete Band=2");
}

TEST_F(EqGraphMenu, PicksWriteInOneGestureEach)
{
    useBand(0, bell, 1000.0f);
    GestureLog log(processor);

    struct Pick { int result; const char* suffix; float expected; };
    // Each pick is an item id, the band parameter it writes and the expected value; repeated ids
    // toggle back.
    const Pick picks[] = {
        { 302, "place", 2.0f }, { 100 + notch, "shape", (float) notch }, { 100 + bell, "shape", 0.0f },
        { 205, "slope", 5.0f }, { 1, "bypass", 1.0f }, { 1, "bypass", 0.0f },
        { 3, "dyn", 1.0f },     { 6, "spec", 1.0f },   { 6, "spec", 0.0f },
        { 4, "sc", 1.0f },      { 3, "dyn", 0.0f },
    };
    for (const auto& p : picks)
    {
        graph.applyBandMenuResult(0, p.result, false);
        EXPECT_EQ(band(0, p.suffix), p.expected) << p.result;
    }
    // Each pick is its own gesture, so the two bypass picks give two.
    EXPECT_EQ(log.of("b1_place"), "bve");
    EXPECT_EQ(log.of("b1_bypass"), "bvebve");
    EXPECT_EQ(log.nestedBegins + log.unmatchedEnds + log.openGestures(), 0);

    // Dismissing the menu, or an id it never shows, changes nothing.
    GestureLog quiet(processor);
    graph.applyBandMenuResult(0, 0, false);
    graph.applyBandMenuResult(0, 108, false);
    graph.applyBandMenuResult(0, 999, false);
    EXPECT_TRUE(quiet.empty());
}

TEST_F(EqGraphMenu, SoloIsWrittenWithoutAGestureAndToggledByWhatItWasWhenOpened)
{
    useBand(3, bell, 1000.0f);
    GestureLog log(processor);
    // Band 3 is stored as 4; passing true says solo was on when the menu opened, which sets it
    // back to 0. Both writes are bare values with no begin or end.
    graph.applyBandMenuResult(3, EqGraph::menuSolo, false);
    EXPECT_EQ(plain("solo_band"), 4.0f);
    graph.applyBandMenuResult(3, EqGraph::menuSolo, true);
    EXPECT_EQ(plain("solo_band"), 0.0f);
    EXPECT_EQ(log.of("solo_band"), "vv");
}

TEST_F(EqGraphMenu, DeleteTakesTheGroupWhenTheBandIsInIt)
{
    for (int b : { 0, 1, 2 })
        useBand(b, bell, 100.0f * (float) (b + 1));
    graph.setSelection({ 0, 2 }, 0);
    // Band 1 lies outside the group, so only it is deleted.
    graph.applyBandMenuResult(1, EqGraph::menuDelete, false);
    EXPECT_EQ(band(1, "used"), 0.0f);
    EXPECT_EQ(band(0, "used"), 1.0f);

    // Band 2 is in the group, so bands 0 and 2 go and the selection empties.
    graph.applyBandMenuResult(2, EqGraph::menuDelete, false);
    EXPECT_EQ(band(0, "used"), 0.0f);
    EXPECT_EQ(band(2, "used"), 0.0f);
    EXPECT_TRUE(graph.selectedBands.empty());
}

using EqGraphMenuInEditor = editortest::EditorFixture;

TEST_F(EqGraphMenuInEditor, RightClickSelectsTheBandAndOpensItsMenuInTheEditorsLook)
{
    setPlain("b1_used", 1.0f);
    setPlain("b2_used", 1.0f);
    setPlain("b2_freq", 5000.0f);
    auto& graph = editor->eqGraph;
    graph.setSelection({ 0 }, 0);

    const auto node = graph.nodePosition(1);
    const auto now = juce::Time::getCurrentTime();
    // A right-click on band 1 replaces the selection with that band, starts no drag and opens the
    // menu as a modal component.
    graph.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), node,
                                     juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, &graph, &graph, now, node, now, 1, false));
    EXPECT_EQ(graph.selectedBands, std::vector<int> { 1 });
    EXPECT_EQ(graph.focusedBand, 1);
    EXPECT_EQ(graph.dragMode, EqGraph::dragNone);

    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(&modal->getLookAndFeel(), &editor->lookAndFeel);

    // Closing the editor with the menu open dismisses it and changes nothing.
    editor.reset();
    // Pumping messages lets the dismissal run after the editor is destroyed; b2_used stays
    // untouched.
    editortest::pumpMessages();
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ(plain("b2_used"), 1.0f);
}
