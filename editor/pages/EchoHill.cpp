/*
 * Builds one biquad section of the echo's filter type, band-pass or a Butterworth-like low- or
 * high-pass, from frequency, Q and sample rate. It also gives that section's power gain at any
 * frequency, which sets the hill's height.
 */
#include "editor/pages/EchoHill.h"

#include "dsp/DelaySettings.h"

#include <algorithm>
#include <cmath>

namespace echohill
{
namespace
{
constexpr double twoPi = 6.283185307179586;
}

rd::BiquadCoeffs section(int filterType, double freqHz, double q, double sampleRate)
{
    rd::BiquadCoeffs c;
    if (filterType != rd::EchoFilter::bandPass && filterType != rd::EchoFilter::lowPass
        && filterType != rd::EchoFilter::highPass)
        return c;

    // For example, 30 kHz at a 48 kHz rate is pulled down to 21.6 kHz.
    const double fc = freqHz < 20.0 ? 20.0 : std::min(freqHz, 0.45 * sampleRate);
    const double w0 = twoPi * fc / sampleRate;
    const double cosW = std::cos(w0);
    const double sinW = std::sin(w0);

    double alpha = 0.0;
    if (filterType == rd::EchoFilter::bandPass)
    {
        // A Q under 0.3 gives a fixed 0.6; otherwise the Q is doubled, with Q capped at 8. So Q =
        // 1 gives 2, and any Q of 8 or more gives 16.
        const double qb = q < 0.3 ? 0.6 : 2.0 * std::min(q, 8.0);
        alpha = sinW / qb;
        c.b0 = alpha;
        c.b1 = 0.0;
        c.b2 = -alpha;
    }
    else
    {
        // Dividing by 1.414, about 2 × 0.707, gives the low- and high-pass a Q of about 0.707.
        alpha = sinW / 1.414;
        const double k = filterType == rd::EchoFilter::lowPass ? 1.0 - cosW : 1.0 + cosW;
        c.b0 = k / 2.0;
        c.b1 = filterType == rd::EchoFilter::lowPass ? k : -k;
        c.b2 = k / 2.0;
    }
    c.a1 = -2.0 * cosW;
    c.a2 = 1.0 - alpha;

    // Dividing every coefficient by a0 scales the section so that its a0 term is 1.
    const double a0 = 1.0 + alpha;
    c.b0 /= a0;
    c.b1 /= a0;
    c.b2 /= a0;
    c.a1 /= a0;
    c.a2 /= a0;
    return c;
}

double level(const rd::BiquadCoeffs& section, double hz, double sampleRate)
{
    const double m = section.magnitudeAt(hz, sampleRate);
    // The magnitude is squared to turn amplitude gain into power gain.
    return m * m;
}
} // namespace echohill
