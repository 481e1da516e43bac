#include "editor/ResonidaEditor.h"

#include "processor/ResonidaProcessor.h"

ResonidaEditor::ResonidaEditor(ResonidaProcessor& processor)
    : juce::AudioProcessorEditor(processor), processorRef(processor)
{
    setSize(1280, 740);
}

void ResonidaEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff101418));
}

void ResonidaEditor::resized() {}
