#include "processor/ResonidaProcessor.h"

int ResonidaProcessor::getNumPrograms() { return 1; }
int ResonidaProcessor::getCurrentProgram() { return currentProgram.load(); }
void ResonidaProcessor::setCurrentProgram(int) {}
const juce::String ResonidaProcessor::getProgramName(int) { return "Default"; }
void ResonidaProcessor::loadPreset(int) {}
void ResonidaProcessor::getStateInformation(juce::MemoryBlock&) {}
void ResonidaProcessor::setStateInformation(const void*, int) {}
