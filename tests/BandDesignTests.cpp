/*
 * Checks the band filter designer and the processor's band settings reader against known numbers.
 * Each design test builds a BandSettings through band(), passes it with a sample rate to
 * rd::designBand, and judges the returned BiquadCascade in one of three ways: by multiplying its
 * sections' magnitudes (cascadeDb), by comparing coefficients slot by slot (sameCoeffs), or by
 * testing each section's poles (stable). butterworthDb supplies the exact reference curve for the
 * cut shapes. The reader tests swap the processor's band parameter pointers for atomics owned by
 * ReaderRig, write raw column values, and check what getBandSettings makes of them.
 */
#include <gtest/gtest.h>

#include "dsp/BandDesign.h"
#include "parameters/ChoiceLists.h"
#include "processor/ResonidaProcessor.h"

#include <cmath>
#include <limits>

namespace
{
using rd::BandSettings;
using rd::Shape;

// A linear gain of zero gives minus infinity here; magnitudeDbAt, tested below, is the variant
// that floors the level at -180 dB.
double toDb(double linear) { return 20.0 * std::log10(linear); }

// Multiplies the magnitudes of the used sections only, then converts once. With numSections 0 the
// product stays 1, so an empty cascade reads exactly 0 dB.
double cascadeDb(const rd::BiquadCascade& c, double hz, double sr)
{
    double m = 1.0;
    for (int i = 0; i < c.numSections; ++i)
        m *= c.sections[i].magnitudeAt(hz, sr);
    return toDb(m);
}

// Fills only shape, freq, gain, q and slope; every other field keeps BandSettings' defaults. Slope
// is an index into rd::slopeOrders, not a filter order.
BandSettings band(Shape shape, double freq, double gain = 0.0, double q = 1.0, int slope = 1)
{
    BandSettings s;
    s.shape = (int) shape;
    s.freq = freq;
    s.gain = gain;
    s.q = q;
    s.slope = slope;
    return s;
}

// Uses exact equality over all maxSections slots, not just the used ones, so two designs match
// only if their unused slots are equal as well.
bool sameCoeffs(const rd::BiquadCascade& a, const rd::BiquadCascade& b)
{
    if (a.numSections != b.numSections)
        return false;
    for (int i = 0; i < rd::BiquadCascade::maxSections; ++i)
    {
        const auto& x = a.sections[i];
        const auto& y = b.sections[i];
        if (x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.a1 != y.a1 || x.a2 != y.a2)
            return false;
    }
    return true;
}

// Both poles strictly inside the unit circle.
bool stable(const rd::BiquadCoeffs& c)
{
    // For a second-order denominator these two inequalities form the usual stability triangle. A
    // NaN coefficient makes both comparisons false, so it fails the check.
    return std::abs(c.a2) < 1.0 && std::abs(c.a1) < 1.0 + c.a2;
}

// Analog Butterworth magnitude of order n, seen through the bilinear transform
// that the design prewarps at the corner: exact for the digital cascade.
double butterworthDb(bool lowCut, int order, double corner, double probe, double sr)
{
    const double pi = 3.14159265358979323846;
    // The tangent ratio is the prewarped analog frequency relative to the corner, and a low cut
    // mirrors it as 1/ratio. At the corner x is 1 and the result is -10 log10 2 ≈ -3.0103 dB. For
    // order 4, an octave below a 1 kHz low cut at 48 kHz, x ≈ 2.0 and the level is about -24.1 dB.
    const double ratio = std::tan(pi * probe / sr) / std::tan(pi * corner / sr);
    const double x = lowCut ? 1.0 / ratio : ratio;
    return -10.0 * std::log10(1.0 + std::pow(x, 2.0 * order));
}
} // namespace

// Probes one frequency per case. Tolerances are tight where the design is exact (a bell's peak, a
// cut's corner, a shelf's midpoint) and loose where the response only approaches a level
// asymptotically.
TEST(BandDesign, MagnitudesMatchTheReferenceValues)
{
    struct Case
    {
        const char* name;
        BandSettings settings;
        double sampleRate;
        double probeHz;
        double expectedDb;
        double toleranceDb;
    };

    // The cut cases show that the corner level scales with Q: Q 1 gives the Butterworth -3.01 dB,
    // and Q 2 doubles the magnitude to +3.01 dB. First-order cuts (slope 0) stay at -3.01 dB
    // whatever Q is. Shelves reach half their gain at f, and tilt splits its gain as -6 and +6 dB
    // around 0 dB at f. The band pass value follows from the prewarped ratio
    // tan(pi·4000/48000)/tan(pi·2000/48000) ≈ 2.035, which gives 1/sqrt(1 + (3·(2.035 −
    // 1/2.035))²) ≈ -13.51 dB.
    const Case cases[] = {
        { "bell +6 at its frequency", band(Shape::bell, 1000, 6), 48000, 1000, 6.0, 1e-9 },
        { "bell -12 narrow at its frequency", band(Shape::bell, 3000, -12, 4), 44100, 3000, -12.0, 1e-9 },
        { "bell +30 wide at 20 kHz", band(Shape::bell, 20000, 30, 0.3), 96000, 20000, 30.0, 1e-9 },
        { "bell far away is flat", band(Shape::bell, 1000, 12, 4), 48000, 20, 0.0, 0.01 },
        { "flat bell", band(Shape::bell, 1000, 0, 2), 48000, 777, 0.0, 1e-12 },
        { "low cut 12 dB/oct, Q 1", band(Shape::lowCut, 1000, 0, 1, 1), 48000, 1000, -3.0103, 1e-3 },
        { "low cut 12 dB/oct, Q 2", band(Shape::lowCut, 1000, 0, 2, 1), 48000, 1000, 3.0103, 1e-3 },
        { "high cut 12 dB/oct, Q 1", band(Shape::highCut, 5000, 0, 1, 1), 48000, 5000, -3.0103, 1e-3 },
        { "high cut 12 dB/oct, Q 2", band(Shape::highCut, 5000, 0, 2, 1), 48000, 5000, 3.0103, 1e-3 },
        { "low cut 6 dB/oct ignores Q", band(Shape::lowCut, 200, 0, 7, 0), 44100, 200, -3.0103, 1e-3 },
        { "high cut 6 dB/oct ignores Q", band(Shape::highCut, 200, 0, 0.1, 0), 44100, 200, -3.0103, 1e-3 },
        { "low shelf low end", band(Shape::lowShelf, 100, 6, 0.707), 48000, 5, 6.0, 0.05 },
        { "low shelf at f is half", band(Shape::lowShelf, 100, 6, 0.707), 48000, 100, 3.0, 1e-9 },
        { "low shelf high end", band(Shape::lowShelf, 100, 6, 0.707), 48000, 15000, 0.0, 0.01 },
        { "high shelf high end", band(Shape::highShelf, 5000, -9, 0.707), 96000, 40000, -9.0, 0.1 },
        { "high shelf at f is half", band(Shape::highShelf, 5000, -9, 0.707), 96000, 5000, -4.5, 1e-9 },
        { "high shelf low end", band(Shape::highShelf, 5000, -9, 0.707), 96000, 50, 0.0, 0.01 },
        { "tilt +12 low end", band(Shape::tiltShelf, 1000, 12, 0.707), 48000, 10, -6.0, 0.05 },
        { "tilt +12 at f", band(Shape::tiltShelf, 1000, 12, 0.707), 48000, 1000, 0.0, 1e-9 },
        { "tilt +12 high end", band(Shape::tiltShelf, 1000, 12, 0.707), 48000, 22000, 6.0, 0.1 },
        { "band pass 0 dB at f", band(Shape::bandPass, 2000, 0, 3), 48000, 2000, 0.0, 1e-9 },
        { "band pass an octave off", band(Shape::bandPass, 2000, 0, 3), 48000, 4000, -13.51, 0.01 },
        { "notch far away", band(Shape::notch, 1000, 0, 5), 48000, 100, 0.0, 0.01 },
    };

    for (const auto& c : cases)
    {
        const auto cascade = rd::designBand(c.settings, c.sampleRate);
        EXPECT_NEAR(cascadeDb(cascade, c.probeHz, c.sampleRate), c.expectedDb, c.toleranceDb) << c.name;
    }
}

TEST(BandDesign, NotchHasAZeroAtItsFrequency)
{
    const auto cascade = rd::designBand(band(Shape::notch, 1234, 0, 2), 48000);
    // A notch places its zero on the unit circle, so the first section alone already drops below
    // 1e-9 at the centre frequency.
    EXPECT_LT(cascade.sections[0].magnitudeAt(1234, 48000), 1e-9);
}

TEST(BandDesign, LevelInDecibelsIsFlooredAtMinus180AndKeepsABrokenResponseNaN)
{
    const auto notch = rd::designBand(band(Shape::notch, 1234, 0, 2), 48000);
    // At the notch's zero the true level is minus infinity, so magnitudeDbAt reports the -180
    // floor instead. Away from the zero it agrees with cascadeDb to 1e-12.
    EXPECT_DOUBLE_EQ(notch.magnitudeDbAt(1234, 48000), -180.0);
    EXPECT_NEAR(notch.magnitudeDbAt(100, 48000), cascadeDb(notch, 100, 48000), 1e-12);

    // This hand-built one-section cascade has a NaN numerator coefficient. The floor must not turn
    // NaN into -180, so a broken response stays detectable.
    rd::BiquadCascade broken;
    broken.numSections = 1;
    broken.sections[0].b0 = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(broken.magnitudeDbAt(1000, 48000)));
}

TEST(BandDesign, EverySlopeIsAButterworthCutWithTheRightSections)
{
    // Sections per slope index. Each second-order section carries two poles, so this is
    // rd::slopeOrders[slope] halved and rounded up, as the shape sweep below computes it.
    const int expectedSections[8] = { 1, 1, 2, 2, 3, 4, 6, 8 };
    const double sr = 48000;
    const double corner = 1000;

    for (int slope = 0; slope < 8; ++slope)
        for (const bool lowCut : { true, false })
        {
            const auto shape = lowCut ? Shape::lowCut : Shape::highCut;
            // Q 1 is requested so the cascade is plain Butterworth; both the -3.0103 dB corner
            // check and the butterworthDb comparison rely on that.
            const auto cascade = rd::designBand(band(shape, corner, 0, 1, slope), sr);
            const int order = rd::slopeOrders[slope];
            const auto label = ::testing::Message() << (lowCut ? "low cut" : "high cut") << " slope " << slope;

            EXPECT_EQ(cascade.numSections, expectedSections[slope]) << label;
            EXPECT_NEAR(cascadeDb(cascade, corner, sr), -3.0103, 1e-3) << label;

            // An octave away the attenuation grows by about 6 dB per order.
            const double probe = lowCut ? corner / 2 : corner * 2;
            EXPECT_NEAR(cascadeDb(cascade, probe, sr), butterworthDb(lowCut, order, corner, probe, sr), 1e-6) << label;
            // The 6 dB-per-order rule is checked only from order 3 up. An octave out, order 1 sits
            // near -10 log10 5 ≈ -6.99 dB and order 2 near -10 log10 17 ≈ -12.30 dB, both outside
            // 0.1 + 0.04·order, while order 3 gives about -18.13 against -18.06.
            if (order >= 3)
            {
                EXPECT_NEAR(cascadeDb(cascade, probe, sr), -6.02 * order, 0.1 + 0.04 * order) << label;
            }

            // The pass band is flat.
            const double pass = lowCut ? corner * 8 : corner / 8;
            EXPECT_NEAR(cascadeDb(cascade, pass, sr), butterworthDb(lowCut, order, corner, pass, sr), 1e-6) << label;
            EXPECT_GT(cascadeDb(cascade, pass, sr), -0.07) << label;

            for (int i = 0; i < rd::BiquadCascade::maxSections; ++i)
            {
                const auto& s = cascade.sections[i];
                // Slots past numSections must hold the identity section (b0 is 1, all else 0);
                // sameCoeffs relies on this when it compares every slot.
                if (i >= cascade.numSections)
                    EXPECT_TRUE(s.b0 == 1 && s.b1 == 0 && s.b2 == 0 && s.a1 == 0 && s.a2 == 0) << label << " unused " << i;
                else
                    EXPECT_TRUE(stable(s)) << label << " section " << i;
            }
        }
}

TEST(BandDesign, ResonanceOfTheLastSectionFollowsQ)
{
    // Q scales the last pole pair only, so its peak shows at the corner.
    for (const int slope : { 3, 5, 7 })
    {
        const auto q1 = rd::designBand(band(Shape::lowCut, 500, 0, 1, slope), 44100);
        const auto q4 = rd::designBand(band(Shape::lowCut, 500, 0, 4, slope), 44100);
        // The sections that Q does not touch cancel out of the difference, so the corner level
        // rises by exactly 20 log10 4 ≈ 12.04 dB from Q 1 to Q 4. Slopes 3, 5 and 7 all design
        // several sections, which is what makes the check meaningful.
        EXPECT_NEAR(cascadeDb(q4, 500, 44100) - cascadeDb(q1, 500, 44100), toDb(4.0), 1e-6) << slope;
    }
}

TEST(BandDesign, EveryShapeGivesStableFiniteSectionsAcrossItsRanges)
{
    // Expected section count per shape index; -1 marks the shapes whose count comes from the slope
    // instead.
    const int sectionsByShape[8] = { 1, 1, -1, 1, -1, 1, 1, 2 };
    const double rates[] = { 44100, 48000, 96000, 192000 };
    // The grid includes values outside the accepted ranges (1 Hz, 30 kHz above 0.49·44100, Q 0.001
    // and 100), so clamping is exercised in every combination too.
    const double freqs[] = { 1, 5, 10, 100, 1000, 10000, 20000, 30000 };
    const double qs[] = { 0.001, 0.025, 0.3, 1, 10, 40, 100 };
    const double gains[] = { -30, -6, 0, 6, 30 };

    for (int shape = 0; shape < 8; ++shape)
        for (const double sr : rates)
            for (const double f : freqs)
                for (const double q : qs)
                    for (const double g : gains)
                        for (int slope = 0; slope < 8; ++slope)
                        {
                            // Slope matters only for the cuts, so every other shape is swept once,
                            // with slope 0.
                            if (slope > 0 && shape != (int) Shape::lowCut && shape != (int) Shape::highCut)
                                continue;
                            BandSettings s = band((Shape) shape, f, g, q, slope);
                            const auto c = rd::designBand(s, sr);
                            const int expected = sectionsByShape[shape] > 0 ? sectionsByShape[shape]
                                                                            : (rd::slopeOrders[slope] + 1) / 2;
                            // ASSERT stops the test at the first failure, so one bad combination
                            // in this large grid does not flood the output with thousands of
                            // messages.
                            ASSERT_EQ(c.numSections, expected) << shape << " " << slope;
                            for (int i = 0; i < c.numSections; ++i)
                            {
                                const auto& k = c.sections[i];
                                ASSERT_TRUE(std::isfinite(k.b0) && std::isfinite(k.b1) && std::isfinite(k.b2)
                                            && std::isfinite(k.a1) && std::isfinite(k.a2))
                                    << "shape " << shape << " f " << f << " q " << q << " sr " << sr;
                                ASSERT_TRUE(stable(k)) << "shape " << shape << " f " << f << " q " << q << " sr " << sr;
                            }
                        }
}

TEST(BandDesign, OutOfRangeSettingsDesignAsTheirLimits)
{
    struct Case
    {
        const char* name;
        BandSettings given;
        BandSettings equivalent;
        double sampleRate;
    };

    // These cases pin down the clamps: frequency to 5 Hz through 0.49·fs (21609 Hz at 44.1 kHz), Q
    // to 0.025 through 40, and the slope index to 0 through 7. Gain is dropped for notch, band
    // pass and cuts, and slope is dropped for a bell.
    const Case cases[] = {
        { "frequency below 5 Hz", band(Shape::bell, 1, 6), band(Shape::bell, 5, 6), 48000 },
        { "frequency above 0.49 fs", band(Shape::bell, 30000, 6), band(Shape::bell, 0.49 * 44100, 6), 44100 },
        { "first-order cut uses the clamped frequency", band(Shape::lowCut, 2, 0, 1, 0), band(Shape::lowCut, 5, 0, 1, 0), 48000 },
        { "Q below 0.025", band(Shape::bell, 1000, 6, 0.001), band(Shape::bell, 1000, 6, 0.025), 48000 },
        { "Q above 40", band(Shape::notch, 1000, 0, 400), band(Shape::notch, 1000, 0, 40), 48000 },
        { "slope above 7", band(Shape::highCut, 1000, 0, 1, 12), band(Shape::highCut, 1000, 0, 1, 7), 48000 },
        { "negative slope", band(Shape::lowCut, 1000, 0, 1, -3), band(Shape::lowCut, 1000, 0, 1, 0), 48000 },
        { "gain ignored by the notch", band(Shape::notch, 1000, 12), band(Shape::notch, 1000, 0), 48000 },
        { "gain ignored by the band pass", band(Shape::bandPass, 1000, -12), band(Shape::bandPass, 1000, 0), 48000 },
        { "gain ignored by the cuts", band(Shape::lowCut, 1000, 9, 1, 4), band(Shape::lowCut, 1000, 0, 1, 4), 48000 },
        { "slope ignored by a bell", band(Shape::bell, 1000, 3, 1, 7), band(Shape::bell, 1000, 3, 1, 0), 48000 },
    };

    for (const auto& c : cases)
        EXPECT_TRUE(sameCoeffs(rd::designBand(c.given, c.sampleRate), rd::designBand(c.equivalent, c.sampleRate))) << c.name;
}

TEST(BandDesign, UnknownShapesAndFlatGainsAreFlat)
{
    // Shape values outside 0 to 7 produce no sections at all, and cascadeDb of an empty cascade is
    // exactly 0 dB.
    for (const int shape : { -1, 8, 100 })
    {
        BandSettings s;
        s.shape = shape;
        const auto c = rd::designBand(s, 48000);
        EXPECT_EQ(c.numSections, 0) << shape;
        EXPECT_DOUBLE_EQ(cascadeDb(c, 1000, 48000), 0.0);
    }

    // With gain 0, each gain-carrying shape must be flat at every probe, not just at its centre,
    // even with Q 3.
    for (const auto shape : { Shape::bell, Shape::lowShelf, Shape::highShelf, Shape::tiltShelf })
    {
        const auto c = rd::designBand(band(shape, 700, 0, 3), 48000);
        for (const double hz : { 20.0, 700.0, 5000.0, 20000.0 })
            EXPECT_NEAR(cascadeDb(c, hz, 48000), 0.0, 1e-9) << (int) shape << " at " << hz;
    }
}

TEST(BandDesign, MagnitudeOfAnIdentityLikeSectionIsOne)
{
    // A default-constructed section must be the exact identity, so its magnitude is exactly 1 at
    // every probe, including 0 Hz.
    const rd::BiquadCoeffs identity;
    // With matching numerator and denominator, poles and zeros cancel and the magnitude stays 1 to
    // within rounding. The probes run up to 23999 Hz, just under Nyquist at 48 kHz.
    const rd::BiquadCoeffs cancelling { 1.0, -1.3, 0.6, -1.3, 0.6 };
    for (const double hz : { 0.0, 10.0, 1000.0, 20000.0, 23999.0 })
    {
        EXPECT_DOUBLE_EQ(identity.magnitudeAt(hz, 48000), 1.0) << hz;
        EXPECT_NEAR(cancelling.magnitudeAt(hz, 48000), 1.0, 1e-12) << hz;
    }
}

TEST(BandDesign, NonFiniteSettingsNeverReachTheCoefficients)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN and infinite values in frequency, gain and Q, alone and combined, including a cut with a
    // non-zero slope index.
    const BandSettings cases[] = {
        band(Shape::bell, nan, 6), band(Shape::bell, 1000, nan), band(Shape::bell, 1000, 6, nan),
        band(Shape::lowShelf, inf, inf), band(Shape::tiltShelf, 1000, -inf), band(Shape::lowCut, nan, 0, nan, 5),
        band(Shape::highCut, -inf, 0, inf, 2),
    };

    for (const auto& s : cases)
    {
        const auto c = rd::designBand(s, 48000);
        for (int i = 0; i < c.numSections; ++i)
        {
            const auto& k = c.sections[i];
            EXPECT_TRUE(std::isfinite(k.b0) && std::isfinite(k.b1) && std::isfinite(k.b2) && std::isfinite(k.a1)
                        && std::isfinite(k.a2))
                << "shape " << s.shape << " freq " << s.freq << " gain " << s.gain << " q " << s.q;
        }
    }
}

//==============================================================================
namespace
{
// The processor's band pointers redirected to atomics the test owns, so the
// reader is tested without depending on the parameter layout.
struct ReaderRig
{
    ResonidaProcessor processor;
    // One atomic per band and column, zeroed in the constructor, so any band the test leaves alone
    // reads as all zeros.
    std::array<std::array<std::atomic<float>, rd::BandCol::count>, rd::numBands> values;

    ReaderRig()
    {
        for (size_t b = 0; b < values.size(); ++b)
            for (size_t c = 0; c < values[b].size(); ++c)
            {
                values[b][c].store(0.0f);
                // Overwrites the processor's pointer for this band and column, so getBandSettings
                // reads these atomics instead of its own parameters.
                processor.bandParams[b][c] = &values[b][c];
            }
    }

    // Stores the raw float; any truncation or thresholding is left to getBandSettings.
    void set(int b, int col, float v) { values[(size_t) b][(size_t) col].store(v); }
};
} // namespace

TEST(BandSettingsReader, ReadsTheStoredBandWithoutModulationOrScale)
{
    ReaderRig rig;
    using namespace rd::BandCol;
    const int b = 17;
    rig.set(b, shape, 3.7f); // truncated: High Shelf
    // Place and slope are truncated as well: 4.2 reads as 4 and 6.9 as 6, not 7.
    rig.set(b, place, 4.2f);
    rig.set(b, slope, 6.9f);
    // These values are exact in float, so the double fields can be compared with EXPECT_DOUBLE_EQ.
    rig.set(b, freq, 1234.5f);
    rig.set(b, gain, -7.25f);
    rig.set(b, q, 2.5f);
    rig.set(b, dyn, 1.0f);
    rig.set(b, sc, 1.0f);
    rig.set(b, spec, 1.0f);
    rig.set(b, thresh, -33.0f);
    rig.set(b, range, 4.5f);
    rig.set(b, ratio, 9.0f);

    const auto s = rig.processor.getBandSettings(b);
    EXPECT_EQ(s.shape, (int) Shape::highShelf);
    EXPECT_EQ(s.place, 4);
    EXPECT_EQ(s.slope, 6);
    EXPECT_DOUBLE_EQ(s.freq, 1234.5);
    EXPECT_DOUBLE_EQ(s.gain, -7.25);
    EXPECT_DOUBLE_EQ(s.q, 2.5);
    EXPECT_TRUE(s.dynamic);
    EXPECT_TRUE(s.sidechain);
    EXPECT_TRUE(s.spectral);
    EXPECT_DOUBLE_EQ(s.thresh, -33.0);
    EXPECT_DOUBLE_EQ(s.range, 4.5);

    // Another band is untouched by band 17's values.
    const auto other = rig.processor.getBandSettings(3);
    EXPECT_FALSE(other.dynamic);
    // Freq 0 comes back as 0, which shows the reader passes values through without the designer's
    // 5 Hz clamp.
    EXPECT_DOUBLE_EQ(other.freq, 0.0);
}

TEST(BandSettingsReader, DynamicsOnlyForGainCarryingShapes)
{
    struct Case
    {
        float shape;
        float dyn;
        float spec;
        bool dynamic;
        bool spectral;
    };

    // Dynamic needs a gain-carrying shape and dyn on, and 0.5 still counts as off. Spectral also
    // needs dynamic, as the low shelf with spec 0 and the bell with dyn 0 show. Shape 9 is out of
    // range and gets neither.
    const Case cases[] = {
        { (float) Shape::bell, 1, 1, true, true },
        { (float) Shape::lowShelf, 1, 0, true, false },
        { (float) Shape::tiltShelf, 1, 1, true, true },
        { (float) Shape::lowCut, 1, 1, false, false },
        { (float) Shape::notch, 1, 1, false, false },
        { (float) Shape::bandPass, 1, 0, false, false },
        { 9.0f, 1, 1, false, false },
        { (float) Shape::bell, 0, 1, false, false },
        { (float) Shape::bell, 0.5f, 1, false, false },
    };

    ReaderRig rig;
    using namespace rd::BandCol;
    // The same rig is reused across cases, and every case rewrites shape, dyn, spec and sc, so
    // nothing carries over from one case to the next.
    for (const auto& c : cases)
    {
        rig.set(0, shape, c.shape);
        rig.set(0, dyn, c.dyn);
        rig.set(0, spec, c.spec);
        rig.set(0, sc, 1.0f);
        const auto s = rig.processor.getBandSettings(0);
        EXPECT_EQ(s.dynamic, c.dynamic) << c.shape << " " << c.dyn;
        EXPECT_EQ(s.spectral, c.spectral) << c.shape << " " << c.dyn;
        EXPECT_TRUE(s.sidechain) << "kept as stored whatever the shape";
    }
}
