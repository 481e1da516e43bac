/*
 * Checks that each paired spectral kernel writes exactly the same bits as its plain loop, for
 * magnitudes, weights and envelopes, by comparing whole output buffers byte for byte. Inputs come
 * from fixed-seed generators and are mixed with special values, odd lengths and partial bin
 * ranges. The weight and envelope cases also check that nothing is written just before the start
 * of the range. A byte comparison means NaN results must match as bit patterns, which a float
 * equality test could not check.
 */
#include <gtest/gtest.h>

#include "dsp/SpectralKernels.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The spectral dynamics run the paired (SSE2) kernels; each must give exactly
// the plain loop's bits, including for odd lengths, offsets and bad values.
namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Compares raw bytes rather than values, so a NaN matches only an identical NaN and +0 differs
// from -0; vectors of different sizes never match.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Draws n floats uniformly over [lo, hi) from the caller's generator, so successive calls in one
// test give different but reproducible data.
std::vector<float> randomFloats(std::mt19937& rng, size_t n, float lo, float hi)
{
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}
} // namespace

TEST(SpectralKernels, MagnitudesMatchThePlainLoopBitForBit)
{
    const unsigned seed = 20240611u;
    std::mt19937 rng(seed);
    // Covers an odd count that leaves one bin over after pairing, an even count, a short odd count
    // and a single bin, so the paired kernel's tail handling is exercised.
    for (const int numBins : { 1025, 1024, 7, 1 })
    {
        SCOPED_TRACE(::testing::Message() << "bins " << numBins << ", seed " << seed);
        auto real = randomFloats(rng, static_cast<size_t>(numBins), -50.0f, 50.0f);
        auto imag = randomFloats(rng, static_cast<size_t>(numBins), -50.0f, 50.0f);
        // Readings at and over the ceiling, not-a-number and infinite bins, silence.
        const float specials[] = { 2.0e6f, -1.0e6f, notANumber, inf, -inf, 0.0f, 1.0e-30f, 3.0e38f };
        // Specials alternate between the arrays: index 0 goes to real, 1 to imag, and so on. The
        // size bound limits the one-bin case to the first special, 2.0e6 in real.
        for (size_t i = 0; i < std::size(specials) && i < real.size(); ++i)
            (i % 2 == 0 ? real : imag)[i] = specials[i];

        auto previous = randomFloats(rng, static_cast<size_t>(numBins), 0.0f, 40.0f);
        // Both outputs start as identical copies of the previous values, so any difference comes
        // from the kernels alone.
        auto plain = previous, paired = previous;
        rd::spectral::maxMagnitudesPlain(real.data(), imag.data(), numBins, 0.05f, 1.0e6f, plain.data());
        rd::spectral::maxMagnitudes(real.data(), imag.data(), numBins, 0.05f, 1.0e6f, paired.data());
        EXPECT_TRUE(sameBits(plain, paired));
    }
}

TEST(SpectralKernels, WeightsMatchThePlainLoopBitForBit)
{
    constexpr int numBins = 1025;
    std::vector<double> c1(numBins), s1(numBins), c2(numBins), s2(numBins);
    for (int j = 0; j < numBins; ++j)
    {
        // w runs from 0 at bin 0 down to -pi at the last bin, and both weight kernels are handed
        // the cosine and sine tables at w and 2w.
        const double w = -3.14159265358979323846 * j / (numBins - 1);
        c1[j] = std::cos(w);
        s1[j] = std::sin(w);
        c2[j] = std::cos(2.0 * w);
        s2[j] = std::sin(2.0 * w);
    }

    struct Case
    {
        const char* name;
        rd::spectral::WeightCoeffs k;
        int from, to;
    };
    // Mixes ordinary coefficient sets with a pole on the unit circle and a NaN coefficient, over
    // ranges that start at 1, stop short of the end or span one bin.
    const Case cases[] = {
        { "narrow band-pass", { 0.004, 0.0, -0.004, -1.99, 0.992 }, 1, numBins },
        { "low-pass, odd range", { 0.02, 0.04, 0.02, -1.56, 0.64 }, 3, 1000 },
        { "high-pass, one bin", { 0.9, -1.8, 0.9, -1.78, 0.8 }, 17, 18 },
        { "pole on the circle", { 0.5, 0.0, -0.5, -2.0, 1.0 }, 1, numBins },
        { "not a number", { std::nan(""), 0.0, 0.0, 0.0, 0.0 }, 1, numBins },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Filling with -1 lets the check at from - 1 catch a write before the range; every case
        // starts at 1 or later, so that index exists.
        std::vector<float> plain(numBins, -1.0f), paired(numBins, -1.0f);
        rd::spectral::weightMagnitudesPlain(c.k, c1.data(), s1.data(), c2.data(), s2.data(), c.from, c.to, 0.02,
                                            plain.data());
        rd::spectral::weightMagnitudes(c.k, c1.data(), s1.data(), c2.data(), s2.data(), c.from, c.to, 0.02,
                                       paired.data());
        EXPECT_TRUE(sameBits(plain, paired));
        EXPECT_EQ(paired[static_cast<size_t>(c.from - 1)], -1.0f) << "wrote before the range";
    }
}

TEST(SpectralKernels, EnvelopesMatchThePlainLoopBitForBit)
{
    const unsigned seed = 77u;
    std::mt19937 rng(seed);
    // Covers the full span, a short run and a single bin, each starting at 1 or later so that
    // index from - 1 can be checked as untouched.
    for (const auto& [from, to] : { std::pair { 1, 1025 }, std::pair { 5, 12 }, std::pair { 300, 301 } })
    {
        SCOPED_TRACE(::testing::Message() << from << ".." << to << ", seed " << seed);
        const auto det = randomFloats(rng, 1025, 0.0f, 2.0f);
        // Negative draws are clamped to zero weight; draws over [-0.5, 1) make about a third of
        // the weights zero.
        auto w = randomFloats(rng, 1025, -0.5f, 1.0f); // about a third skipped
        for (auto& x : w)
            x = x < 0.0f ? 0.0f : x;
        auto start = randomFloats(rng, 1025, 0.0f, 2.0f);
        // Making the start value equal to the detector value at from forces the tie case in that
        // bin.
        start[static_cast<size_t>(from)] = det[static_cast<size_t>(from)]; // a tie takes the release factor

        auto plain = start, paired = start;
        // Each frame feeds the previous output back in as state, so the check also covers state
        // carried from one call to the next.
        for (int frame = 0; frame < 3; ++frame)
        {
            rd::spectral::followEnvelopesPlain(det.data(), w.data(), 0.3f, 0.97f, from, to, plain.data());
            rd::spectral::followEnvelopes(det.data(), w.data(), 0.3f, 0.97f, from, to, paired.data());
        }
        EXPECT_TRUE(sameBits(plain, paired));
        EXPECT_EQ(paired[static_cast<size_t>(from - 1)], start[static_cast<size_t>(from - 1)]);
    }
}
