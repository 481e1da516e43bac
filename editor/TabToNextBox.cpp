/*
 * Moves Tab and Shift-Tab from an open slider value box to the next or previous editable box among
 * that slider's siblings, wrapping at either end. editorShown hooks each text editor as it opens.
 * keyPressed then finds the slider that owns the editor's label and orders its siblings by 20-px
 * row and then by x. It closes the current box and opens the neighbour's.
 */
#include "editor/EqLookAndFeel.h"

#include <algorithm>
#include <vector>

namespace
{
// Value boxes whose top edges fall into the same 20-px band form one row.
int rowOf(const juce::Component& c)
{
    // Integer division puts tops at y = 0..19 in row 0 and 20..39 in row 1, so boxes a few pixels
    // out of line still sort as one row.
    return c.getY() / 20;
}

bool isCandidate(juce::Component* child, const juce::Slider* current)
{
    auto* slider = dynamic_cast<juce::Slider*>(child);
    if (slider == nullptr)
        return false;
    // The current slider is kept even if it no longer qualifies, so the find below always locates
    // it and n is at least one.
    return slider == current || (slider->isShowing() && slider->isEnabled() && slider->isTextBoxEditable());
}
} // namespace

void EqLookAndFeel::TabToNextBox::editorShown(juce::Label*, juce::TextEditor& editor)
{
    // The text editor lives only while the box is open, so it never needs removing.
    editor.addKeyListener(this);
}

bool EqLookAndFeel::TabToNextBox::keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (key.getKeyCode() != juce::KeyPress::tabKey || originatingComponent == nullptr)
        return false;

    // The key comes from the text editor inside the value box's label, and that label sits inside
    // the slider.
    auto* label = originatingComponent->findParentComponentOfClass<juce::Label>();
    if (label == nullptr)
        return false;

    auto* current = dynamic_cast<juce::Slider*>(label->getParentComponent());
    if (current == nullptr || current->getParentComponent() == nullptr)
        return false;

    std::vector<juce::Slider*> candidates;
    for (auto* child : current->getParentComponent()->getChildren())
        if (isCandidate(child, current))
            candidates.push_back(static_cast<juce::Slider*>(child));

    std::sort(candidates.begin(), candidates.end(), [](const juce::Slider* a, const juce::Slider* b) {
        return rowOf(*a) < rowOf(*b) || (rowOf(*a) == rowOf(*b) && a->getX() < b->getX());
    });

    const int n = (int) candidates.size();
    const int i = (int) (std::find(candidates.begin(), candidates.end(), current) - candidates.begin());
    const int step = key.getModifiers().isShiftDown() ? -1 : 1;
    // Adding n keeps the index non-negative for Shift-Tab: with n = 4 and i = 0, (0 + 4 - 1) % 4 =
    // 3, the last box. With one candidate the same box reopens.
    auto* target = candidates[(size_t) ((i + n + step) % n)];

    // Closing and opening wait until the key event has returned, and the safe pointers skip either
    // step if its component is gone by then. hideEditor(false) keeps the typed text rather than
    // discarding it.
    juce::MessageManager::callAsync([box = juce::Component::SafePointer<juce::Label>(label),
                                     next = juce::Component::SafePointer<juce::Slider>(target)] {
        if (box != nullptr)
            box->hideEditor(false);
        if (next != nullptr)
            next->showTextBox();
    });
    // Returning true consumes Tab, so no other key listener acts on it.
    return true;
}
