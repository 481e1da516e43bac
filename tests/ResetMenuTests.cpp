/*
 * Tests ResetMenu in four areas: which parameter ids each reset target claims, the menu's items
 * and confirmation texts, what apply changes in the processor and the EQ graph, and that the
 * editor's confirmReset acts only on a Reset answer. The apply tests use EditorFixture's processor
 * and editor: they set plain values, apply a target, then read the values back.
 */
#include "EditorTestSupport.h"

#include "HostRecorder.h"
#include "editor/ResetMenu.h"

using editortest::EditorFixture;

// Matching follows id shape, and one id may belong to two targets: b3_dlon clears with the bands,
// while b7_dlfb also counts as delay. Target 0 matches nothing.
TEST(ResetMenuRules, SectionsAreFoundByTheShapeOfTheIdentifiers)
{
    struct Case { int target; const char* id; bool matches; };
    const Case cases[] = {
        { ResetMenu::clearBands, "b1_used", true },
        { ResetMenu::clearBands, "b24_gain", true },
        { ResetMenu::clearBands, "b3_dlon", true },
        { ResetMenu::clearBands, "solo_band", true },
        { ResetMenu::clearBands, "bypass", false },
        { ResetMenu::clearBands, "b", false },
        { ResetMenu::saturation, "sat_on", true },
        { ResetMenu::saturation, "s6_style", true },
        { ResetMenu::saturation, "solo_band", false },
        { ResetMenu::saturation, "comp_sc", false },
        { ResetMenu::modulation, "m4_rate", true },
        { ResetMenu::modulation, "r8_amt", true },
        { ResetMenu::modulation, "mix", false },
        { ResetMenu::delay, "dly_on", true },
        { ResetMenu::delay, "dlf_time", true },
        { ResetMenu::delay, "b7_dlfb", true },
        { ResetMenu::delay, "b7_freq", false },
        { ResetMenu::tape, "tape_wow", true },
        { ResetMenu::tape, "adt_rotspeed", true },
        { ResetMenu::tape, "sat_on", false },
        { ResetMenu::compressor, "comp_thresh", true },
        { ResetMenu::compressor, "output", false },
        { ResetMenu::everything, "analyzer", true },
        { 0, "output", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResetMenu::matches(c.target, c.id), c.matches) << c.target << " " << c.id;
}

TEST(ResetMenuRules, MenuAndConfirmationTexts)
{
    const auto menu = ResetMenu::build();
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators become "-", and items with an id get "=id", so the untagged leading "Reset"
        // entry has id 0.
        items.add(item.isSeparator ? juce::String("-") : item.text + (item.itemID != 0 ? "=" + juce::String(item.itemID) : ""));
    }
    // Menu order differs from id order: Delay (5), Tape (6) and Compressor (7) sit before
    // Modulation (3), and "Reset everything" (4) comes after a separator.
    EXPECT_EQ(items.joinIntoString("|"), "Reset|Clear all EQ bands=1|Reset Saturation=2|Reset Delay=5|Reset Tape=6|"
                                         "Reset Compressor=7|Reset Modulation=3|-|Reset everything=4");
    EXPECT_EQ(ResetMenu::confirmationMessage(ResetMenu::compressor),
              "This will set the Compressor page back to its defaults. Continue?");
    EXPECT_EQ(ResetMenu::confirmationMessage(ResetMenu::clearBands), "This will remove every EQ band. Continue?");
}

using ResetMenuApply = EditorFixture;

TEST_F(ResetMenuApply, ASectionResetTouchesOnlyItsSectionWithAGestureForEveryParameter)
{
    setPlain("comp_thresh", -40.0f);
    setPlain("comp_on", 1.0f);
    setPlain("tape_drive", 6.0f);
    setPlain("b2_used", 1.0f);

    // The recorder attaches after the setup values, so it sees only the reset's gestures.
    rdtest::HostRecorder host(processor);
    ResetMenu::apply(ResetMenu::compressor, processor, editor->eqGraph);

    EXPECT_FLOAT_EQ(plain("comp_thresh"), -18.0f);
    EXPECT_FLOAT_EQ(plain("comp_on"), 0.0f);
    EXPECT_FLOAT_EQ(plain("tape_drive"), 6.0f);
    EXPECT_FLOAT_EQ(plain("b2_used"), 1.0f);

    int compParameters = 0;
    for (auto* p : processor.getParameters())
        compParameters += dynamic_cast<juce::AudioProcessorParameterWithID*>(p)->paramID.startsWith("comp_") ? 1 : 0;
    // One begin and one end per comp_ parameter, including those already at their defaults.
    EXPECT_EQ(host.count(rdtest::HostRecorder::Kind::begin), compParameters);
    EXPECT_EQ(host.count(rdtest::HostRecorder::Kind::end), compParameters);
    for (const auto& id : host.changedIds())
        EXPECT_TRUE(id.startsWith("comp_")) << id;
}

TEST_F(ResetMenuApply, ClearingTheBandsAlsoClearsTheGraphsViewStateButNotTheProgram)
{
    // Program 5 must still be current after the bands are cleared.
    processor.loadPreset(5);
    setPlain("b1_used", 1.0f);
    setPlain("b3_gain", 5.0f);
    setPlain("b2_dlon", 1.0f);
    setPlain("solo_band", 2.0f);
    // dlf_on is a delay parameter, not a band one, and must stay on.
    setPlain("dlf_on", 1.0f);
    auto& graph = editor->eqGraph;
    std::vector<int> focusChanges;
    // focusChanges records 0 from setSelection, then -1 when clearing drops the focus.
    graph.onFocusChanged = [&](int band) { focusChanges.push_back(band); };
    graph.setSelection({ 0, 2 }, 0);
    graph.matchBands = { { 0 } };

    ResetMenu::apply(ResetMenu::clearBands, processor, graph);

    EXPECT_FLOAT_EQ(plain("b1_used"), 0.0f);
    EXPECT_FLOAT_EQ(plain("b3_gain"), 0.0f);
    EXPECT_FLOAT_EQ(plain("b2_dlon"), 0.0f);
    EXPECT_FLOAT_EQ(plain("solo_band"), 0.0f);
    EXPECT_FLOAT_EQ(plain("dlf_on"), 1.0f);
    EXPECT_TRUE(graph.selectedBands.empty());
    EXPECT_TRUE(graph.matchBands.empty());
    EXPECT_EQ(graph.focusedBand, -1);
    EXPECT_EQ(focusChanges, (std::vector<int> { 0, -1 }));
    EXPECT_EQ(processor.getCurrentProgram(), 5);
}

TEST_F(ResetMenuApply, ResetEverythingRestoresEveryDefaultAndProgramZeroButKeepsTheDisplayRange)
{
    processor.loadPreset(9);
    setPlain("analyzer", 0.0f);
    setPlain("output", 4.0f);
    // Sent with synchronous notification, so the range reaches the state before the reset and can
    // be checked afterwards.
    editor->displayRangeBox.setSelectedId(30, juce::sendNotificationSync);

    ResetMenu::apply(ResetMenu::everything, processor, editor->eqGraph);

    for (auto* p : processor.getParameters())
        EXPECT_FLOAT_EQ(p->getValue(), p->getDefaultValue())
            << dynamic_cast<juce::AudioProcessorParameterWithID*>(p)->paramID;
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    // The display range is a state property rather than a parameter, and reset everything leaves
    // it as set.
    EXPECT_EQ((int) processor.apvts.state.getProperty("displayRange"), 30);
}

TEST_F(ResetMenuApply, TheResetHappensOnlyAfterConfirmation)
{
    // Returns the first modal AlertWindow, or null when none is open.
    const auto findBox = [] {
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* box = dynamic_cast<juce::AlertWindow*>(modal.getModalComponent(i)))
                return box;
        return static_cast<juce::AlertWindow*>(nullptr);
    };
    const auto press = [](juce::AlertWindow& box, const juce::String& text) {
        for (auto* child : box.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == text)
                button->triggerClick();
        // Pumping messages lets the box's callbacks run before the test checks the result.
        editortest::pumpMessages();
    };

    setPlain("tape_drive", 6.0f);

    editor->confirmReset(ResetMenu::tape);
    auto* box = findBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getName(), "Reset");
    press(*box, "Cancel");
    EXPECT_EQ(findBox(), nullptr);
    EXPECT_FLOAT_EQ(plain("tape_drive"), 6.0f);

    editor->confirmReset(ResetMenu::tape);
    box = findBox();
    ASSERT_NE(box, nullptr);
    press(*box, "Reset");
    EXPECT_FLOAT_EQ(plain("tape_drive"), 0.0f);

    // The editor closes while the box is open: the answer is ignored.
    setPlain("tape_drive", 6.0f);
    editor->confirmReset(ResetMenu::tape);
    box = findBox();
    ASSERT_NE(box, nullptr);
    // The editor is destroyed while its box is still open; pressing Reset afterwards must leave
    // tape_drive unchanged.
    editor.reset();
    press(*box, "Reset");
    EXPECT_FLOAT_EQ(plain("tape_drive"), 6.0f);
}
