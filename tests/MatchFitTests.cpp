#include <gtest/gtest.h>

#include "dsp/SpectrumCurve.h"
#include "editor/eq/MatchFit.h"
#include "parameters/ChoiceLists.h"

#include <algorithm>
#include <cmath>

namespace
{
using matchfit::Curve;
using matchfit::frequencyAt;
using matchfit::numPoints;

constexpr double rate = 48000.0;

// A residual that is exactly the level of one bell band at every point.
Curve bellResidual(double hz, double gainDb, double q)
{
    rd::BandSettings bell;
    bell.shape = (int) rd::Shape::bell;
    bell.freq = hz;
    bell.gain = gainDb;
    bell.q = q;
    const auto cascade = rd::designBand(bell, rate);
    Curve r {};
    for (int j = 0; j < numPoints; ++j)
        r[(size_t) j] = cascade.magnitudeDbAt(frequencyAt(j), rate);
    return r;
}

Curve plus(Curve a, const Curve& b)
{
    for (size_t j = 0; j < a.size(); ++j)
        a[j] += b[j];
    return a;
}

// Q of a bell as wide as the given number of octaves, the width the fit measures.
double qForOctaves(double octaves)
{
    const double a = std::pow(2.0, octaves);
    return std::sqrt(a) / (a - 1.0);
}

TEST(MatchFit, PointsRunFrom20HzTo20kHzInEqualRatios)
{
    EXPECT_DOUBLE_EQ(frequencyAt(0), 20.0);
    EXPECT_NEAR(frequencyAt(numPoints - 1), 20000.0, 1e-9);
    EXPECT_NEAR(frequencyAt(80) / frequencyAt(79), frequencyAt(1) / frequencyAt(0), 1e-12);
}

TEST(MatchFit, ABumpGivesOneBellAtItsFrequencyGainAndQ)
{
    const int k = 100;
    for (const double gain : { 6.0, -6.0 })
    {
        const auto bands = matchfit::fit(bellResidual(frequencyAt(k), gain, 2.0), 12, 1.0f, rate);
        ASSERT_EQ(bands.size(), 1u) << gain;
        const auto& b = bands.front();
        EXPECT_EQ(b.shape, (int) rd::Shape::bell);
        EXPECT_EQ(b.place, (int) rd::Placement::stereo);
        EXPECT_EQ(b.slope, 1);
        EXPECT_FALSE(b.dynamic || b.sidechain || b.spectral);
        EXPECT_DOUBLE_EQ(b.thresh, -24.0);
        EXPECT_DOUBLE_EQ(b.range, -6.0);
        EXPECT_DOUBLE_EQ(b.freq, frequencyAt(k));
        EXPECT_NEAR(b.gain, gain, 1e-9);
        // The width runs between the outermost points above half the peak,
        // so it falls short of the band's true 0.714 octave by less than one
        // point (1/16 octave) at each end: the Q comes out a little higher.
        EXPECT_GE(b.q, 2.0) << gain;
        EXPECT_LE(b.q, qForOctaves(0.714 - 2.0 * std::log2(frequencyAt(1) / frequencyAt(0)))) << gain;
    }
}

TEST(MatchFit, HalfADecibelIsFittedAndLessIsNot)
{
    struct Case
    {
        double peak;
        size_t bands;
    };
    for (const auto c : { Case { 0.5, 1 }, Case { -0.5, 1 }, Case { 0.49, 0 }, Case { -0.49, 0 } })
    {
        Curve r {};
        r[70] = c.peak;
        const auto bands = matchfit::fit(r, 12, 1.0f, rate);
        ASSERT_EQ(bands.size(), c.bands) << c.peak;
        if (c.bands == 0)
            continue;
        EXPECT_DOUBLE_EQ(bands[0].gain, c.peak);
        EXPECT_DOUBLE_EQ(bands[0].freq, frequencyAt(70));
        // A single point is as narrow as a band gets: 0.15 octave.
        EXPECT_NEAR(bands[0].q, qForOctaves(0.15), 1e-12);
        EXPECT_NEAR(bands[0].q, 9.6, 0.05);
    }
}

TEST(MatchFit, WidthReachesWhereTheDeviationFallsToHalf)
{
    // Five points above half of the peak: 4 steps of 1/16 octave wide.
    Curve r {};
    for (int j = 58; j <= 62; ++j)
        r[(size_t) j] = 4.0;
    r[60] = 6.0;
    r[57] = r[63] = 3.0; // exactly half: not part of the band
    const auto bands = matchfit::fit(r, 1, 1.0f, rate);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_NEAR(bands[0].q, qForOctaves(std::log2(frequencyAt(62) / frequencyAt(58))), 1e-9);

    // Too wide for the lowest Q the fit gives.
    Curve wide {};
    wide.fill(6.0);
    const auto broad = matchfit::fit(wide, 1, 1.0f, rate);
    ASSERT_EQ(broad.size(), 1u);
    EXPECT_DOUBLE_EQ(broad[0].q, 0.3);
    EXPECT_DOUBLE_EQ(broad[0].freq, 20.0) << "ties go to the lowest frequency";
}

TEST(MatchFit, TheLargestDeviationGoesFirstAndTiesGoLow)
{
    Curve r {};
    r[40] = 3.0;
    r[120] = -3.0;
    r[90] = 2.0;
    const auto bands = matchfit::fit(r, 3, 1.0f, rate);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_DOUBLE_EQ(bands[0].freq, frequencyAt(40));
    EXPECT_DOUBLE_EQ(bands[1].freq, frequencyAt(120));
    EXPECT_DOUBLE_EQ(bands[2].freq, frequencyAt(90));
}

TEST(MatchFit, NeverMoreBandsThanAsked)
{
    // Plenty to fit: alternating narrow peaks and dips of 10 dB.
    Curve r {};
    for (int j = 5; j < numPoints; j += 9)
        r[(size_t) j] = (j / 9) % 2 == 0 ? 10.0 : -10.0;

    const auto all = matchfit::fit(r, 12, 1.0f, rate);
    ASSERT_EQ(all.size(), 12u);
    for (const int limit : { 0, 1, 3, 11 })
    {
        const auto bands = matchfit::fit(r, limit, 1.0f, rate);
        ASSERT_EQ(bands.size(), (size_t) limit);
        for (size_t i = 0; i < bands.size(); ++i)
            EXPECT_DOUBLE_EQ(bands[i].freq, all[i].freq) << "the first bands do not depend on the limit";
    }
}

TEST(MatchFit, AmountScalesTheGainsButNotTheFit)
{
    const auto r = plus(bellResidual(200.0, 8.0, 1.0), bellResidual(4000.0, -5.0, 3.0));
    const auto full = matchfit::fit(r, 12, 1.0f, rate);
    ASSERT_GE(full.size(), 2u);

    for (const float amount : { 0.5f, 0.0f, 0.25f })
    {
        const auto scaled = matchfit::fit(r, 12, amount, rate);
        ASSERT_EQ(scaled.size(), full.size()) << amount;
        for (size_t i = 0; i < full.size(); ++i)
        {
            EXPECT_DOUBLE_EQ(scaled[i].freq, full[i].freq);
            EXPECT_DOUBLE_EQ(scaled[i].q, full[i].q);
            EXPECT_NEAR(scaled[i].gain, full[i].gain * amount, 1e-12);
        }
    }
}

TEST(MatchFit, GainsAreClampedTo18Decibels)
{
    Curve r {};
    r[30] = 40.0;
    r[130] = -40.0;
    const auto bands = matchfit::fit(r, 2, 1.0f, rate);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_DOUBLE_EQ(bands[0].gain, 18.0);
    EXPECT_DOUBLE_EQ(bands[1].gain, -18.0);
}

TEST(MatchFitResidual, SmoothsASixthOfAnOctaveEachSideAndRemovesTheLevel)
{
    Curve d {};
    d.fill(7.0); // an overall level difference corrects nothing
    for (const double r : matchfit::residual(d))
        EXPECT_NEAR(r, 0.0, 1e-12);

    d.fill(0.0);
    d[80] = 5.0;
    d[0] = 3.0;
    const auto r = matchfit::residual(d);
    // Spike 80 spreads over 5 points (1 dB each); spike 0 over 3 points, which
    // average 3, 4 and 5 points as the window leaves the end.
    const double mean = (5.0 + 3.0 / 3.0 + 3.0 / 4.0 + 3.0 / 5.0) / numPoints;
    // Points 1/16 octave apart: two neighbours each side are within 1/6 octave.
    for (int j = 78; j <= 82; ++j)
        EXPECT_NEAR(r[(size_t) j], 1.0 - mean, 1e-12) << j;
    EXPECT_NEAR(r[77], -mean, 1e-12);
    EXPECT_NEAR(r[83], -mean, 1e-12);
    // At the ends fewer neighbours count, and the divisor with them.
    EXPECT_NEAR(r[0], 1.0 - mean, 1e-12);
    EXPECT_NEAR(r[1], 3.0 / 4.0 - mean, 1e-12);
    EXPECT_NEAR(r[2], 3.0 / 5.0 - mean, 1e-12);
}

TEST(MatchFitResidual, ClampsTo18Decibels)
{
    Curve d {};
    for (int j = 0; j < 40; ++j)
        d[(size_t) j] = 80.0;
    for (int j = 120; j < numPoints; ++j)
        d[(size_t) j] = -80.0;
    const auto r = matchfit::residual(d);
    EXPECT_DOUBLE_EQ(r[10], 18.0);
    EXPECT_DOUBLE_EQ(r[150], -18.0);
    EXPECT_DOUBLE_EQ(*std::max_element(r.begin(), r.end()), 18.0);
}

TEST(MatchFitDifference, ReferenceMinusTrackAroundEachPoint)
{
    SpectrumCurve reference, track;
    for (auto* c : { &reference, &track })
    {
        c->sampleRate = 48000.0;
        c->learnedFrames = 2;
    }
    std::fill(track.learnedPower.begin(), track.learnedPower.end(), 2.0);
    std::fill(reference.learnedPower.begin(), reference.learnedPower.end(), 8.0);
    const auto d = matchfit::difference(reference, track);
    for (const double v : d)
        EXPECT_NEAR(v, 10.0 * std::log10(4.0), 1e-5);

    reference.learnedFrames = 0; // nothing learned reads as the floor
    EXPECT_NEAR(matchfit::difference(reference, track)[50], SpectrumCurve::floorDb, 1e-4);
}
} // namespace
