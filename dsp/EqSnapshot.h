#pragma once

#include "dsp/BandDesign.h"
#include "dsp/ParamTables.h"

namespace rd
{
// Everything the linear-phase designer needs to know about the equaliser at
// one moment: the processor fills it on the designer thread from the plain
// parameters, the display copy of the modulation and the published dynamic
// gains, so the designer never touches the engine's ramps.
struct EqSnapshot
{
    double sampleRate = 44100.0;
    int numChannels = 2;            // the processor's working channels, 1 or 2
    bool active[numBands] = {};     // used and not bypassed
    BandSettings bands[numBands] = {};
};
} // namespace rd
