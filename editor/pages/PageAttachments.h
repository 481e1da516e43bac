#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Binding page controls to parameters, and rebinding them safely.
namespace pages
{
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

// Binds control to parameterId, replacing what attachment held. The old
// attachment goes first: while it lives it writes every change of the control
// to its own parameter, and the new attachment changes the control's range and
// value as it is built, which would land in the parameter being left. An
// identifier the tree does not know leaves the control unbound rather than
// stopping in the framework's assertion.
template <typename Attachment, typename Control>
void rebind(std::unique_ptr<Attachment>& attachment, juce::AudioProcessorValueTreeState& state,
            const juce::String& parameterId, Control& control)
{
    attachment.reset();
    if (state.getParameter(parameterId) != nullptr)
        attachment = std::make_unique<Attachment>(state, parameterId, control);
}

// A rebinding that a page asked for while a mouse button was down on it.
// Destroying an attachment in the middle of a drag leaves the host's change
// gesture open, so such work waits for the button to come up.
class DeferredRebind
{
public:
    void request() { pending = true; }
    bool isPending() const { return pending; }

    // True once per request, when no mouse button is down on owner or its
    // children; the caller then does the rebinding.
    bool isDue(const juce::Component& owner)
    {
        if (!pending || owner.isMouseButtonDown(true))
            return false;
        pending = false;
        return true;
    }

private:
    bool pending = false;
};
} // namespace pages
