/*
 * Builds the second-order sections for one band with the standard bilinear-transform formulas.
 * Bell, shelves, notch and band pass each use one section, the tilt uses a pair of opposite
 * shelves, and the cuts cascade Butterworth pole pairs plus a first-order section for odd orders.
 * designBand clamps the inputs and picks the shape; magnitudeAt evaluates one section on the unit
 * circle.
 */
#include "dsp/BandDesign.h"

#include "parameters/ChoiceLists.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace rd
{
namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

// Divides every coefficient by a0, so sections are stored in the form where a0 is 1.
BiquadCoeffs normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    const double inv = 1.0 / a0;
    return { b0 * inv, b1 * inv, b2 * inv, a1 * inv, a2 * inv };
}

// At the centre the response is (1 + alpha A) / (1 + alpha / A), which is A squared; so +6 dB
// gives A of about 1.41 and a peak of about 2.
BiquadCoeffs bell(double A, double cw, double alpha) noexcept
{
    return normalised(1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A);
}

// The gain at DC works out to A squared; highShelf gives the same at Nyquist.
BiquadCoeffs lowShelf(double A, double cw, double alpha) noexcept
{
    const double beta = 2.0 * std::sqrt(A) * alpha;
    return normalised(A * ((A + 1.0) - (A - 1.0) * cw + beta),
                      2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
                      A * ((A + 1.0) - (A - 1.0) * cw - beta),
                      (A + 1.0) + (A - 1.0) * cw + beta,
                      -2.0 * ((A - 1.0) + (A + 1.0) * cw),
                      (A + 1.0) + (A - 1.0) * cw - beta);
}

BiquadCoeffs highShelf(double A, double cw, double alpha) noexcept
{
    const double beta = 2.0 * std::sqrt(A) * alpha;
    return normalised(A * ((A + 1.0) + (A - 1.0) * cw + beta),
                      -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
                      A * ((A + 1.0) + (A - 1.0) * cw - beta),
                      (A + 1.0) - (A - 1.0) * cw + beta,
                      2.0 * ((A - 1.0) - (A + 1.0) * cw),
                      (A + 1.0) - (A - 1.0) * cw - beta);
}

// Butterworth-type cut of the order the slope names; the last pair of poles
// takes the band's Q, so Q 1 is an exact Butterworth and other values add or
// soften a resonance at the corner.
void designCut(BiquadCascade& cascade, bool lowCut, int slope, double f, double Q, double sampleRate,
               double cw, double sw) noexcept
{
    // The slope index is clamped to 0..7 before indexing, so n is at most 16 and the sections
    // never exceed eight: order 16 gives eight pairs, and order 3 gives one first-order section
    // and one pair.
    const int n = slopeOrders[std::clamp(slope, 0, 7)];
    int count = 0;

    if ((n & 1) != 0)
    {
        // First-order section with prewarped K: the lowCut branch puts its zero at DC (high-pass),
        // and the other branch puts it at Nyquist (low-pass).
        const double K = std::tan(pi * f / sampleRate);
        const double inv = 1.0 / (1.0 + K);
        auto& s = cascade.sections[count++];
        s.b0 = lowCut ? inv : K * inv;
        s.b1 = lowCut ? -inv : K * inv;
        s.b2 = 0.0;
        s.a1 = (K - 1.0) / (K + 1.0);
        s.a2 = 0.0;
    }

    const int pairs = n / 2;
    for (int k = 1; k <= pairs; ++k)
    {
        // Butterworth pole angles: for n 2, theta is pi/4 and qk is 0.707; for n 3, the pair's
        // theta is pi/3 and qk is 1.
        const double theta = (n & 1) != 0 ? k * pi / n : (2 * k - 1) * pi / (2.0 * n);
        double qk = 1.0 / (2.0 * std::cos(theta));
        // Only the last pair, which has the highest Q, takes the band's Q, so Q 1 keeps the
        // Butterworth shape; order 1 has no pair and ignores Q.
        if (k == pairs)
            qk *= Q;

        const double alpha = sw / (2.0 * qk);
        const double b0 = lowCut ? (1.0 + cw) * 0.5 : (1.0 - cw) * 0.5;
        const double b1 = lowCut ? -(1.0 + cw) : 1.0 - cw;
        cascade.sections[count++] = normalised(b0, b1, b0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
    }

    cascade.numSections = count;
}
} // namespace

double BiquadCoeffs::magnitudeAt(double frequencyHz, double sampleRate) const noexcept
{
    // The negative angle makes z1 equal to z to the minus one on the unit circle, and z2 is its
    // square by the double-angle identities.
    const double w = -2.0 * pi * frequencyHz / sampleRate;
    const double c = std::cos(w);
    const double s = std::sin(w);
    const std::complex<double> z1 { c, s };
    const std::complex<double> z2 { c * c - s * s, 2.0 * s * c };

    const auto num = b0 + b1 * z1 + b2 * z2;
    const auto den = 1.0 + a1 * z1 + a2 * z2;
    const auto h = num / den;
    return std::hypot(h.real(), h.imag());
}

BiquadCascade designBand(const BandSettings& settings, double sampleRate) noexcept
{
    BiquadCascade cascade;

    const int shape = settings.shape;
    if (shape < 0 || shape > 7)
        return cascade;

    // Written so that NaN lands on the lower limit instead of reaching the
    // coefficients; a non-finite gain counts as flat.
    const double f = settings.freq >= 5.0 ? std::min(settings.freq, 0.49 * sampleRate) : 5.0;
    const double Q = settings.q >= 0.025 ? std::min(settings.q, 40.0) : 0.025;
    const double gain = std::isfinite(settings.gain) ? settings.gain : 0.0;

    const double w0 = 2.0 * pi * f / sampleRate;
    const double cw = std::cos(w0);
    const double sw = std::sin(w0);
    const double alpha = sw / (2.0 * Q);

    auto& first = cascade.sections[0];

    switch (static_cast<Shape>(shape))
    {
        case Shape::bell:
            first = bell(std::pow(10.0, gain / 40.0), cw, alpha);
            cascade.numSections = 1;
            break;

        case Shape::lowShelf:
            first = lowShelf(std::pow(10.0, gain / 40.0), cw, alpha);
            cascade.numSections = 1;
            break;

        case Shape::highShelf:
            first = highShelf(std::pow(10.0, gain / 40.0), cw, alpha);
            cascade.numSections = 1;
            break;

        case Shape::notch:
            first = normalised(1.0, -2.0 * cw, 1.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
            cascade.numSections = 1;
            break;

        case Shape::bandPass:
            first = normalised(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
            cascade.numSections = 1;
            break;

        case Shape::tiltShelf:
            // Each shelf carries half the gain in the opposite direction: gain 6 dB gives -3 dB at
            // the low end and +3 dB at the high end.
            first = lowShelf(std::pow(10.0, -gain / 80.0), cw, alpha);
            cascade.sections[1] = highShelf(std::pow(10.0, gain / 80.0), cw, alpha);
            cascade.numSections = 2;
            break;

        case Shape::lowCut:
        case Shape::highCut:
            designCut(cascade, static_cast<Shape>(shape) == Shape::lowCut, settings.slope, f, Q, sampleRate, cw, sw);
            break;
    }

    return cascade;
}
} // namespace rd
