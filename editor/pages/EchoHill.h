#pragma once

#include "dsp/BandDesign.h"

// The shape a band's echo is drawn with on the delay page's map: one biquad
// section of the kind that the echo's filter type names (band-pass, low-pass,
// high-pass, or none), centred on the band's frequency. Only a picture: the
// echo itself filters with its own design.
namespace echohill
{
// freqHz is clamped to 20 Hz .. 0.45 x sampleRate; type 0 (or an unknown type)
// gives the identity section.
rd::BiquadCoeffs section(int filterType, double freqHz, double q, double sampleRate);

// The height of the hill at hz as a fraction of its full height: the
// section's power gain (1 everywhere for the identity).
double level(const rd::BiquadCoeffs& section, double hz, double sampleRate);
} // namespace echohill
