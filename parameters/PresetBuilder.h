#pragma once

#include "parameters/ChoiceLists.h"
#include "parameters/Presets.h"

#include <initializer_list>

namespace rd
{
// Writes a preset in the terms of the plug-in's modules. Each call appends the
// identifier and value pairs of the parameters it covers and returns the
// builder, so that a preset reads as one chain of calls.
class Make
{
public:
    Make(const char* category, const char* name);

    // Advances to the next equaliser band and writes it as in use.
    Make& eq(Shape shape, float frequencyHz, float gainDb, float q);
    // A cut band; the slope is in dB per octave (12, 18, 24, 36 or 48).
    Make& cut(Shape shape, float frequencyHz, int slopeDbPerOctave, float q);
    // Makes the current band dynamic (or spectral).
    Make& dynamic(float thresholdDb, float rangeDb, float ratio, float attackMs, float releaseMs, bool spectral);
    Make& place(Placement placement);

    Make& comp(float thresholdDb, float ratio, float attackMs, float releaseMs, float makeupDb, float kneeDb,
               float mixPercent);
    Make& adt(float delayMs, float depthPercent, float rateHz, float spreadPercent, float levelDb,
              float tonePercent, float driftPercent, float feedbackPercent);
    // The echo of the full mix.
    Make& echo(int syncIndex, float timeMs, float feedbackPercent, float levelPercent, float tonePercent,
               bool pingPong, float spreadPercent, float duckPercent);
    Make& saturation(int numBands, std::initializer_list<float> crossoversHz, float mixPercent);
    Make& satBand(int band, const char* style, float driveDb, float tonePercent, float mixPercent, float levelDb,
                  float dynamicsPercent, float feedbackPercent);
    Make& tape(int speedIndex, float driveDb, float bumpPercent, float hfLossPercent, float wowPercent,
               float hissPercent, float mixPercent);
    Make& rotary(bool fast, float depthPercent, float drivePercent, float hornPercent, float distancePercent);
    Make& source(int modulator, int typeIndex, int shapeIndex, float rateHz, int syncIndex);
    // Routes a source to a modulation target; a target that is not in the
    // target table writes nothing and keeps the route number free.
    Make& route(int sourceIndex, const char* targetParamID, float amountPercent);

    Preset preset;
    int bandIndex = -1;
    int routeIndex = 0;

private:
    void add(const juce::String& paramID, float value);
};
} // namespace rd
