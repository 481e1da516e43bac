/*
 * Test support for the equaliser graph: a listener that logs, per parameter identifier, each value
 * change and gesture begin or end the host would hear, and a gtest fixture that owns a processor
 * with an EqGraph at a fixed size. The fixture writes plain parameter values through the harness
 * and calls the graph's mouse, wheel and key handlers directly with built events. A test sets up
 * bands, drives the graph, then reads parameters back, focus notifications, or a GestureLog
 * attached to the same processor.
 */
#pragma once

#include "ProcessorHarness.h"
#include "editor/eq/EqGraph.h"
#include "parameters/ChoiceLists.h"
#include "parameters/ParamIds.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace eqgraphtest
{
// Records what the host hears of every parameter: value changes and change
// gestures, in order, and any gesture begun twice or ended without a begin.
class GestureLog final : private juce::AudioProcessorParameter::Listener
{
public:
    // Subscribes to the parameters the processor holds now; the destructor removes the same set,
    // so the log must not outlive the processor.
    explicit GestureLog(juce::AudioProcessor& p) : processor(p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener(this);
    }

    ~GestureLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener(this);
    }

    // "b" begin, "v" value change, "e" end, for one parameter: "bvve".
    std::string of(const juce::String& id) const
    {
        // An identifier that never saw an event gives an empty string.
        const auto it = perParameter.find(id);
        return it == perParameter.end() ? std::string() : it->second;
    }

    // Identifiers that saw anything, in the order they first did.
    std::vector<juce::String> touched() const { return order; }

    int nestedBegins = 0;   // a begin while the same parameter's gesture was open
    int unmatchedEnds = 0;  // an end without an open gesture
    // Counts parameters whose most recent gesture event was a begin.
    int openGestures() const
    {
        int n = 0;
        for (const auto& [id, open] : isOpen)
            n += open ? 1 : 0;
        return n;
    }
    bool empty() const { return order.empty(); }

private:
    juce::String idOf(int index) const
    {
        // A parameter without an ID is keyed by its index as text.
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
        return p != nullptr ? p->paramID : juce::String(index);
    }

    void add(int index, char what)
    {
        const auto id = idOf(index);
        // Only the first event for an identifier appends it, so touched() keeps first-seen order.
        if (perParameter.find(id) == perParameter.end())
            order.push_back(id);
        perParameter[id] += what;
    }

    void parameterValueChanged(int index, float) override { add(index, 'v'); }

    void parameterGestureChanged(int index, bool starting) override
    {
        const auto id = idOf(index);
        // operator[] creates a closed entry on a parameter's first gesture event.
        bool& open = isOpen[id];
        if (starting && open)
            ++nestedBegins;
        if (!starting && !open)
            ++unmatchedEnds;
        // One end closes the gesture even after two begins, so "bbe" leaves nothing open and
        // counts one nested begin.
        open = starting;
        // Recorded whether or not it was counted above.
        add(index, starting ? 'b' : 'e');
    }

    juce::AudioProcessor& processor;
    std::map<juce::String, std::string> perParameter;
    std::map<juce::String, bool> isOpen;
    std::vector<juce::String> order;
};

// A graph of the editor's default graph size on its own processor.
struct GraphFixture : testing::Test
{
    static constexpr int width = 1280;
    static constexpr int height = 570;

    ResonidaProcessor processor;
    // Declared after processor, so it is built after it and destroyed before it.
    EqGraph graph { processor };
    std::vector<int> focusNotifications;

    GraphFixture()
    {
        graph.stopTimer(); // the tests drive every tick themselves
        graph.setSize(width, height);
        graph.setVisible(true);
        graph.onFocusChanged = [this](int band) { focusNotifications.push_back(band); };
    }

    float plain(const juce::String& id) { return harness::getPlain(processor.apvts, id); }
    void setPlain(const juce::String& id, float value) { harness::setPlain(processor.apvts, id, value); }
    float band(int b, const char* suffix) { return plain(rd::bandParamID(b, suffix)); }
    void setBand(int b, const char* suffix, float value) { setPlain(rd::bandParamID(b, suffix), value); }

    // Switches a band on with the given shape, frequency and gain.
    void useBand(int b, int shape, float hz, float gainDb = 0.0f, float q = 1.0f)
    {
        setBand(b, "shape", (float) shape);
        setBand(b, "freq", hz);
        setBand(b, "gain", gainDb);
        setBand(b, "q", q);
        // "used" is written last, after the band's other values are in place.
        setBand(b, "used", 1.0f);
    }

    // Switches on bells with flat gain at these frequencies, from band 0 up.
    void useBellsAt(std::initializer_list<float> hz)
    {
        // useBellsAt({ 100, 1000 }) makes band 0 a 100 Hz bell and band 1 a 1000 Hz bell, both at
        // 0 dB and Q 1.
        int b = 0;
        for (float f : hz)
            useBand(b++, (int) rd::Shape::bell, f);
    }

    EqGraphMapping map() const { return graph.mapping(); }

    // Both event component and originator are the graph, so positions are in graph coordinates;
    // downAt is the press point and the event and press share one timestamp.
    juce::MouseEvent mouse(juce::Point<float> at, juce::ModifierKeys mods = {}, int clicks = 1,
                           juce::Point<float> downAt = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                juce::MouseInputSource::defaultTiltY, &graph, &graph, now, downAt, now, clicks, false);
    }

    static juce::ModifierKeys mods(int flags) { return juce::ModifierKeys(flags); }
    static constexpr int left = juce::ModifierKeys::leftButtonModifier;
    static constexpr int shift = juce::ModifierKeys::shiftModifier;
    static constexpr int alt = juce::ModifierKeys::altModifier;
    static constexpr int command = juce::ModifierKeys::commandModifier;
    static constexpr int right = juce::ModifierKeys::rightButtonModifier;

    // The press point is passed as its own mouse-down position.
    void press(juce::Point<float> at, int flags = left) { graph.mouseDown(mouse(at, mods(flags), 1, at)); }
    void dragTo(juce::Point<float> from, juce::Point<float> to, int flags = left)
    {
        // The mouse-down position is from, so the handler sees the drag as measured from the
        // press.
        graph.mouseDrag(mouse(to, mods(flags), 1, from));
    }
    // Defaults to no modifiers, as no button is held after release.
    void release(juce::Point<float> at, int flags = 0) { graph.mouseUp(mouse(at, mods(flags))); }

    void drag(juce::Point<float> from, juce::Point<float> to, int flags = left)
    {
        press(from, flags);
        dragTo(from, to, flags);
        // Released with no modifiers whatever flags the press and drag used.
        release(to);
    }

    void doubleClick(juce::Point<float> at, int flags = 0)
    {
        graph.mouseDoubleClick(mouse(at, mods(flags), 2, at));
    }

    void wheel(juce::Point<float> at, float deltaY, int flags = 0, bool reversed = false)
    {
        // Only deltaY is set; deltaX and the other fields stay zero from value-initialisation.
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isReversed = reversed;
        graph.mouseWheelMove(mouse(at, mods(flags)), details);
    }

    void hover(juce::Point<float> at) { graph.mouseMove(mouse(at)); }

    // Returns whether the graph handled the key.
    bool key(int code, int flags = 0) { return graph.keyPressed(juce::KeyPress(code, mods(flags), 0)); }
};
} // namespace eqgraphtest
