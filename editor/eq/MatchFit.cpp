/*
 * Fits bell bands that move a track's spectrum towards a reference's. difference samples both
 * learned spectra over a ±6 % window at each fitting point. residual smooths that difference over
 * a sixth of an octave either side, removes its mean and clamps it. fit then repeats the same
 * step: take the largest deviation, size a bell by where the deviation falls to half, and subtract
 * that bell's designed response before looking again. Every function works only on its arguments.
 */
#include "editor/eq/MatchFit.h"

#include "dsp/SpectrumCurve.h"
#include "parameters/ChoiceLists.h"

#include <algorithm>
#include <cmath>

namespace matchfit
{
// Point 0 is 20 Hz and point 159 is 20 kHz; point 80 is about 646 Hz.
double frequencyAt(int j) noexcept { return 20.0 * std::pow(1000.0, (double) j / (double) (numPoints - 1)); }

Curve difference(const SpectrumCurve& reference, const SpectrumCurve& track)
{
    Curve d {};
    for (int j = 0; j < numPoints; ++j)
    {
        const double f = frequencyAt(j);
        const float ref = reference.averageDb(f / 1.06, f * 1.06);
        const float ours = track.averageDb(f / 1.06, f * 1.06);
        d[(size_t) j] = (double) (ref - ours);
    }
    return d;
}

Curve residual(const Curve& difference)
{
    Curve smoothed {};
    for (int k = 0; k < numPoints; ++k)
    {
        const double fk = frequencyAt(k);
        double sum = 0.0;
        int count = 0;
        for (int l = 0; l < numPoints; ++l)
        {
            // Adjacent points lie about 0.063 octave apart, so this takes two points on each side
            // (five in all) away from the ends and fewer near them. Point k itself always counts,
            // so count is never zero.
            if (std::abs(std::log2(frequencyAt(l) / fk)) <= 1.0 / 6.0)
            {
                sum += difference[(size_t) l];
                ++count;
            }
        }
        smoothed[(size_t) k] = sum / std::max(1, count);
    }

    double mean = 0.0;
    for (const double s : smoothed)
        mean += s;
    // Subtracting the mean leaves the overall level alone, so the bands correct only the
    // difference in shape.
    mean /= numPoints;

    Curve r {};
    for (int k = 0; k < numPoints; ++k)
        r[(size_t) k] = std::clamp(smoothed[(size_t) k] - mean, -clampDb, clampDb);
    return r;
}

namespace
{
// The index of the largest deviation, the lowest one on ties.
int largestDeviation(const Curve& r)
{
    int k = 0;
    for (int j = 1; j < numPoints; ++j)
        if (std::abs(r[(size_t) j]) > std::abs(r[(size_t) k]))
            k = j;
    return k;
}

// The bell that covers the deviation at k out to where it falls to half.
rd::BandSettings bellAt(const Curve& r, int k)
{
    const double peak = r[(size_t) k];
    const double sign = peak > 0.0 ? 1.0 : -1.0;
    const double half = std::abs(peak) * 0.5;

    int lo = k;
    // The range widens on each side while the neighbouring points keep the peak's sign and stay
    // above half its size.
    while (lo > 0 && r[(size_t) (lo - 1)] * sign > half)
        --lo;
    int hi = k;
    while (hi < numPoints - 1 && r[(size_t) (hi + 1)] * sign > half)
        ++hi;

    // The width is at least 0.15 octave. With a = 2^octaves, Q is sqrt(a) / (a - 1); for example,
    // one octave gives a = 2 and a Q of about 1.41, which is then clamped to 0.3–10.
    const double octaves = std::max(0.15, std::log2(frequencyAt(hi) / frequencyAt(lo)));
    const double a = std::pow(2.0, octaves);

    rd::BandSettings band;
    band.shape = (int) rd::Shape::bell;
    band.place = (int) rd::Placement::stereo;
    band.freq = frequencyAt(k);
    band.gain = std::clamp(peak, -clampDb, clampDb);
    band.q = std::clamp(std::sqrt(a) / (a - 1.0), 0.3, 10.0);
    band.slope = 1;
    band.thresh = -24.0;
    band.range = -6.0;
    return band;
}
} // namespace

std::vector<rd::BandSettings> fit(Curve r, int maxBands, float amount, double sampleRate)
{
    std::vector<rd::BandSettings> bands;
    for (int pass = 0; pass < maxBands; ++pass)
    {
        const int k = largestDeviation(r);
        // Written so that a residual gone bad (NaN) stops the fit too.
        if (!(std::abs(r[(size_t) k]) >= stopBelowDb))
            break;

        const auto band = bellAt(r, k);
        const auto cascade = rd::designBand(band, sampleRate);
        for (int j = 0; j < numPoints; ++j)
            r[(size_t) j] -= 20.0 * std::log10(std::max(1e-9, cascade.magnitudeAt(frequencyAt(j), sampleRate)));

        bands.push_back(band);
        // amount is applied after the subtraction, so later passes see the residual as if full
        // gains had been applied.
        bands.back().gain *= (double) amount;
    }
    return bands;
}
} // namespace matchfit
