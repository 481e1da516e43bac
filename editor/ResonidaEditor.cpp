#include "editor/ResonidaEditor.h"

#include "processor/ResonidaProcessor.h"

namespace
{
const juce::Identifier displayRangeProperty { "displayRange" };

bool isDisplayRange(int dB)
{
    return dB == 3 || dB == 6 || dB == 12 || dB == 30;
}
} // namespace

ResonidaEditor::ResonidaEditor(ResonidaProcessor& processor)
    : juce::AudioProcessorEditor(processor), processorRef(processor)
{
    for (const int dB : { 3, 6, 12, 30 })
        displayRangeBox.addItem(juce::String(dB) + " dB", dB);

    int stored = 12;
    {
        const juce::ScopedLock lock(processorRef.stateLock);
        stored = (int) processorRef.apvts.state.getProperty(displayRangeProperty, 12);
    }
    displayRangeBox.setSelectedId(isDisplayRange(stored) ? stored : 12, juce::dontSendNotification);
    displayRangeBox.onChange = [this] { storeDisplayRange(displayRangeBox.getSelectedId()); };
    addAndMakeVisible(displayRangeBox);

    setSize(1280, 740);
}

void ResonidaEditor::storeDisplayRange(int dB)
{
    if (!isDisplayRange(dB))
        return;
    const juce::ScopedLock lock(processorRef.stateLock);
    processorRef.apvts.state.setProperty(displayRangeProperty, dB, nullptr);
}

void ResonidaEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff101418));
}

void ResonidaEditor::resized()
{
    displayRangeBox.setBounds(16, 16, 96, 24);
}
