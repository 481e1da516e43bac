/*
 * Exercises rd::EqEngine and its biquad kernels through a small rig of atomics that the engine
 * reads as its band parameters, modulation amounts, ranges and gain scale. EqRig::run() mimics the
 * block function: one updateBands() per block, then process() calls of at most 64 samples. The
 * tests compare output against each band's designed magnitude and against a plain transposed
 * direct form II reference. They also cover placements, mono input, dynamic gain and its
 * sidechain, parameter ramps, modulation, gain scale, bypass, reset and recovery from non-finite
 * input. The kernel tests run random stable sections through every available kernel build.
 */
#include <gtest/gtest.h>

#include "dsp/EqEngine.h"
#include "dsp/EqKernels.h"
#include "parameters/ChoiceLists.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
using rd::Shape;
using rd::Placement;
namespace Col = rd::BandCol;

constexpr double pi = 3.14159265358979323846;

// Amplitude ratio to decibels, for example 0.5 gives about -6.02 dB; a ratio of zero gives minus
// infinity.
double toDb(double linear) { return 20.0 * std::log10(linear); }

// Normalised x in 0..1 maps to s*(e/s)^x and back through the log ratio, so equal steps are equal
// ratios. For 10..30000, x = 0.5 gives 10*sqrt(3000), about 547.7 Hz. Both ends must be positive.
juce::NormalisableRange<float> logRange(float start, float end)
{
    return { start, end,
             [](float s, float e, float x) { return s * std::pow(e / s, x); },
             [](float s, float e, float v) { return std::log(v / s) / std::log(e / s); } };
}

// Atomics standing in for the band parameters, the modulation amounts and
// ranges and "gain_scale", wired to an engine the way the processor wires its
// own; run() drives the engine like the block function.
struct EqRig
{
    // One atomic per band and column. The table holds pointers to these, so set() changes what the
    // engine reads on its next updateBands().
    std::array<std::array<std::atomic<float>, Col::count>, rd::numBands> values;
    rd::BandParamTable table {};
    // Indexed by modulation target, three per band in the order the ranges are built. Band b's
    // frequency is 3b, its gain 3b+1 and its q 3b+2.
    std::array<float, rd::numModTargets> amounts {};
    // Built as frequency (log 10..30000 Hz), gain (linear -30..30 dB) and q (log 0.025..40) for
    // each band. Any further targets are padded with 0..1 up to numModTargets.
    std::vector<juce::NormalisableRange<float>> ranges;
    // A percentage: the tests expect a designed gain of scale * 0.01 times the band's gain, so 100
    // leaves it as set.
    std::atomic<float> gainScale { 100.0f };
    rd::EqEngine engine;
    double sampleRate;

    explicit EqRig(double sr = 48000.0) : sampleRate(sr)
    {
        constexpr float defaults[Col::count] = { 0, 0, 1000, 0, 1, 0, 1, 0, 0, -24, -6, 3, 10, 120, 0, 0 };
        // Every band starts from the same per-column defaults, indexed by BandCol order.
        for (size_t b = 0; b < values.size(); ++b)
            for (size_t c = 0; c < values[b].size(); ++c)
            {
                values[b][c].store(defaults[c]);
                table[b][c] = &values[b][c];
            }

        for (int b = 0; b < rd::numBands; ++b)
        {
            ranges.push_back(logRange(10.0f, 30000.0f));
            ranges.emplace_back(-30.0f, 30.0f);
            ranges.push_back(logRange(0.025f, 40.0f));
        }
        // Pads with 0..1 ranges so that every modulation target up to numModTargets has one.
        while ((int) ranges.size() < rd::numModTargets)
            ranges.emplace_back(0.0f, 1.0f);

        // The engine keeps pointers into the rig, so the rig must stay at its address for as long
        // as its engine runs. The atomics make the rig neither copyable nor movable, which
        // guarantees this.
        engine.bandParams = &table;
        engine.modAmounts = &amounts;
        engine.modTargetRanges = &ranges;
        engine.gainScale = &gainScale;
        engine.prepare(sr);
    }

    void set(int b, int col, float v) { values[(size_t) b][(size_t) col].store(v); }

    // Sets only used, shape, freq, gain, q and place; slope and the dynamic columns keep their
    // defaults unless a test sets them.
    void enable(int b, Shape shape, float freq, float gain = 0.0f, float q = 1.0f, Placement place = Placement::stereo)
    {
        set(b, Col::used, 1);
        set(b, Col::shape, (float) shape);
        set(b, Col::freq, freq);
        set(b, Col::gain, gain);
        set(b, Col::q, q);
        set(b, Col::place, (float) place);
    }

    // Turns on the dyn column with a threshold in dB, a ratio and a range in dB; the band must
    // still be enabled separately.
    void makeDynamic(int b, float thresh, float ratio, float range)
    {
        set(b, Col::dyn, 1);
        set(b, Col::thresh, thresh);
        set(b, Col::ratio, ratio);
        set(b, Col::range, range);
    }

    // Blocks of blockSize with one band update each, process calls of at most
    // 64 samples, as the block function does.
    void run(float* left, float* right, int numSamples, const float* scLeft = nullptr, const float* scRight = nullptr,
             int numSidechain = 0, bool apply = true, int blockSize = 256)
    {
        // Flushes denormals as an audio thread would, so decaying filter states do not slow the
        // loop.
        juce::ScopedNoDenormals noDenormals;
        for (int block = 0; block < numSamples; block += blockSize)
        {
            // Parameters are read once per block. For example, 600 samples at blockSize 256 give
            // updates at 0, 256 and 512, with process calls of 64,64,64,64 | 64,64,64,64 | 64,24.
            engine.updateBands();
            const int blockEnd = std::min(numSamples, block + blockSize);
            for (int start = block; start < blockEnd; start += 64)
            {
                const int n = std::min(64, blockEnd - start);
                // A null right channel turns the call into mono, with one channel passed.
                float* main[2] = { left + start, right != nullptr ? right + start : nullptr };
                // Sidechain pointers advance with the main ones. numSidechain is passed as given,
                // even when both pointers are null.
                const float* sc[2] = { scLeft != nullptr ? scLeft + start : nullptr,
                                       scRight != nullptr ? scRight + start : nullptr };
                engine.process(main, right != nullptr ? 2 : 1, sc, numSidechain, n, apply);
            }
        }
    }

    // Total magnitude in dB of the band's current cascade at hz, from the product of each
    // section's magnitude. It reflects whatever the engine last designed, including dynamic,
    // modulated and scaled gain.
    double designedDb(int b, double hz) const
    {
        double m = 1.0;
        const auto& c = engine.bands[(size_t) b].cascade;
        for (int i = 0; i < c.numSections; ++i)
            m *= c.sections[i].magnitudeAt(hz, sampleRate);
        return toDb(m);
    }
};

// Phase is in radians; the tests give the right channel an offset of 1.0 so that the channels
// differ.
std::vector<float> sine(double hz, double amplitude, int length, double sr, double phase = 0.0)
{
    std::vector<float> v((size_t) length);
    for (int n = 0; n < length; ++n)
        v[(size_t) n] = (float) (amplitude * std::sin(2.0 * pi * hz * n / sr + phase));
    return v;
}

// RMS over the half-open range [from, to); to must exceed from.
double rms(const std::vector<float>& v, int from, int to)
{
    double sum = 0.0;
    for (int n = from; n < to; ++n)
        sum += (double) v[(size_t) n] * v[(size_t) n];
    return std::sqrt(sum / (to - from));
}

// Worst absolute difference from index from to the end of a; b must be at least as long as a.
double maxAbsDiff(const std::vector<float>& a, const std::vector<float>& b, int from = 0)
{
    double d = 0.0;
    for (size_t n = (size_t) from; n < a.size(); ++n)
        d = std::max(d, (double) std::abs(a[n] - b[n]));
    return d;
}

bool allFinite(const std::vector<float>& v, int from, int to)
{
    for (int n = from; n < to; ++n)
        if (! std::isfinite(v[(size_t) n]))
            return false;
    return true;
}

// The literal textbook transposed direct form II, one section at a time.
struct ReferenceSection
{
    rd::BiquadCoeffs c;
    double z1 = 0.0, z2 = 0.0;

    // y uses the old z1, and both states are then updated with that y, assuming a0 is already
    // normalised to 1.
    double process(double x)
    {
        const double y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

// Static bands applied as described, float between bands: the behaviour the
// engine's grouped, vectorised path must reproduce.
void referenceFilter(const std::vector<rd::BandSettings>& bands, double sr, std::vector<float>& left,
                     std::vector<float>& right)
{
    // Bands run one after another in list order, each designed at sr and with its own fresh state.
    // The signal is rounded to float between bands, as the engine does.
    for (const auto& s : bands)
    {
        const auto cascade = rd::designBand(s, sr);
        std::vector<ReferenceSection> l((size_t) cascade.numSections), r((size_t) cascade.numSections);
        for (int i = 0; i < cascade.numSections; ++i)
            l[(size_t) i].c = r[(size_t) i].c = cascade.sections[i];

        // A band's sections run in double, and the result is rounded to float only on the way out.
        auto run = [&](std::vector<ReferenceSection>& secs, float x) {
            double v = x;
            for (auto& sec : secs)
                v = sec.process(v);
            return (float) v;
        };

        for (size_t n = 0; n < left.size(); ++n)
        {
            float& L = left[n];
            float& R = right[n];
            // Mid and side are (L+R)/2 and (L-R)/2, and only the filtered one is replaced. For
            // L=0.6, R=0.2, mid is 0.4 and side is 0.2; a filtered mid m2 gives L=m2+0.2 and
            // R=m2-0.2. Mid and side both use the l state.
            switch ((Placement) s.place)
            {
                case Placement::stereo: L = run(l, L); R = run(r, R); break;
                case Placement::left: L = run(l, L); break;
                case Placement::right: R = run(r, R); break;
                case Placement::mid:
                {
                    const float mid = (L + R) * 0.5f, side = (L - R) * 0.5f;
                    const float m2 = run(l, mid);
                    L = m2 + side;
                    R = m2 - side;
                    break;
                }
                case Placement::side:
                {
                    const float mid = (L + R) * 0.5f, side = (L - R) * 0.5f;
                    const float s2 = run(l, side);
                    L = mid + s2;
                    R = mid - s2;
                    break;
                }
            }
        }
    }
}

// The fixed seed makes every run of a test see the same noise.
std::vector<float> noise(int length, unsigned seed, float amplitude = 0.3f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v((size_t) length);
    for (auto& x : v)
        x = dist(rng);
    return v;
}
} // namespace

//==============================================================================
TEST(EqEngine, SineThroughABandMatchesTheDesignedMagnitude)
{
    struct Case
    {
        const char* name;
        Shape shape;
        float freq, gain, q;
        int slope;
        double probeHz;
    };

    // Each probe frequency is chosen where the response is clearly shaped. slope is the raw column
    // value: the case names pair slope 5 with 48 dB/oct, 7 with 96 dB/oct and 2 with 18 dB/oct.
    const Case cases[] = {
        { "bell boost at f", Shape::bell, 1000, 9, 2, 1, 1000 },
        { "bell cut off centre", Shape::bell, 1000, -12, 1, 1, 1500 },
        { "low shelf", Shape::lowShelf, 300, 6, 0.7f, 1, 100 },
        { "high shelf", Shape::highShelf, 3000, -6, 0.7f, 1, 8000 },
        { "tilt", Shape::tiltShelf, 1000, 10, 0.7f, 1, 200 },
        { "notch near f", Shape::notch, 1000, 0, 4, 1, 1100 },
        { "band pass", Shape::bandPass, 2000, 0, 2, 1, 2500 },
        { "low cut 48 dB/oct", Shape::lowCut, 400, 0, 1, 5, 500 },
        { "high cut 96 dB/oct", Shape::highCut, 2000, 0, 1, 7, 1800 },
        { "high cut 18 dB/oct resonant", Shape::highCut, 2000, 0, 3, 2, 2000 },
    };

    const double sr = 48000;
    const int length = 24000;
    for (const auto& c : cases)
    {
        EqRig rig(sr);
        rig.enable(0, c.shape, c.freq, c.gain, c.q);
        rig.set(0, Col::slope, (float) c.slope);

        auto left = sine(c.probeHz, 0.25, length, sr);
        // The right channel is the same sine shifted by 1 radian, so both channels are checked
        // against the left input's RMS, since their amplitudes are equal.
        auto right = sine(c.probeHz, 0.25, length, sr, 1.0);
        const auto input = left;
        rig.run(left.data(), right.data(), length);

        const double expected = rig.designedDb(0, c.probeHz);
        // Only the second half is measured, after the filter's transient has died away; 0.02 dB
        // leaves room for rounding only.
        const double inputRms = rms(input, length / 2, length);
        EXPECT_NEAR(toDb(rms(left, length / 2, length) / inputRms), expected, 0.02) << c.name << " left";
        EXPECT_NEAR(toDb(rms(right, length / 2, length) / inputRms), expected, 0.02) << c.name << " right";
    }
}

TEST(EqEngine, GroupedFilteringMatchesBandByBandReference)
{
    struct BandSpec
    {
        Shape shape;
        float freq, gain, q;
        int slope;
        Placement place;
    };

    const std::vector<std::vector<BandSpec>> mixes = {
        { { Shape::bell, 200, 6, 1, 1, Placement::stereo }, { Shape::highShelf, 5000, -4, 0.7f, 1, Placement::stereo } },
        { { Shape::bell, 200, 6, 1, 1, Placement::left }, { Shape::bell, 3000, -8, 3, 1, Placement::right },
          { Shape::lowCut, 80, 0, 1, 7, Placement::stereo } },
        { { Shape::bell, 500, 9, 1, 1, Placement::mid }, { Shape::bell, 4000, 6, 2, 1, Placement::side },
          { Shape::lowShelf, 150, -6, 0.7f, 1, Placement::mid }, { Shape::highCut, 9000, 0, 0.7f, 4, Placement::stereo },
          { Shape::notch, 1000, 0, 8, 1, Placement::side }, { Shape::tiltShelf, 800, 4, 0.7f, 1, Placement::left } },
    };

    for (size_t mix = 0; mix < mixes.size(); ++mix)
    {
        EqRig rig;
        std::vector<rd::BandSettings> reference;
        // Spread over the 24 slots with gaps, in order.
        for (size_t i = 0; i < mixes[mix].size(); ++i)
        {
            const auto& b = mixes[mix][i];
            // Bands go to slots 1, 4, 7 and so on, up to 16 for six bands, so the engine must skip
            // unused slots between active ones and keep their order.
            const int slot = (int) (i * 3 + 1);
            rig.enable(slot, b.shape, b.freq, b.gain, b.q, b.place);
            rig.set(slot, Col::slope, (float) b.slope);
            rd::BandSettings s;
            s.shape = (int) b.shape;
            s.freq = b.freq;
            s.gain = b.gain;
            s.q = b.q;
            s.slope = b.slope;
            s.place = (int) b.place;
            reference.push_back(s);
        }

        auto left = noise(9000, 11u + (unsigned) mix);
        auto right = noise(9000, 99u + (unsigned) mix);
        auto refLeft = left, refRight = right;
        rig.run(left.data(), right.data(), (int) left.size());
        referenceFilter(reference, rig.sampleRate, refLeft, refRight);

        // 2e-5 allows for the engine's grouping and vector arithmetic, but not for a band applied
        // in the wrong order or to the wrong part of the signal.
        EXPECT_LT(maxAbsDiff(left, refLeft), 2e-5) << "mix " << mix;
        EXPECT_LT(maxAbsDiff(right, refRight), 2e-5) << "mix " << mix;
    }
}

TEST(EqEngine, CallLengthsDoNotChangeASteadyResult)
{
    EqRig a, b;
    // Both rigs get identical bands: the even slots, a bell when band % 4 == 0 and a high shelf
    // otherwise, at 50*(band+1) Hz. For example, band 2 is a 150 Hz shelf.
    for (auto* rig : { &a, &b })
        for (int band = 0; band < rd::numBands; band += 2)
            rig->enable(band, band % 4 == 0 ? Shape::bell : Shape::highShelf, 50.0f * (float) (band + 1), 3, 1.5f);

    auto la = noise(5000, 5), ra = noise(5000, 6);
    auto lb = la, rb = ra;

    a.run(la.data(), ra.data(), (int) la.size());

    // Same band update per 256 samples, but process calls of odd lengths.
    std::mt19937 rng(3);
    juce::ScopedNoDenormals noDenormals;
    for (int block = 0; block < (int) lb.size(); block += 256)
    {
        b.engine.updateBands();
        const int end = std::min((int) lb.size(), block + 256);
        for (int start = block; start < end;)
        {
            // Lengths from 1 to 256, cut at the block end, so these calls are often longer than 64
            // samples and land at arbitrary offsets, unlike run().
            const int n = std::min(end - start, 1 + (int) (rng() % 256));
            float* main[2] = { lb.data() + start, rb.data() + start };
            b.engine.process(main, 2, nullptr, 0, n, true);
            start += n;
        }
    }

    // Exact equality: the split into process calls must not change a single bit while parameters
    // stay put.
    EXPECT_EQ(maxAbsDiff(la, lb), 0.0);
    EXPECT_EQ(maxAbsDiff(ra, rb), 0.0);
}

TEST(EqEngine, PlacementTouchesOnlyItsPartOfTheSignal)
{
    const double sr = 48000;
    const int length = 4800;
    const auto a = noise(length, 1), c = noise(length, 2);

    struct Case
    {
        Placement place;
        bool leftChanges, rightChanges, midChanges, sideChanges;
    };

    // A left- or right-only band changes one channel, which moves both mid and side. A mid band
    // leaves side alone, and a side band leaves mid alone.
    const Case cases[] = {
        { Placement::stereo, true, true, true, true },
        { Placement::left, true, false, true, true },
        { Placement::right, false, true, true, true },
        { Placement::mid, true, true, true, false },
        { Placement::side, true, true, false, true },
    };

    for (const auto& k : cases)
    {
        EqRig rig(sr);
        rig.enable(5, Shape::bell, 1000, 12, 1, k.place);
        auto left = a, right = c;
        rig.run(left.data(), right.data(), length);

        double dl = 0, dr = 0, dm = 0, ds = 0;
        for (size_t n = 0; n < (size_t) length; ++n)
        {
            dl = std::max(dl, (double) std::abs(left[n] - a[n]));
            dr = std::max(dr, (double) std::abs(right[n] - c[n]));
            // Mid and side are recomputed from the output and the input, with the same halving the
            // placement uses.
            dm = std::max(dm, std::abs((left[n] + right[n]) * 0.5 - (a[n] + c[n]) * 0.5));
            ds = std::max(ds, std::abs((left[n] - right[n]) * 0.5 - (a[n] - c[n]) * 0.5));
        }

        const auto label = ::testing::Message() << "placement " << (int) k.place;
        EXPECT_EQ(dl > 0.01, k.leftChanges) << label << " left " << dl;
        EXPECT_EQ(dr > 0.01, k.rightChanges) << label << " right " << dr;
        EXPECT_EQ(dm > 0.01, k.midChanges) << label << " mid " << dm;
        EXPECT_EQ(ds > 0.01, k.sideChanges) << label << " side " << ds;
        // An untouched channel must be bit-identical. Mid and side only get 1e-6, because
        // rebuilding L and R from them rounds.
        if (! k.leftChanges)
        {
            EXPECT_EQ(dl, 0.0) << label;
        }
        if (! k.rightChanges)
        {
            EXPECT_EQ(dr, 0.0) << label;
        }
        if (! k.midChanges)
        {
            EXPECT_LT(dm, 1e-6) << label;
        }
        if (! k.sideChanges)
        {
            EXPECT_LT(ds, 1e-6) << label;
        }
    }
}

TEST(EqEngine, MonoSignalIsFilteredByEveryPlacement)
{
    for (int place = 0; place < 5; ++place)
    {
        EqRig rig;
        rig.enable(0, Shape::bell, 1000, 12, 1, (Placement) place);
        auto mono = sine(1000, 0.1, 9600, rig.sampleRate);
        rig.run(mono.data(), nullptr, (int) mono.size());
        // A sine of amplitude 0.1 has an RMS of 0.1/sqrt(2); the bell at its own frequency adds 12
        // dB. Every placement, including side, must filter a single channel.
        EXPECT_NEAR(toDb(rms(mono, 4800, 9600) / (0.1 / std::sqrt(2.0))), 12.0, 0.05) << place;
    }
}

//==============================================================================
TEST(EqEngine, DynamicGainFollowsTheDetectorLevel)
{
    // A Tilt Shelf's detector hears the whole signal unfiltered, so a constant
    // input of -12 dBFS settles its envelope at exactly -12 dB: 12 dB over a
    // -24 dB threshold.
    struct Case
    {
        const char* name;
        float ratio, range;
        double expectedDb;
    };

    // With 12 dB over threshold, the gain is -12*(1 - 1/ratio) dB, and range caps it. Ratio 3
    // gives -8, which range -6 limits to -6. Ratio 2 gives -6, and ratio 20 gives -11.4. A
    // positive range turns the same amount into a boost of +8, capped at +6. A ratio at or below 1
    // gives 0.
    const Case cases[] = {
        { "compressing, limited by range", 3, -6, -6.0 },
        { "compressing, within range", 3, -30, -8.0 },
        { "expanding, limited by range", 3, 6, 6.0 },
        { "expanding, within range", 3, 30, 8.0 },
        { "range 0 counts as expanding", 3, 0, 0.0 },
        { "ratio 1 does nothing", 1, -30, 0.0 },
        { "ratio below 1 does nothing", 0.5f, -30, 0.0 },
        { "ratio 2", 2, -30, -6.0 },
        { "ratio 20", 20, -30, -11.4 },
    };

    for (const auto& c : cases)
    {
        EqRig rig;
        rig.enable(2, Shape::tiltShelf, 1000, 0, 0.7f);
        rig.makeDynamic(2, -24, c.ratio, c.range);
        // 10^(-12/20), about 0.251, held constant for half a second at 48 kHz.
        std::vector<float> left(24000, (float) std::pow(10.0, -12.0 / 20.0));
        auto right = left;
        rig.run(left.data(), right.data(), (int) left.size());

        EXPECT_NEAR(toDb(rig.engine.bands[2].envelope), -12.0, 1e-4) << c.name;
        EXPECT_NEAR(rig.engine.bands[2].dynamicGainDb, c.expectedDb, 1e-3) << c.name;

        // Zero-initialised, so band 1, which is not dynamic, must be written as 0 or left at 0.
        std::array<std::atomic<float>, rd::numBands> published {};
        rig.engine.publishDynamicGains(published);
        EXPECT_FLOAT_EQ(published[2].load(), (float) rig.engine.bands[2].dynamicGainDb) << c.name;
        EXPECT_EQ(published[1].load(), 0.0f);

        // The band is heard with its dynamic gain: the tilt reaches half of it
        // at either end.
        EXPECT_NEAR(rig.designedDb(2, 20000) - rig.designedDb(2, 20), c.expectedDb, 0.3) << c.name;
    }
}

TEST(EqEngine, BellDetectorListensAroundTheBandFrequency)
{
    // Loud tones off the bell's frequency stay below threshold; at its
    // frequency the same level crosses it.
    struct Case
    {
        double toneHz;
        bool acts;
    };
    // A dynamic gain below -1 dB counts as acting; only the tone at the bell's own frequency
    // should get there.
    const Case cases[] = { { 1000, true }, { 100, false }, { 10000, false } };

    for (const auto& c : cases)
    {
        EqRig rig;
        rig.enable(0, Shape::bell, 1000, 0, 4);
        rig.makeDynamic(0, -20, 4, -6);
        auto l = sine(c.toneHz, 0.3, 12000, rig.sampleRate);
        auto r = l;
        rig.run(l.data(), r.data(), (int) l.size());
        EXPECT_EQ(rig.engine.bands[0].dynamicGainDb < -1.0, c.acts) << c.toneHz << " " << rig.engine.bands[0].dynamicGainDb;
    }
}

TEST(EqEngine, DynamicGainFollowsALevelStepWithInternalAndExternalSidechain)
{
    const double sr = 48000;
    const int half = 24000;
    // A 1 kHz sine at -40 dBFS for the first half, then at -6 dBFS.
    const double quiet = std::pow(10.0, -40.0 / 20.0), loud = std::pow(10.0, -6.0 / 20.0);

    std::vector<float> step((size_t) half * 2);
    for (int n = 0; n < half * 2; ++n)
        step[(size_t) n] = (float) ((n < half ? quiet : loud) * std::sin(2.0 * pi * 1000.0 * n / sr));

    for (const bool external : { false, true })
    {
        EqRig rig(sr);
        rig.enable(0, Shape::bell, 1000, 0, 1);
        rig.makeDynamic(0, -24, 3, -6);
        rig.set(0, Col::sc, external ? 1.0f : 0.0f);

        // With the external sidechain the main signal stays quiet.
        std::vector<float> left = external ? std::vector<float>(step.size(), 0.0f) : step;
        std::vector<float> right = left;
        const auto label = external ? "external" : "internal";

        // The quiet half stays under the -24 dB threshold, so the gain must be exactly 0, not just
        // small.
        rig.run(left.data(), right.data(), half, external ? step.data() : nullptr, external ? step.data() : nullptr,
                external ? 2 : 0);
        EXPECT_EQ(rig.engine.bands[0].dynamicGainDb, 0.0) << label;

        // half/8 is 3000 samples, 62.5 ms at 48 kHz.
        rig.run(left.data() + half, right.data() + half, half / 8, external ? step.data() + half : nullptr,
                external ? step.data() + half : nullptr, external ? 2 : 0);
        EXPECT_LT(rig.engine.bands[0].dynamicGainDb, -3.0) << label << ": follows the step within 62 ms";

        rig.run(left.data() + half + half / 8, right.data() + half + half / 8, half - half / 8,
                external ? step.data() + half + half / 8 : nullptr, external ? step.data() + half + half / 8 : nullptr,
                external ? 2 : 0);
        // The level is far over the threshold, so range -6 caps the gain, and the settled value
        // must be exactly that cap.
        EXPECT_NEAR(rig.engine.bands[0].dynamicGainDb, -6.0, 1e-9) << label;
    }
}

TEST(EqEngine, ExternalSidechainFallsBackToTheMainSignalWhenAbsent)
{
    EqRig rig;
    rig.enable(0, Shape::bell, 1000, 0, 1);
    rig.makeDynamic(0, -24, 3, -6);
    // The sidechain column is on, but run() passes no sidechain channels, so the detector must
    // hear the main signal and reach the -6 dB cap.
    rig.set(0, Col::sc, 1);
    auto left = sine(1000, 0.5, 12000, rig.sampleRate);
    auto right = left;
    rig.run(left.data(), right.data(), (int) left.size());
    EXPECT_NEAR(rig.engine.bands[0].dynamicGainDb, -6.0, 1e-9);
}

TEST(EqEngine, BandsThatCannotBeDynamicHereKeepZeroDynamicGain)
{
    struct Case
    {
        const char* name;
        Shape shape;
        bool spectral;
        Placement place;
        bool monoInput;
    };

    // With a threshold of -60 dB, any detector that heard the 1 kHz tone would act, so a gain of
    // exactly 0 means these bands computed no dynamic gain.
    const Case cases[] = {
        { "low cut", Shape::lowCut, false, Placement::stereo, false },
        { "notch", Shape::notch, false, Placement::stereo, false },
        { "band pass", Shape::bandPass, false, Placement::stereo, false },
        { "spectral bell", Shape::bell, true, Placement::stereo, false },
        { "side on a mono signal hears silence", Shape::bell, false, Placement::side, true },
    };

    for (const auto& c : cases)
    {
        EqRig rig;
        rig.enable(0, c.shape, 1000, 0, 1, c.place);
        rig.makeDynamic(0, -60, 4, -12);
        rig.set(0, Col::spec, c.spectral ? 1.0f : 0.0f);
        auto left = sine(1000, 0.5, 9600, rig.sampleRate);
        auto right = left;
        rig.run(left.data(), c.monoInput ? nullptr : right.data(), (int) left.size());
        EXPECT_EQ(rig.engine.bands[0].dynamicGainDb, 0.0) << c.name;
    }
}

TEST(EqEngine, DetectorSeesTheBandsBeforeIt)
{
    // Band 1 cuts 1 kHz by 30 dB; band 2's detector listens after it, so the
    // tone no longer crosses its threshold. Band 0 listens before band 1.
    EqRig rig;
    rig.enable(0, Shape::bell, 1000, 0, 1);
    rig.makeDynamic(0, -24, 3, -6);
    rig.enable(1, Shape::bell, 1000, -30, 1);
    rig.enable(2, Shape::bell, 1000, 0, 1);
    rig.makeDynamic(2, -24, 3, -6);

    auto left = sine(1000, 0.5, 12000, rig.sampleRate);
    auto right = left;
    // Band 0 hears the full tone and hits its -6 cap. Band 2 hears it after band 1's 30 dB cut and
    // stays at exactly 0.
    rig.run(left.data(), right.data(), (int) left.size());
    EXPECT_NEAR(rig.engine.bands[0].dynamicGainDb, -6.0, 1e-9);
    EXPECT_EQ(rig.engine.bands[2].dynamicGainDb, 0.0);
}

//==============================================================================
TEST(EqEngine, ParameterChangesRampOverThirtyMilliseconds)
{
    EqRig rig(48000);
    rig.enable(0, Shape::bell, 1000, 0, 1);
    std::vector<float> buf(4096, 0.0f), other(4096, 0.0f);
    // The first run switches the band on at 1000 Hz and 0 dB, with nothing to ramp.
    rig.run(buf.data(), other.data(), 256);

    auto& band = rig.engine.bands[0];
    rig.set(0, Col::freq, 2000);
    rig.set(0, Col::gain, 6);
    rig.engine.updateBands();
    EXPECT_DOUBLE_EQ(band.frequency.getCurrentValue(), 1000.0) << "a target alone moves nothing";

    float* main[2] = { buf.data(), other.data() };
    rig.engine.process(main, 2, nullptr, 0, 32, true);
    // 30 ms at 48 kHz is 1440 steps. Frequency moves by equal ratios, so after 32 samples it is
    // 1000*2^(32/1440), about 1015.5 Hz. Gain moves in equal dB steps, to 6*32/1440, about 0.133
    // dB.
    EXPECT_NEAR(band.frequency.getCurrentValue(), 1000.0 * std::pow(2.0, 32.0 / 1440.0), 1e-9);
    EXPECT_NEAR(band.gain.getCurrentValue(), 6.0 * 32.0 / 1440.0, 1e-12);
    EXPECT_NEAR(band.designed.freq, (float) band.frequency.getCurrentValue(), 1e-3) << "redesigned every sub-block";

    // One process call of 64 samples advances two engine sub-blocks.
    rig.engine.process(main, 2, nullptr, 0, 64, true);
    EXPECT_NEAR(band.gain.getCurrentValue(), 6.0 * 96.0 / 1440.0, 1e-12);

    // 22 more calls bring the total to 1504 samples, beyond the 1440-step ramp, so both values
    // must have landed exactly on their targets.
    for (int done = 96; done < 1440; done += 64)
        rig.engine.process(main, 2, nullptr, 0, 64, true);
    EXPECT_DOUBLE_EQ(band.frequency.getCurrentValue(), 2000.0);
    EXPECT_DOUBLE_EQ(band.gain.getCurrentValue(), 6.0);
    EXPECT_FALSE(band.frequency.isSmoothing());
    EXPECT_NEAR(band.designed.gain, 6.0, 1e-6);
}

TEST(EqEngine, SwitchingABandOnAppliesItsValuesAtOnce)
{
    EqRig rig;
    rig.enable(0, Shape::bell, 1000, 0, 1);
    std::vector<float> l(512, 0.1f), r(512, 0.1f);
    rig.run(l.data(), r.data(), 256);

    // Switching the band off first means that switching it back on later counts as a fresh start.
    rig.set(0, Col::used, 0);
    rig.run(l.data(), r.data(), 256);
    EXPECT_FALSE(rig.engine.bands[0].active);

    rig.set(0, Col::freq, 5000);
    rig.set(0, Col::gain, -9);
    // The new freq and gain arrive together with used = 1, so updateBands() must take them as they
    // are, without a ramp, and design the band at once.
    rig.set(0, Col::used, 1);
    rig.engine.updateBands();
    const auto& band = rig.engine.bands[0];
    EXPECT_TRUE(band.active);
    EXPECT_FALSE(band.frequency.isSmoothing());
    EXPECT_DOUBLE_EQ(band.frequency.getCurrentValue(), 5000.0);
    EXPECT_DOUBLE_EQ(band.gain.getCurrentValue(), -9.0);
    EXPECT_NEAR(rig.designedDb(0, 5000), -9.0, 1e-6);
}

TEST(EqEngine, BypassedBandPassesAudioUntouched)
{
    EqRig rig;
    rig.enable(0, Shape::bell, 1000, 12, 1);
    // A bypassed bell of +12 dB must leave the audio bit-identical and the band inactive.
    rig.set(0, Col::bypass, 1);
    auto l = noise(2048, 4), r = noise(2048, 5);
    const auto l0 = l, r0 = r;
    rig.run(l.data(), r.data(), 2048);
    EXPECT_EQ(maxAbsDiff(l, l0), 0.0);
    EXPECT_EQ(maxAbsDiff(r, r0), 0.0);
    EXPECT_FALSE(rig.engine.bands[0].active);
}

TEST(EqEngine, ShapeChangeRedesignsAndClearsStateWhileTheRampGoesOn)
{
    EqRig rig;
    rig.enable(0, Shape::bell, 1000, 6, 1);
    auto l = noise(1024, 8), r = noise(1024, 9);
    rig.run(l.data(), r.data(), 1024);

    // The frequency change is taken first, so a ramp toward 3000 Hz is in progress.
    rig.set(0, Col::freq, 3000);
    rig.engine.updateBands();
    // The shape changes after that update, so the next updateBands() sees it while the ramp runs.
    rig.set(0, Col::shape, (float) Shape::highShelf);
    float* main[2] = { l.data(), r.data() };
    rig.engine.process(main, 2, nullptr, 0, 64, true);
    // The processing makes the state nonzero, so that the check below actually shows it being
    // cleared.
    ASSERT_NE(rig.engine.bands[0].lanes[0].z1[0], 0.0);

    rig.engine.updateBands();
    const auto& band = rig.engine.bands[0];
    EXPECT_EQ(band.shape, (int) Shape::highShelf);
    EXPECT_TRUE(band.frequency.isSmoothing()) << "the ramp in progress continues";
    for (const auto& s : band.lanes)
    {
        EXPECT_EQ(s.z1[0], 0.0);
        EXPECT_EQ(s.z1[1], 0.0);
        EXPECT_EQ(s.z2[0], 0.0);
        EXPECT_EQ(s.z2[1], 0.0);
    }
    // The new shape is designed at the frequency the ramp has reached, with the unchanged gain of
    // 6 dB.
    rd::BandSettings expected;
    expected.shape = (int) Shape::highShelf;
    expected.freq = (float) band.frequency.getCurrentValue();
    expected.gain = 6;
    const auto cascade = rd::designBand(expected, rig.sampleRate);
    EXPECT_EQ(band.cascade.sections[0].b0, cascade.sections[0].b0);
}

TEST(EqEngine, ModulationMovesTheDesignAndStoppingItRedesignsOnceToThePlainValue)
{
    EqRig rig;
    rig.enable(3, Shape::bell, 1000, 0, 1);
    std::vector<float> l(1024, 0.0f), r(1024, 0.0f);
    rig.run(l.data(), r.data(), 256);

    // +0.25 of the gain's -30..30 range is +15 dB.
    rig.amounts[3 * 3 + 1] = 0.25f;
    rig.run(l.data(), r.data(), 256);
    // The amount of 0.25 is at target 3*3+1, which is band 3's gain.
    EXPECT_NEAR(rig.designedDb(3, 1000), 15.0, 1e-4);
    EXPECT_TRUE(rig.engine.bands[3].wasModulated);

    rig.amounts[3 * 3 + 1] = 0.0f;
    rig.engine.updateBands();
    float* main[2] = { l.data(), r.data() };
    // One 32-sample call after the amount returns to zero must clear wasModulated and redesign to
    // the plain 0 dB.
    rig.engine.process(main, 2, nullptr, 0, 32, true);
    EXPECT_FALSE(rig.engine.bands[3].wasModulated);
    EXPECT_NEAR(rig.designedDb(3, 1000), 0.0, 1e-9);

    // Frequency modulation moves along the logarithmic range: +0.1 of
    // 10..30000 Hz multiplies by 3000^0.1.
    rig.amounts[3 * 3] = 0.1f;
    rig.set(3, Col::gain, 6);
    rig.run(l.data(), r.data(), 256);
    // 1000*3000^0.1 is about 2227 Hz; the half-hertz tolerance covers float design values.
    EXPECT_NEAR(rig.engine.bands[3].designed.freq, 1000.0 * std::pow(3000.0, 0.1), 0.5);
}

TEST(EqEngine, ModulatedRuleIsAdditiveInNormalisedSpaceAndClamped)
{
    EqRig rig;
    struct Case
    {
        int target;
        float amount, value, expected;
    };
    // Target 1 is band 0's gain and target 0 its frequency. Case five: q 40 sits at normalised 1,
    // and -0.1 gives 0.9, which is 0.025*1600^0.9, equal to 40*(0.025/40)^0.1.
    const Case cases[] = {
        { 1, 0.0f, 7.5f, 7.5f },      // exactly zero leaves the value alone
        { 1, 0.1f, 0.0f, 6.0f },      // 60 dB range, +0.1
        { 1, -2.0f, 12.0f, -30.0f },  // clamped to the range
        { 0, 0.5f, 30000.0f, 30000.0f },
        { 2, -0.1f, 40.0f, 40.0f * std::pow(0.025f / 40.0f, 0.1f) },
    };
    for (const auto& c : cases)
    {
        rig.amounts.fill(0.0f);
        rig.amounts[(size_t) c.target] = c.amount;
        // The tolerance is relative for large values, for example 30 for 30000 Hz, and at least
        // 1e-3.
        EXPECT_NEAR(rig.engine.modulated(c.target, c.value), c.expected, 1e-3 * std::max(1.0f, std::abs(c.expected)))
            << c.target << " " << c.amount;
    }
}

TEST(EqEngine, GainScaleScalesEveryGainIncludingTheDynamicOne)
{
    struct Case
    {
        float scale;
        double expectedDb;
    };
    // Static +6 dB plus a dynamic -6 dB on a bell; its static twin shows the
    // static part alone.
    const Case cases[] = { { 100, 6.0 }, { -100, -6.0 }, { 0, 0.0 }, { 50, 3.0 }, { 200, 12.0 } };

    for (const auto& c : cases)
    {
        EqRig rig;
        rig.gainScale.store(c.scale);
        rig.enable(0, Shape::bell, 300, 6, 1);
        rig.enable(1, Shape::bell, 5000, 6, 1);
        rig.makeDynamic(1, -24, 3, -6);
        auto l = sine(5000, 0.5, 9600, rig.sampleRate);
        auto r = l;
        rig.run(l.data(), r.data(), (int) l.size());
        EXPECT_NEAR(rig.designedDb(0, 300), c.expectedDb, 1e-4) << c.scale;
        // The detector's result stays near -6 dB for every scale; scaling is applied after it.
        EXPECT_NEAR(rig.engine.bands[1].dynamicGainDb, -6.0, 0.5) << c.scale;
        // The dynamic band is designed with scale*0.01*(static + dynamic). For example, scale 200
        // with a dynamic gain of -6 gives 2*(6-6) = 0 dB.
        EXPECT_NEAR(rig.designedDb(1, 5000), c.scale * 0.01 * (6.0 + rig.engine.bands[1].dynamicGainDb), 1e-4)
            << c.scale;
    }
}

TEST(EqEngine, ApplyFalseLeavesAudioAloneButAdvancesEverything)
{
    EqRig rig;
    rig.enable(0, Shape::bell, 1000, 6, 1);
    rig.makeDynamic(0, -24, 3, -6);
    auto l = sine(1000, 0.5, 4800, rig.sampleRate);
    auto r = l;
    const auto l0 = l;
    rig.run(l.data(), r.data(), 256, nullptr, nullptr, 0, false);

    rig.set(0, Col::gain, 0);
    // The gain change happens while apply is false. 4544 more samples exceed the 1440-sample ramp,
    // so it must have finished even though no audio was touched.
    rig.run(l.data() + 256, r.data() + 256, 4800 - 256, nullptr, nullptr, 0, false);
    // With apply false, the buffer must be bit-identical, while ramps and the detector still
    // advance.
    EXPECT_EQ(maxAbsDiff(l, l0), 0.0);
    EXPECT_FALSE(rig.engine.bands[0].gain.isSmoothing());
    EXPECT_DOUBLE_EQ(rig.engine.bands[0].gain.getCurrentValue(), 0.0);
    EXPECT_NEAR(rig.engine.bands[0].dynamicGainDb, -6.0, 1e-9);
}

TEST(EqEngine, ResetMakesEveryBandStartAgainWithoutRamp)
{
    EqRig rig;
    rig.enable(0, Shape::bell, 1000, 6, 1);
    rig.makeDynamic(0, -24, 3, -6);
    auto l = sine(1000, 0.5, 4800, rig.sampleRate);
    auto r = l;
    rig.run(l.data(), r.data(), 4800);
    ASSERT_NE(rig.engine.bands[0].dynamicGainDb, 0.0);

    // Reset must also clear what publishDynamicGains() reports, and it must leave the bands to
    // start over on the next update.
    rig.engine.reset();
    EXPECT_FALSE(rig.engine.bands[0].active);
    EXPECT_EQ(rig.engine.bands[0].dynamicGainDb, 0.0);
    EXPECT_EQ(rig.engine.bands[0].envelope, 0.0);
    std::array<std::atomic<float>, rd::numBands> published {};
    rig.engine.publishDynamicGains(published);
    EXPECT_EQ(published[0].load(), 0.0f);

    rig.set(0, Col::freq, 4000);
    // Right after reset, a new value is taken at once instead of ramping from the old one.
    rig.engine.updateBands();
    EXPECT_FALSE(rig.engine.bands[0].frequency.isSmoothing());
    EXPECT_DOUBLE_EQ(rig.engine.bands[0].frequency.getCurrentValue(), 4000.0);
}

TEST(EqEngine, PrepareSetsTheRampLengthForItsRate)
{
    for (const double sr : { 44100.0, 96000.0 })
    {
        EqRig rig(sr);
        rig.enable(0, Shape::bell, 1000, 0, 1);
        std::vector<float> l(8192, 0.0f), r(8192, 0.0f);
        rig.run(l.data(), r.data(), 256);
        rig.set(0, Col::gain, 10);
        rig.engine.updateBands();
        float* main[2] = { l.data(), r.data() };
        rig.engine.process(main, 2, nullptr, 0, 32, true);
        // The ramp is 30 ms of samples, rounded down: 1323 steps at 44.1 kHz and 2880 at 96 kHz.
        // At 44.1 kHz, 32 samples move the gain to 10*32/1323, about 0.242 dB.
        const double steps = std::floor(0.03 * sr);
        EXPECT_NEAR(rig.engine.bands[0].gain.getCurrentValue(), 10.0 * 32.0 / steps, 1e-12) << sr;
    }
}

//==============================================================================
TEST(EqEngine, RecoversFromNonFiniteAndHugeInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN, both infinities and finite values far beyond the audio range, each tried with and
    // without dynamics and under three placements.
    const float burstValues[] = { nan, inf, -inf, 1e30f, -3e25f, 1e15f };

    for (const float bad : burstValues)
        for (const bool dynamic : { false, true })
            for (const auto place : { Placement::stereo, Placement::mid, Placement::right })
            {
                EqRig rig;
                rig.enable(0, Shape::bell, 40, 12, 40, place); // slow to decay on its own
                rig.enable(1, Shape::lowCut, 20, 0, 1);
                // Slope column 7 makes the 20 Hz low cut a steep cascade of many sections.
                rig.set(1, Col::slope, 7);
                rig.enable(2, Shape::bell, 2000, -6, 1);
                if (dynamic)
                    rig.makeDynamic(2, -40, 3, -6);

                const int length = 48000;
                auto l = sine(2000, 0.3, length, rig.sampleRate);
                auto r = sine(2000, 0.3, length, rig.sampleRate, 0.5);
                // A short burst in the left channel only.
                for (int n = 10000; n < 10010; ++n)
                    l[(size_t) n] = bad;

                rig.run(l.data(), r.data(), length);
                const auto label = ::testing::Message() << "value " << bad << " dynamic " << dynamic << " placement "
                                                        << (int) place;

                // Clean from the second engine sub-block after the burst on.
                const int cleanFrom = 10010 + 64;
                EXPECT_TRUE(allFinite(l, cleanFrom, length)) << label;
                EXPECT_TRUE(allFinite(r, cleanFrom, length)) << label;

                double peak = 0;
                for (int n = cleanFrom; n < length; ++n)
                    peak = std::max(peak, (double) std::max(std::abs(l[(size_t) n]), std::abs(r[(size_t) n])));
                // The sines have an amplitude of 0.3, so a peak of 2 can only be left over from
                // the burst.
                EXPECT_LT(peak, 2.0) << label;

                // Long after the burst the output is what a clean engine gives.
                EqRig clean;
                clean.enable(0, Shape::bell, 40, 12, 40, place);
                clean.enable(1, Shape::lowCut, 20, 0, 1);
                clean.set(1, Col::slope, 7);
                clean.enable(2, Shape::bell, 2000, -6, 1);
                if (dynamic)
                    clean.makeDynamic(2, -40, 3, -6);
                auto cl = sine(2000, 0.3, length, clean.sampleRate);
                auto cr = sine(2000, 0.3, length, clean.sampleRate, 0.5);
                clean.run(cl.data(), cr.data(), length);
                // The final 4800 samples, 0.1 s, must have the same RMS as an engine that never
                // saw the burst.
                EXPECT_NEAR(rms(l, length - 4800, length), rms(cl, length - 4800, length), 0.01) << label;
                EXPECT_TRUE(std::isfinite(rig.engine.bands[2].dynamicGainDb)) << label;
                if (dynamic)
                {
                    EXPECT_NEAR(rig.engine.bands[2].dynamicGainDb, clean.engine.bands[2].dynamicGainDb, 0.1) << label;
                }
            }
}

//==============================================================================
namespace
{
// Random stable sections and the same sections as the kernels hold them.
struct KernelCase
{
    std::vector<rd::BiquadCoeffs> coeffs;
    std::vector<rd::SectionLanes> lanes;
    std::vector<rd::SectionLanes*> pointers;

    KernelCase(int numSections, std::mt19937& rng)
    {
        std::uniform_real_distribution<double> freq(30.0, 15000.0), gain(-15.0, 15.0), q(0.3, 8.0);
        for (int i = 0; i < numSections; ++i)
        {
            rd::BandSettings s;
            // Any of eight shapes and slope values, each with random frequency, gain and q at 48
            // kHz. One section of the resulting cascade is picked at random, or zero coefficients
            // when the design has no sections.
            s.shape = (int) (rng() % 8);
            s.freq = freq(rng);
            s.gain = gain(rng);
            s.q = q(rng);
            s.slope = (int) (rng() % 8);
            const auto c = rd::designBand(s, 48000);
            coeffs.push_back(c.numSections > 0 ? c.sections[rng() % (unsigned) c.numSections] : rd::BiquadCoeffs {});
        }
        lanes.resize((size_t) numSections);
        for (size_t i = 0; i < lanes.size(); ++i)
        {
            const auto& c = coeffs[i];
            auto& s = lanes[i];
            // Both lanes get the same section. Substituting y = b0*x + z1 into the textbook update
            // gives z1' = c1*x - a1*z1 + z2 and z2' = c2*x - a2*z1, with c1 and c2 as computed
            // here.
            s.b0 = rd::Lanes { c.b0, c.b0 };
            s.c1 = rd::Lanes { c.b1 - c.a1 * c.b0, c.b1 - c.a1 * c.b0 };
            s.c2 = rd::Lanes { c.b2 - c.a2 * c.b0, c.b2 - c.a2 * c.b0 };
            s.a1 = rd::Lanes { c.a1, c.a1 };
            s.a2 = rd::Lanes { c.a2, c.a2 };
            s.z1 = s.z2 = rd::Lanes { 0.0, 0.0 };
        }
        // The pointers point into lanes, so lanes must not be resized after this.
        for (auto& s : lanes)
            pointers.push_back(&s);
    }
};
} // namespace

TEST(EqKernels, BothBuildsMatchTheTextbookSectionsForAnyCountAndLength)
{
    using Kernel = double (*)(rd::SectionLanes* const*, int, rd::Lanes*, int) noexcept;
    // The fused build is tested only where fusedAvailable() says it can run.
    std::vector<std::pair<const char*, Kernel>> kernels { { "portable", &rd::eqkernel::runPortable },
                                                          { "dispatching", &rd::eqkernel::run } };
    if (rd::eqkernel::fusedAvailable())
        kernels.push_back({ "fused", &rd::eqkernel::runFused });

    std::mt19937 rng(2024);
    for (const int numSections : { 1, 2, 3, 4, 5, 7, 8, 13, 24 })
        for (const auto& [name, kernel] : kernels)
        {
            // Every kernel draws its own sections from the shared generator, so different kernels
            // see different sections.
            KernelCase k(numSections, rng);
            std::vector<ReferenceSection> left((size_t) numSections), right((size_t) numSections);
            for (int i = 0; i < numSections; ++i)
                left[(size_t) i].c = right[(size_t) i].c = k.coeffs[(size_t) i];

            std::uniform_real_distribution<double> dist(-1.0, 1.0);
            double worst = 0.0;
            // Calls of every length from 1 to 40, state carried between them.
            for (int m = 1; m <= 40; ++m)
            {
                rd::Lanes work[40];
                double expectL[40], expectR[40];
                for (int n = 0; n < m; ++n)
                {
                    const double xl = dist(rng), xr = dist(rng);
                    work[n] = rd::Lanes { xl, xr };
                    expectL[n] = xl;
                    expectR[n] = xr;
                    for (auto& s : left)
                        expectL[n] = s.process(expectL[n]);
                    for (auto& s : right)
                        expectR[n] = s.process(expectR[n]);
                }

                // The returned value must be the sum of the squares of both states in both lanes
                // after the call, as the reference's states give.
                const double energy = kernel(k.pointers.data(), numSections, work, m);
                for (int n = 0; n < m; ++n)
                    worst = std::max({ worst, std::abs(work[n][0] - expectL[n]), std::abs(work[n][1] - expectR[n]) });

                double expectedEnergy = 0.0;
                for (int i = 0; i < numSections; ++i)
                    expectedEnergy += left[(size_t) i].z1 * left[(size_t) i].z1 + left[(size_t) i].z2 * left[(size_t) i].z2
                                      + right[(size_t) i].z1 * right[(size_t) i].z1
                                      + right[(size_t) i].z2 * right[(size_t) i].z2;
                ASSERT_NEAR(energy, expectedEnergy, 1e-9 * (1.0 + expectedEnergy)) << name << " " << numSections;
            }
            EXPECT_LT(worst, 1e-9) << name << " with " << numSections << " sections";
        }
}

TEST(EqKernels, ReportsNonFiniteStateThroughTheEnergy)
{
    std::mt19937 rng(7);
    KernelCase k(6, rng);
    rd::Lanes work[32];
    for (auto& w : work)
        w = rd::Lanes { 0.1, -0.1 };
    work[5] = rd::Lanes { std::numeric_limits<double>::quiet_NaN(), 0.0 };
    // NaN in the left lane of sample 5 reaches the state. The energy then compares false against
    // 1e20, either because it is NaN or because it is huge.
    EXPECT_FALSE(rd::eqkernel::run(k.pointers.data(), 6, work, 32) < 1e20);
}
