/*
 * A juce::AudioProcessorListener that registers with the watched processor on construction and
 * removes itself on destruction. It appends each parameter change and each gesture begin and end
 * to events in arrival order. Helpers map the stored indices to parameter IDs, so a test can list
 * changed IDs, count events of one kind, or read one parameter's history as a string. The
 * processor must outlive the recorder.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <set>
#include <string>
#include <vector>

namespace rdtest
{
// Records what a host would hear from the processor: parameter changes and
// change gestures, in order.
class HostRecorder final : public juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        begin,
        change,
        end
    };

    struct Event
    {
        Kind kind;
        int index;
    };

    explicit HostRecorder(juce::AudioProcessor& processorToWatch) : processor(processorToWatch)
    {
        processor.addListener(this);
    }

    ~HostRecorder() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        events.push_back({ Kind::change, index });
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back({ Kind::begin, index });
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back({ Kind::end, index });
    }
    // Notifications that are not about a single parameter are left out of events.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    // Identifiers of the parameters the host was told had changed.
    std::set<juce::String> changedIds() const
    {
        std::set<juce::String> ids;
        for (const auto& e : events)
            if (e.kind == Kind::change)
                ids.insert(idOf(e.index));
        return ids;
    }

    int count(Kind kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    juce::String idOf(int index) const
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
        // A parameter without an ID maps to an empty string.
        return p != nullptr ? p->paramID : juce::String();
    }

    std::vector<Event> events;

private:
    juce::AudioProcessor& processor;
};

// What the host heard of one parameter: "b" begin, "c" change, "e" end.
inline std::string heard(const HostRecorder& host, const juce::String& id)
{
    std::string s;
    // Events of other parameters are skipped, so a begin, two changes and an end read "bcce".
    for (const auto& e : host.events)
        if (host.idOf(e.index) == id)
            s += e.kind == HostRecorder::Kind::begin ? 'b' : e.kind == HostRecorder::Kind::end ? 'e' : 'c';
    return s;
}
} // namespace rdtest
