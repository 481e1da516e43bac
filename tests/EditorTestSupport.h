#pragma once

#include "ProcessorHarness.h"
#include "editor/ResonidaEditor.h"

#include <memory>

namespace juce
{
// The framework's own message pump; tests use it to run posted calls.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
// Runs the messages that are already waiting (async calls, modal callbacks).
inline void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

// Drives the left button through a window's peer, as a real mouse does, so
// the framework's own record of a held button (Component::isMouseButtonDown)
// follows. The window must be on the desktop.
class PeerMouse
{
public:
    explicit PeerMouse(juce::Component& windowOnDesktop) : window(windowOnDesktop) {}

    ~PeerMouse()
    {
        if (held != nullptr)
            release(*held, heldAt);
    }

    void press(juce::Component& target, juce::Point<float> at)
    {
        send(target, at, {});
        send(target, at, juce::ModifierKeys::leftButtonModifier);
        held = &target;
        heldAt = at;
    }

    void drag(juce::Component& target, juce::Point<float> to)
    {
        send(target, to, juce::ModifierKeys::leftButtonModifier);
        heldAt = to;
    }

    void release(juce::Component& target, juce::Point<float> at)
    {
        send(target, at, {});
        held = nullptr;
    }

private:
    void send(juce::Component& target, juce::Point<float> at, int buttons)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, window.getLocalPoint(&target, at),
                               juce::ModifierKeys(buttons), juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, ++time);
    }

    juce::Component& window;
    juce::Component* held = nullptr;
    juce::Point<float> heldAt;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// One processor with its editor open, as a host would hold them.
struct EditorFixture : testing::Test
{
    ResonidaProcessor processor;
    std::unique_ptr<ResonidaEditor> editor { static_cast<ResonidaEditor*>(processor.createEditorIfNeeded()) };

    ~EditorFixture() override
    {
        editor.reset();
        pumpMessages();
    }

    juce::RangedAudioParameter& parameter(const juce::String& id) { return *processor.apvts.getParameter(id); }
    float plain(const juce::String& id) { return harness::getPlain(processor.apvts, id); }
    void setPlain(const juce::String& id, float value) { harness::setPlain(processor.apvts, id, value); }
};
} // namespace editortest
