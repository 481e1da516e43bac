#pragma once

#include <algorithm>
#include <cmath>

// One equaliser band as a plain record, and the pure function that turns it
// into a cascade of second-order sections. Everything that hears or draws a
// band (engines, linear-phase designer, auto gain, displays) goes through
// designBand and BiquadCoeffs::magnitudeAt, so they always agree.
//
// All arithmetic is double precision; nothing here allocates, locks or keeps
// state, so any thread may call it.
namespace rd
{
// One second-order section with a0 normalised to 1:
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// The default section is the identity.
struct BiquadCoeffs
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    // Linear magnitude |H(e^jw)| at w = 2 pi frequencyHz / sampleRate.
    double magnitudeAt(double frequencyHz, double sampleRate) const noexcept;
};

struct BiquadCascade
{
    static constexpr int maxSections = 8;

    // Applied in order; entries at and after numSections stay the identity.
    BiquadCoeffs sections[maxSections];
    int numSections = 0;

    // Product of the sections' magnitudes, in section order; 1 with none.
    double magnitudeAt(double frequencyHz, double sampleRate) const noexcept
    {
        double magnitude = 1.0;
        for (int s = 0; s < numSections; ++s)
            magnitude *= sections[s].magnitudeAt(frequencyHz, sampleRate);
        return magnitude;
    }

    // The same in dB, floored at -180 dB. A NaN magnitude stays NaN, so a
    // broken response is not taken for a deep cut.
    double magnitudeDbAt(double frequencyHz, double sampleRate) const noexcept
    {
        return 20.0 * std::log10(std::max(magnitudeAt(frequencyHz, sampleRate), 1.0e-9));
    }
};

// A band as the parameters describe it. designBand reads only shape, freq,
// gain, q and slope; the rest travels with the record for its users.
struct BandSettings
{
    int shape = 0;          // rd::Shape
    int place = 0;          // rd::Placement
    double freq = 1000.0;   // Hz
    double gain = 0.0;      // dB, gain-carrying shapes only
    double q = 1.0;
    int slope = 1;          // index into rd::slopeNames, cuts only
    bool dynamic = false;
    bool sidechain = false;
    bool spectral = false;
    double thresh = -24.0;  // dB
    double range = -6.0;    // dB
};

// Whether designBand gives both records the same cascade at the same rate:
// the fields it reads are equal. NaN never equals, so it never matches.
inline bool sameDesignInputs(const BandSettings& a, const BandSettings& b) noexcept
{
    return a.shape == b.shape && a.freq == b.freq && a.gain == b.gain && a.q == b.q && a.slope == b.slope;
}

// Filter order of each slope index; n x 6 dB/oct is the slope named by the
// same index of rd::slopeNames.
inline constexpr int slopeOrders[8] = { 1, 2, 3, 4, 6, 8, 12, 16 };

// The cascade of a band at a sample rate. A shape outside the known ones
// gives an empty cascade (flat).
BiquadCascade designBand(const BandSettings& settings, double sampleRate) noexcept;
} // namespace rd
