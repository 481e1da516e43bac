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
