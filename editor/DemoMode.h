#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <utility>

// The prepared scenes the editor can open with and the image it can write of
// itself, driven by RESONIDA_SHOW, RESONIDA_SNAPSHOT and RESONIDA_SCALE.
namespace demo
{
// RESONIDA_SHOW as a page index: its leading integer clamped to 0..5, so text
// that is not a number gives 0. Out-of-range numbers saturate instead of
// overflowing.
int pageFromText(const char* text);

// RESONIDA_SCALE as the snapshot scale: null (unset) gives 2; otherwise its
// leading number clamped to 1..4, and 1 for empty or non-numeric text, "nan"
// and "inf" included.
float scaleFromText(const char* text);

// Writes a page's demonstration values, without change gestures. The
// compressor's shape choices come later, through writeLateCompressorScene.
void writeScene(juce::AudioProcessorValueTreeState& state, int page);
void writeLateCompressorScene(juce::AudioProcessorValueTreeState& state);

// Replaces the file at path with the image as PNG. The path comes from the
// environment, so only a regular file is ever replaced: a directory, a symbolic
// link or any other kind of file there is left alone, a missing parent directory
// is not created, and the new file is created exclusively without following a
// link. A relative path is taken from the current working directory. Returns
// whether the whole image was written; a partly written file is removed.
bool writePng(const juce::Image& image, const juce::String& path);

// A call made once after a delay and dropped with its owner. The framework's
// callAfterDelay keeps its call until it fires, so an editor closed sooner
// would leave it behind.
class DelayedCall : private juce::Timer
{
public:
    ~DelayedCall() override { stopTimer(); }

    void start(int milliseconds, std::function<void()> callToMake)
    {
        call = std::move(callToMake);
        startTimer(milliseconds);
    }

private:
    void timerCallback() override
    {
        stopTimer();
        if (auto made = std::exchange(call, nullptr))
            made();
    }

    std::function<void()> call;
};
} // namespace demo
