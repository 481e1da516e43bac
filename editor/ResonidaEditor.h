#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ResonidaProcessor;

class ResonidaEditor : public juce::AudioProcessorEditor
{
public:
    explicit ResonidaEditor(ResonidaProcessor& processor);
    ~ResonidaEditor() override = default;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The EQ graph's vertical range in dB (items 3, 6, 12, 30).
    juce::ComboBox displayRangeBox;

private:
    void storeDisplayRange(int dB);

    ResonidaProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ResonidaEditor)
};
