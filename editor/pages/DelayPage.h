#pragma once

#include "editor/pages/ModulePage.h"

#include <juce_audio_processors/juce_audio_processors.h>

class DelayPage : public ModulePage
{
public:
    DelayPage(ResonidaProcessor& p, juce::AudioProcessorValueTreeState& state) : ModulePage(p), apvts(state) {}

    juce::AudioProcessorValueTreeState& apvts;
};
