/*
 * Checks that the display-range choice is kept in the processor's state tree and not in the
 * editor, so a second editor made by the same processor opens on the stored value. It also checks
 * that a stored value matching none of the box's IDs gives way to 12.
 */
#include "ProcessorHarness.h"

#include "editor/ResonidaEditor.h"

TEST(EditorShell, DisplayRangeIsStoredInTheStateAndReadBackWhenReopened)
{
    ResonidaProcessor processor;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        auto& box = dynamic_cast<ResonidaEditor&>(*editor).displayRangeBox;
        EXPECT_EQ(editor->getWidth(), 1280);
        EXPECT_EQ(editor->getHeight(), 740);
        EXPECT_EQ(box.getSelectedId(), 12);
        // The box shows 12 at first without writing it; the property only appears once a range is
        // picked.
        EXPECT_FALSE(processor.apvts.state.hasProperty("displayRange"));

        box.setSelectedId(30, juce::sendNotificationSync);
        EXPECT_EQ((int) processor.apvts.state.getProperty("displayRange"), 30);
    }

    // The first editor was destroyed with its scope, so this one can only have got 30 from the
    // state.
    std::unique_ptr<juce::AudioProcessorEditor> reopened(processor.createEditor());
    EXPECT_EQ(dynamic_cast<ResonidaEditor&>(*reopened).displayRangeBox.getSelectedId(), 30);
}

TEST(EditorShell, AStoredRangeOutsideTheFourChoicesFallsBackTo12)
{
    ResonidaProcessor processor;
    processor.apvts.state.setProperty("displayRange", 7, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    EXPECT_EQ(dynamic_cast<ResonidaEditor&>(*editor).displayRangeBox.getSelectedId(), 12);
}
