#pragma once

#include "ProcessorHarness.h"
#include "editor/ResonidaEditor.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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

// A mouse event on c at `at` (in c's coordinates) that went down there, as
// the framework hands it to c's mouse callbacks; `buttons` are the held ones.
inline juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> at,
                                   int buttons = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(buttons),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, clicks, false);
}

// Sets or unsets one environment variable and puts back what was there before,
// however often the test changes it in between.
class ScopedEnv
{
public:
    ScopedEnv(const char* variable, const char* value) : name(variable)
    {
        if (const char* old = std::getenv(name))
            previous = std::string(old);
        set(value);
    }

    ~ScopedEnv()
    {
        set(previous ? previous->c_str() : nullptr);
    }

    void set(const char* value)
    {
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
    JUCE_DECLARE_NON_COPYABLE(ScopedEnv)
};

// Runs the message loop until done() holds or the timeout passes. The delayed
// calls arrive as messages, so nothing is waited for beyond what they need.
// (The framework's own timed dispatch loop is compiled out of plug-in builds.)
inline bool runUntil(const std::function<bool()>& done, juce::uint32 timeoutMs = 20000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() - start > timeoutMs)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::yield();
    }
    return true;
}

// The component and its children drawn whole into a fresh opaque image of
// its size, as a full repaint shows them.
inline juce::Image paintedPage(juce::Component& page)
{
    juce::Image image(juce::Image::RGB, page.getWidth(), page.getHeight(), true);
    juce::Graphics g(image);
    page.paintEntireComponent(g, false);
    return image;
}

// The component drawn afresh: sized away and back first, so that every piece
// it keeps in layers is drawn again. `away` runs at the other size, `back`
// once it is back (to restore a scroll position, say).
inline juce::Image paintedAfresh(juce::Component& page, const std::function<void()>& away = {},
                                 const std::function<void()>& back = {})
{
    const auto bounds = page.getBounds();
    page.setSize(bounds.getWidth() - 40, bounds.getHeight() - 40);
    if (away)
        away();
    page.setBounds(bounds);
    if (back)
        back();
    return paintedPage(page);
}

// Keeps the areas a component asks to repaint (its children's included), in
// its own coordinates, instead of passing them on to the window: a test can
// paint exactly those, as the window would. The component must be visible.
class RepaintRecorder
{
public:
    explicit RepaintRecorder(juce::Component& c) : component(c)
    {
        component.setCachedComponentImage(recorder = new Recorder(c));
        take(); // setting the recorder asks for a whole repaint
    }

    ~RepaintRecorder() { component.setCachedComponentImage(nullptr); }

    // What was asked for since the last take.
    juce::RectangleList<int> take() { return std::exchange(recorder->areas, {}); }

    // Paints into `shown` only what was asked for since the last take, as
    // the window would after a tick.
    void paintInto(juce::Image& shown)
    {
        juce::Graphics g(shown);
        g.reduceClipRegion(take());
        component.paintEntireComponent(g, false);
    }

private:
    struct Recorder : juce::CachedComponentImage
    {
        explicit Recorder(juce::Component& c) : owner(c) {}

        void paint(juce::Graphics& g) override { owner.paintEntireComponent(g, false); }
        bool invalidateAll() override { return invalidate(owner.getLocalBounds()); }
        bool invalidate(const juce::Rectangle<int>& area) override
        {
            areas.add(area);
            return false;
        }
        void releaseResources() override {}

        juce::Component& owner;
        juce::RectangleList<int> areas;
    };

    juce::Component& component;
    Recorder* recorder; // owned by the component
    JUCE_DECLARE_NON_COPYABLE(RepaintRecorder)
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
