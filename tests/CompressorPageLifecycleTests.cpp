#include "EditorTestSupport.h"

// The compressor's test signal replaces the user's audio, so it must stop as
// soon as nobody can see the page that explains it.
namespace
{
using editortest::runUntil;
using editortest::ScopedEnv;

using TestSignal = editortest::EditorFixture;

TEST_F(TestSignal, StopsWhenThePageIsHiddenEvenBeforeTheButtonFollowsTheFlag)
{
    for (const int otherPage : { (int) pageEq, (int) pageTape, (int) pageModulation })
    {
        editor->showPage(pageCompressor);
        // As the demonstration mode does: the flag straight in the processor.
        processor.testToneOn.exchange(true);
        editor->showPage(otherPage);
        EXPECT_FALSE(processor.testToneOn.load()) << otherPage;
    }
}

TEST_F(TestSignal, ButtonStartsItAndFollowsAFlagSetElsewhere)
{
    auto& page = editor->compressorPage;
    editor->showPage(pageCompressor);

    page.testToneButton.triggerClick();
    editortest::pumpMessages();
    EXPECT_TRUE(processor.testToneOn.load());
    page.testToneButton.triggerClick();
    editortest::pumpMessages();
    EXPECT_FALSE(processor.testToneOn.load());

    // Set as the demonstration mode does: the button shows it at the next tick.
    processor.testToneOn.exchange(true);
    page.timerCallback();
    EXPECT_TRUE(page.testToneButton.getToggleState());

    // Leaving the page turns both off without a click of the button.
    int clicks = 0;
    page.testToneButton.onClick = [&clicks] { ++clicks; };
    editor->showPage(pageSaturation);
    EXPECT_FALSE(processor.testToneOn.load());
    EXPECT_FALSE(page.testToneButton.getToggleState());
    EXPECT_EQ(clicks, 0);
}

TEST_F(TestSignal, StopsWhenTheEditorCloses)
{
    // Whether the page was ever shown or not.
    for (const bool shown : { false, true })
    {
        if (shown)
            editor->showPage(pageCompressor);
        processor.testToneOn.exchange(true);
        editor.reset();
        EXPECT_FALSE(processor.testToneOn.load()) << shown;
        editor.reset(static_cast<ResonidaEditor*>(processor.createEditorIfNeeded()));
    }
}

TEST(TestSignalDemonstration, TheToneDemonstrationModeStartsStopsWithThePageOrTheEditor)
{
    const ScopedEnv show("RESONIDA_SHOW", "4");
    ResonidaProcessor processor;

    // Left for another page once the demonstration has shown its own.
    auto editor = std::unique_ptr<ResonidaEditor>(static_cast<ResonidaEditor*>(processor.createEditorIfNeeded()));
    EXPECT_TRUE(processor.testToneOn.load());
    ASSERT_TRUE(runUntil([&] { return editor->compressorPage.isVisible(); }));
    EXPECT_TRUE(processor.testToneOn.load());
    editor->compressorPage.timerCallback();
    EXPECT_TRUE(editor->compressorPage.testToneButton.getToggleState());
    editor->showPage(pageEq);
    EXPECT_FALSE(processor.testToneOn.load());
    editor.reset();

    // Closed while the demonstration still plays its tone.
    editor.reset(static_cast<ResonidaEditor*>(processor.createEditorIfNeeded()));
    ASSERT_TRUE(runUntil([&] { return editor->compressorPage.isVisible(); }));
    EXPECT_TRUE(processor.testToneOn.load());
    editor.reset();
    EXPECT_FALSE(processor.testToneOn.load());

    // Closed before the demonstration even showed its page.
    editor.reset(static_cast<ResonidaEditor*>(processor.createEditorIfNeeded()));
    EXPECT_TRUE(processor.testToneOn.load());
    editor.reset();
    EXPECT_FALSE(processor.testToneOn.load());
    editortest::pumpMessages();
    EXPECT_FALSE(processor.testToneOn.load());
}
} // namespace
