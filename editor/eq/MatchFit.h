#pragma once

#include "dsp/BandDesign.h"

#include <array>
#include <vector>

class SpectrumCurve;

// Turning two learned spectra into bell bands that move one towards the other.
// Pure functions of their arguments, so each step can be checked on its own.
namespace matchfit
{
constexpr int numPoints = 160;
constexpr double stopBelowDb = 0.5; // a deviation smaller than this is left alone
constexpr double clampDb = 18.0;

// Levels in dB at the fitting points, 20 Hz to 20 kHz in equal ratios.
using Curve = std::array<double, numPoints>;

// Frequency of fitting point j: 20 x 1000^(j / 159) Hz.
double frequencyAt(int j) noexcept;

// The reference's learned level minus the track's around each point (a
// +-6 % window); the subtraction is made in single precision.
Curve difference(const SpectrumCurve& reference, const SpectrumCurve& track);

// What the bands should correct: the difference smoothed over 1/6 octave
// either side, without its overall level, clamped to +-18 dB.
Curve residual(const Curve& difference);

// Up to maxBands bells, largest deviation first, each taken out of the
// residual before the next is sought; fitting stops at the first deviation
// below 0.5 dB. The fit works on full gains; the bands come back with their
// gains multiplied by amount. sampleRate must be a usable rate.
std::vector<rd::BandSettings> fit(Curve residual, int maxBands, float amount, double sampleRate);
} // namespace matchfit
