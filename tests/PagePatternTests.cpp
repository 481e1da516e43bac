/*
 * Exercises the module-page control helpers against a live processor and editor: ModulePage::Knob
 * setup and double-click reset, pages::rebind for binding a slider to a parameter, and
 * pages::DeferredRebind, which holds a requested rebind until no mouse button is down on the page.
 * The PagePattern fixture takes the editor's first module page and builds a synthetic double-click
 * at a slider's centre. Parameter values are written and read in plain units through the fixture's
 * plain and setPlain helpers, and HostRecorder counts the gesture notifications the host receives.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "HostRecorder.h"
#include "editor/pages/ModulePage.h"

namespace
{
using rdtest::HostRecorder;

struct PagePattern : editortest::EditorFixture
{
    // Indexes the first module page, so the fixture needs modulePages() to return at least one
    // page.
    ModulePage& page = *editor->modulePages()[0];

    juce::MouseEvent doubleClickOn(juce::Slider& slider)
    {
        // A click count of 2 with the left button makes this a double-click, and the slider's
        // centre keeps the event inside its bounds.
        return editortest::mouseEvent(slider, slider.getLocalBounds().getCentre().toFloat(),
                                      juce::ModifierKeys::leftButtonModifier, 2);
    }
};

TEST_F(PagePattern, KnobDoubleClickWritesItsValueInOneGesture)
{
    ModulePage::Knob knob;
    // A null tooltip is expected to leave the tooltip empty; 18.0 is the value a double-click
    // should restore.
    knob.setUp(page, processor.apvts, "DRIVE", "tape_drive", 18.0, juce::Colours::orange, nullptr);
    // Gives the slider a real area so the centre point used by doubleClickOn lies inside it.
    knob.slider.setBounds(0, 0, 60, 80);

    EXPECT_EQ(knob.slider.getTooltip(), juce::String());
    EXPECT_EQ(knob.caption.getText(), "DRIVE");
    EXPECT_EQ(knob.slider.getParentComponent(), &page);
    // getText takes a normalised value, so the plain 18.0 is converted first; the slider must show
    // exactly the parameter's own text.
    EXPECT_EQ(knob.slider.getTextFromValue(18.0), parameter("tape_drive").getText(
                                                      parameter("tape_drive").convertTo0to1(18.0f), 0));

    HostRecorder host(processor);
    // The double-click must write 18.0, the value given to setUp, and wrap the write in exactly
    // one begin and one end gesture.
    knob.slider.mouseDoubleClick(doubleClickOn(knob.slider));
    EXPECT_FLOAT_EQ(plain("tape_drive"), 18.0f);
    EXPECT_EQ(host.count(HostRecorder::Kind::begin), 1);
    EXPECT_EQ(host.count(HostRecorder::Kind::end), 1);
}

TEST_F(PagePattern, KnobSetUpAgainFollowsOnlyTheNewParameter)
{
    ModulePage::Knob knob;
    knob.setUp(page, processor.apvts, "DRIVE", "tape_drive", 0.0, juce::Colours::orange, "first");
    // Calling setUp again on the same knob must drop the tape_drive binding, so the checks below
    // see only tape_mix and the second tooltip.
    knob.setUp(page, processor.apvts, "MIX", "tape_mix", 100.0, juce::Colours::orange, "second");

    knob.slider.setValue(40.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain("tape_mix"), 40.0f);
    EXPECT_FLOAT_EQ(plain("tape_drive"), 0.0f);

    setPlain("tape_drive", 6.0f);
    // Lets any queued parameter-to-slider update run, so a leftover listener on tape_drive would
    // move the slider before it is read.
    editortest::pumpMessages();
    EXPECT_DOUBLE_EQ(knob.slider.getValue(), 40.0);
    EXPECT_EQ(knob.slider.getTooltip(), "second");
}

TEST_F(PagePattern, RebindingToAnUnknownParameterLeavesTheControlUnbound)
{
    juce::Slider slider;
    std::unique_ptr<pages::SliderAttachment> attachment;
    pages::rebind(attachment, processor.apvts, "tape_mix", slider);
    ASSERT_NE(attachment, nullptr);

    // An unknown ID leaves the attachment null rather than keeping the old one, so the slider
    // change below must not reach tape_mix, which stays at 100.
    pages::rebind(attachment, processor.apvts, "no_such_parameter", slider);
    EXPECT_EQ(attachment, nullptr);
    slider.setValue(3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain("tape_mix"), 100.0f);
}

TEST_F(PagePattern, RebindingWaitsWhileAButtonIsHeldOnThePage)
{
    // The editor has to be on the desktop and visible for the page to be showing and for PeerMouse
    // to deliver presses to it.
    editor->addToDesktop(0);
    editor->setVisible(true);
    editor->showPage(pageSaturation);
    ASSERT_TRUE(page.isShowing());

    pages::DeferredRebind rebind;
    EXPECT_FALSE(rebind.isDue(page)) << "nothing asked for";

    editortest::PeerMouse mouse(*editor);
    const juce::Point<float> inside { 200.0f, 200.0f };
    mouse.press(page, inside);
    // The request arrives while the button is held, so it must stay pending through the press and
    // the drag.
    rebind.request();
    EXPECT_FALSE(rebind.isDue(page));
    mouse.drag(page, inside + juce::Point<float>(30.0f, 10.0f));
    EXPECT_FALSE(rebind.isDue(page));
    EXPECT_TRUE(rebind.isPending());

    mouse.release(page, inside);
    // Release makes the request due, and isDue consumes it, so the second call returns false.
    EXPECT_TRUE(rebind.isDue(page));
    EXPECT_FALSE(rebind.isDue(page)) << "once per request";
}
} // namespace
