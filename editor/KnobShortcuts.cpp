/*
 * Sets up each slider the pointer enters, once only: command-click returns it to its double-click
 * default, and shift switches on velocity-mode dragging. The editor receives its children's mouse
 * events through this listener.
 */
#include "editor/ResonidaEditor.h"

void ResonidaEditor::KnobShortcuts::mouseEnter(const juce::MouseEvent& e)
{
    // Entering a slider's value box counts as entering the slider.
    juce::Slider* slider = nullptr;
    for (auto* c = e.eventComponent; c != nullptr && slider == nullptr; c = c->getParentComponent())
        slider = dynamic_cast<juce::Slider*>(c);
    if (slider == nullptr)
        return;

    auto& properties = slider->getProperties();
    // The property marks a slider as already set up, so entering it again does not reapply the
    // settings.
    if (properties.contains("shortcuts"))
        return;
    properties.set("shortcuts", true);

    // Only sliders that already have a double-click default get command-click, and they keep their
    // own default value.
    if (slider->isDoubleClickReturnEnabled())
        slider->setDoubleClickReturnValue(true, slider->getDoubleClickReturnValue(), juce::ModifierKeys::commandModifier);
    slider->setVelocityModeParameters(0.2, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
}
