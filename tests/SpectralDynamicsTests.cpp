/*
 * Google Test checks of rd::SpectralDynamics, which applies per-bin gains to audio and delays it
 * by a fixed latency, and of its readBands helper. The fixture holds one engine prepared at 48 kHz
 * and a Bands array; run streams channels through process in sub-blocks. Tones sit on exact bin
 * centres, and amplitudeAt measures them with a single-bin DFT. Results are also read from the
 * published atomics reductionDb (per bin) and bandReductionDb (per band). Tests that reuse the
 * engine across cases call reset between them.
 */
#include <gtest/gtest.h>

#include "dsp/SpectralDynamics.h"

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using rd::SpectralDynamics;
using Signal = std::vector<float>;

constexpr double fs = 48000.0;
// The tests treat this as the delay of every output sample; one test also checks that it equals
// 2048.
constexpr int latency = SpectralDynamics::latencySamples;
// The width in Hz of one bin; bin indices times this give tone frequencies.
constexpr double binHz = fs / SpectralDynamics::frameSize;
constexpr int loudBin = 43;  // 1007.8 Hz, a whole number of cycles per frame
constexpr int quietBin = 60; // 1406.3 Hz

Signal sine(int bin, float amplitude, int length)
{
    Signal s(static_cast<size_t>(length));
    for (int n = 0; n < length; ++n)
        s[static_cast<size_t>(n)] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * bin * binHz * n / fs));
    return s;
}

Signal noise(float amplitude, int length, unsigned seed)
{
    // The same uniform noise as seededNoise, with the arguments in a different order.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    Signal s(static_cast<size_t>(length));
    for (auto& v : s)
        v = dist(rng);
    return s;
}

// Element-wise sum; b must be at least as long as a.
Signal operator+(Signal a, const Signal& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

// Amplitude of the component of x[start, start + length) at a bin centre.
double amplitudeAt(const Signal& x, int bin, int start, int length)
{
    // The phase is referenced to the absolute sample index, so measurement windows at different
    // starts agree. Scaling by 2 / length gives the peak amplitude of a sinusoid at that frequency
    // when the window holds whole cycles; for example, a 0.5 sine reads 0.5.
    std::complex<double> acc;
    for (int n = 0; n < length; ++n)
        acc += static_cast<double>(x[static_cast<size_t>(start + n)])
               * std::polar(1.0, -2.0 * M_PI * bin * binHz * (start + n) / fs);
    return 2.0 * std::abs(acc) / length;
}

// An amplitude ratio in dB; 0.5 gives about -6.02.
double db(double ratio) { return 20.0 * std::log10(ratio); }

// An enabled Tilt band with the given threshold, range and ratio; every other field keeps its
// default.
SpectralDynamics::Band tilt(double thresholdDb, double rangeDb, double ratio)
{
    SpectralDynamics::Band b;
    b.enabled = true;
    b.shape = static_cast<int>(rd::Shape::tiltShelf);
    b.thresholdDb = thresholdDb;
    b.rangeDb = rangeDb;
    b.ratio = ratio;
    return b;
}

// Built on tilt, then switched to a Bell with its frequency and Q.
SpectralDynamics::Band bell(double freq, double q, double thresholdDb, double rangeDb, double ratio)
{
    auto b = tilt(thresholdDb, rangeDb, ratio);
    b.shape = static_cast<int>(rd::Shape::bell);
    b.freq = freq;
    b.q = q;
    return b;
}

// Streams the channels through the engine in sub-blocks of `block` samples, the
// way the block function does; returns the processed channels.
std::vector<Signal> runThrough(SpectralDynamics& engine, const SpectralDynamics::Bands& bands,
                               std::vector<Signal> chans, int block = 64,
                               const std::vector<Signal>* sidechain = nullptr)
{
    // The last sub-block is shorter when the length is not a multiple of block.
    const int length = static_cast<int>(chans[0].size());
    for (int start = 0; start < length; start += block)
    {
        const int n = std::min(block, length - start);
        // The fixed arrays of two allow at most two channels and two sidechain channels.
        float* io[2] {};
        for (size_t c = 0; c < chans.size(); ++c)
            io[c] = chans[c].data() + start;
        const float* sc[2] {};
        int numSc = 0;
        if (sidechain != nullptr)
            for (const auto& s : *sidechain)
                sc[numSc++] = s.data() + start;
        // Without a sidechain, process receives nullptr and a count of 0.
        engine.process(io, static_cast<int>(chans.size()), numSc > 0 ? sc : nullptr, numSc, n, bands);
    }
    return chans;
}

struct SpectralDynamicsTest : ::testing::Test
{
    std::unique_ptr<SpectralDynamics> engine = std::make_unique<SpectralDynamics>();
    SpectralDynamics::Bands bands {};

    // Every test starts from an engine prepared at fs.
    void SetUp() override { engine->prepare(fs); }

    std::vector<Signal> run(std::vector<Signal> chans, int block = 64, const std::vector<Signal>* sidechain = nullptr)
    {
        return runThrough(*engine, bands, std::move(chans), block, sidechain);
    }
};

float maxDelayError(const Signal& in, const Signal& out)
{
    float err = 0.0f;
    for (size_t n = 0; n < out.size(); ++n)
    {
        // Before the latency the expected output is silence; after it, the input from latency
        // samples earlier.
        const float expected = n >= static_cast<size_t>(latency) ? in[n - latency] : 0.0f;
        err = std::max(err, std::abs(out[n] - expected));
    }
    return err;
}
} // namespace

//==============================================================================
// Without any change of gain the stage is a pure delay of its latency, for any
// sub-block size and channel count, whether bands are off or under threshold.
TEST_F(SpectralDynamicsTest, UnchangedSignalIsInputDelayedByTheLatency)
{
    struct Case { int block; int channels; bool bandUnderThreshold; };
    // Block sizes include 1, sizes that do not divide the signal, and sizes of 512 and above. Half
    // the cases have no enabled band at all.
    const Case cases[] = { { 64, 2, true }, { 1, 1, true }, { 37, 2, false }, { 512, 1, false }, { 1000, 2, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "block " << c.block << ", channels " << c.channels);
        // The fixture's engine is shared by all cases, so state is cleared between them.
        engine->reset();
        bands = {};
        // A threshold of 0 dB is above anything 0.5-amplitude noise reaches, so the band never
        // acts.
        if (c.bandUnderThreshold)
            bands[5] = tilt(0.0, -12.0, 4.0);

        std::vector<Signal> in;
        for (int ch = 0; ch < c.channels; ++ch)
            in.push_back(noise(0.5f, 12000, 7u + static_cast<unsigned>(ch)));
        const auto out = run(in, c.block);

        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_LT(maxDelayError(in[static_cast<size_t>(ch)], out[static_cast<size_t>(ch)]), 2.0e-5f);
        // Every bin's published reduction must be exactly 0, not merely small.
        for (int j = 0; j < SpectralDynamics::numBins; ++j)
            ASSERT_EQ(engine->reductionDb[static_cast<size_t>(j)].load(), 0.0f);
        for (const auto& v : engine->bandReductionDb)
            EXPECT_EQ(v.load(), 0.0f);
    }
}

TEST_F(SpectralDynamicsTest, ImpulseComesOutExactlyLatencySamplesLate)
{
    EXPECT_EQ(SpectralDynamics::latencySamples, 2048);
    bands[0] = bell(1000.0, 1.0, 0.0, -6.0, 3.0);

    // Several impulse positions check that the delay does not depend on where in a block the
    // impulse lands.
    for (int at : { 0, 511, 512, 1000, 3333 })
    {
        SCOPED_TRACE(at);
        engine->reset();
        Signal in(8192, 0.0f);
        in[static_cast<size_t>(at)] = 0.25f; // below 0 dB in every bin
        const auto out = run({ in }, 48)[0];

        for (size_t n = 0; n < out.size(); ++n)
        {
            // All energy must arrive at one sample, at + latency, with nothing smeared around it.
            if (static_cast<int>(n) == at + latency)
                EXPECT_NEAR(out[n], 0.25f, 1.0e-6f);
            else
                ASSERT_NEAR(out[n], 0.0f, 1.0e-6f) << "sample " << n;
        }
    }
}

// A loud and a quiet sine both inside a Bell band: only the loud one crosses
// the threshold and is turned down; the quiet one passes untouched.
TEST_F(SpectralDynamicsTest, SpectralBandReducesOnlyTheBinsAboveItsThreshold)
{
    const float loud = 0.5f, quiet = 0.003f; // -6 dB and -50 dB
    // The loud tone is 24 dB over the threshold; at ratio 20 that asks for a 22.8 dB cut, which
    // the range caps at 12 dB. The quiet tone stays under the threshold.
    bands[0] = bell(1000.0, 1.0, -30.0, -12.0, 20.0);
    const int length = 48000;
    const Signal in = sine(loudBin, loud, length) + sine(quietBin, quiet, length);
    const auto out = run({ in, in })[0];

    const int start = length - 8192;
    // Only the last 8192 samples are measured, after attack and latency have passed.
    EXPECT_NEAR(db(amplitudeAt(out, loudBin, start, 8192) / loud), -12.0, 1.0);
    EXPECT_NEAR(db(amplitudeAt(out, quietBin, start, 8192) / quiet), 0.0, 0.1);

    EXPECT_DOUBLE_EQ(engine->sampleRate.load(), fs);
    // The loud bin carries the capped cut, while the quiet bin and bin 0 carry none; band 0
    // reports the same -12 dB.
    EXPECT_NEAR(engine->reductionDb[loudBin].load(), -12.0f, 0.01f);
    EXPECT_EQ(engine->reductionDb[quietBin].load(), 0.0f);
    EXPECT_EQ(engine->reductionDb[0].load(), 0.0f);
    EXPECT_NEAR(engine->bandReductionDb[0].load(), -12.0f, 0.01f);
    for (size_t i = 1; i < engine->bandReductionDb.size(); ++i)
        EXPECT_EQ(engine->bandReductionDb[i].load(), 0.0f);
}

// The gain computer, seen through the published values at the bin of a steady
// -6.02 dB sine (a Tilt band weighs every bin 1).
TEST_F(SpectralDynamicsTest, GainComputerFollowsThresholdRatioAndRange)
{
    // Worked cases at this level, 23.98 dB over -30: ratio 3 asks for a 16 dB cut, so range -6
    // wins. Ratio 2 asks for 11.99 dB, inside a range of 30. A second band at -20 dB is 13.98 dB
    // over, asks for 9.3 dB, is capped at 3, and adds up to -9.
    const double level = db(0.5);
    // NaN in outputDb means the output amplitude is not checked for that case.
    const double skip = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<SpectralDynamics::Band> bands;
        double binDb;   // summed change at the sine's bin
        double firstDb; // the first band's own display value
        double outputDb; // change of the sine's amplitude, when every bin of its main lobe is capped
    };
    // In the last case four bands each cap at -30, summing to -120 dB, at or below the -100 dB
    // point.
    const Case cases[] = {
        { "range caps the cut", { tilt(-30.0, -6.0, 3.0) }, -6.0, -6.0, -6.0 },
        { "ratio below the range", { tilt(-30.0, -30.0, 2.0) }, -(level + 30.0) / 2.0, -(level + 30.0) / 2.0, skip },
        { "positive range boosts", { tilt(-30.0, 6.0, 3.0) }, 6.0, 6.0, 6.0 },
        { "range 0 does nothing", { tilt(-30.0, 0.0, 3.0) }, 0.0, 0.0, 0.0 },
        { "ratio 1 does nothing", { tilt(-30.0, -6.0, 1.0) }, 0.0, 0.0, 0.0 },
        { "ratio below 1 counts as 1", { tilt(-30.0, -6.0, 0.5) }, 0.0, 0.0, 0.0 },
        { "under threshold", { tilt(-5.0, -6.0, 3.0) }, 0.0, 0.0, 0.0 },
        { "bands add in dB", { tilt(-30.0, -6.0, 3.0), tilt(-20.0, -3.0, 3.0) }, -9.0, -6.0, -9.0 },
        { "-100 dB or less silences", { tilt(-60.0, -30.0, 20.0), tilt(-60.0, -30.0, 20.0),
                                        tilt(-60.0, -30.0, 20.0), tilt(-60.0, -30.0, 20.0) }, -120.0, -30.0, skip },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        engine->reset();
        bands = {};
        // Bands go to slots 0, 3, 6 and 9, so the first always lands at index 0, which firstDb
        // checks.
        for (size_t i = 0; i < c.bands.size(); ++i)
            bands[i * 3] = c.bands[i];

        const int length = 24000;
        const auto out = run({ sine(loudBin, 0.5f, length) })[0];
        EXPECT_NEAR(engine->reductionDb[loudBin].load(), c.binDb, 0.02);
        EXPECT_EQ(engine->reductionDb[0].load(), 0.0f);
        EXPECT_NEAR(engine->bandReductionDb[0].load(), c.firstDb, 0.02);

        // The 1e-12 keeps log10 finite when the output is silent.
        const double outDb = db(amplitudeAt(out, loudBin, length - 4096, 4096) / 0.5 + 1.0e-12);
        // For a silencing sum, the only check is that the output is at least 60 dB down.
        if (c.binDb <= -100.0)
        {
            EXPECT_LT(outDb, -60.0);
        }
        else if (! std::isnan(c.outputDb))
        {
            // A case that changes nothing must match within 0.01 dB. Other cases allow 0.5 dB,
            // because the measured amplitude also depends on the bins around the tone.
            EXPECT_NEAR(outDb, c.outputDb, c.outputDb == 0.0 ? 0.01 : 0.5);
        }
    }
}

TEST_F(SpectralDynamicsTest, BellWeightsOnlyBinsNearItsFrequency)
{
    // Broadband loud noise; a narrow Bell at 1 kHz may touch only nearby bins.
    bands[0] = bell(1000.0, 10.0, -80.0, -12.0, 20.0);
    // The noise is far above the -80 dB threshold in every bin, so only the Bell's weighting
    // limits where gain changes.
    run({ noise(0.9f, 24000, 3u) });

    // The bin at the Bell's centre is cut by close to the full 12 dB.
    EXPECT_LT(engine->reductionDb[loudBin].load(), -11.0f);
    // Bins far from 1 kHz must stay exactly at 0 with Q 10.
    for (int j : { 1, 5, 400, 1024 })
        EXPECT_EQ(engine->reductionDb[static_cast<size_t>(j)].load(), 0.0f) << "bin " << j;
}

// Both channels get the same gain, detected from the louder channel per bin.
TEST_F(SpectralDynamicsTest, StereoDetectsFromTheLouderChannelAndGainsBothAlike)
{
    // Left at -6 dB is over the threshold and right at -40 dB is under it. Detecting per channel
    // would leave the right channel untouched.
    bands[0] = tilt(-30.0, -12.0, 20.0);
    const int length = 24000;
    const Signal left = sine(loudBin, 0.5f, length), right = sine(loudBin, 0.01f, length);
    const auto out = run({ left, right });

    const int start = length - 8192;
    const double leftDb = db(amplitudeAt(out[0], loudBin, start, 8192) / 0.5);
    const double rightDb = db(amplitudeAt(out[1], loudBin, start, 8192) / 0.01);
    EXPECT_LT(leftDb, -10.0);
    // The right channel's change must match the left's, which shows that one linked gain is
    // applied.
    EXPECT_NEAR(rightDb, leftDb, 0.05);
}

TEST_F(SpectralDynamicsTest, SidechainDrivesDetectionWhenSelectedAndPresent)
{
    struct Case { const char* name; bool useSidechain; bool present; bool reduced; };
    const Case cases[] = {
        { "sidechain band, sidechain present", true, true, true },
        { "sidechain band, no sidechain: main input", true, false, false },
        { "main band ignores the sidechain", false, true, false },
    };

    const int length = 24000;
    // At -40 dB the main input stays under the -30 dB threshold, so only the sidechain can trigger
    // a cut.
    const Signal main = sine(loudBin, 0.01f, length); // -40 dB, under the threshold
    const std::vector<Signal> sidechain { sine(loudBin, 0.9f, length), sine(loudBin, 0.1f, length) };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        engine->reset();
        bands = {};
        bands[2] = bell(1000.0, 1.0, -30.0, -12.0, 20.0);
        bands[2].useSidechain = c.useSidechain;

        // Without a sidechain present, the band falls back to detecting from the main input.
        const auto out = run({ main, main }, 64, c.present ? &sidechain : nullptr);
        const double outDb = db(amplitudeAt(out[0], loudBin, length - 8192, 8192) / 0.01);
        if (c.reduced)
        {
            // The sidechain channels average to -6 dB, 24 dB over the threshold.
            EXPECT_NEAR(engine->bandReductionDb[2].load(), -12.0f, 0.05f);
            // The cut here is capped by the range; otherwise the output would be reduced even
            // further.
            EXPECT_LT(outDb, -10.0);
        }
        else
        {
            // Without detection, the published band value must be exactly 0 and the output
            // unchanged.
            EXPECT_EQ(engine->bandReductionDb[2].load(), 0.0f);
            EXPECT_NEAR(outDb, 0.0, 0.01);
        }
    }
}

TEST_F(SpectralDynamicsTest, SwitchingOnOrOffStartsFromClearedState)
{
    // updateActive writes the new state into this flag and returns it.
    std::atomic<bool> active { false };
    bands[0] = tilt(-30.0, -12.0, 20.0);

    // Switching on from off returns true and sets the flag.
    EXPECT_TRUE(engine->updateActive(true, active));
    EXPECT_TRUE(active.load());
    run({ sine(loudBin, 0.5f, 12000) });
    ASSERT_LT(engine->reductionDb[loudBin].load(), -1.0f);

    // Switching off returns false and clears every published reduction to 0.
    EXPECT_FALSE(engine->updateActive(false, active));
    EXPECT_FALSE(active.load());
    for (const auto& v : engine->reductionDb)
        ASSERT_EQ(v.load(), 0.0f);
    for (const auto& v : engine->bandReductionDb)
        ASSERT_EQ(v.load(), 0.0f);

    // On again: the old audio in the delay line is gone.
    EXPECT_TRUE(engine->updateActive(true, active));
    // Exactly one latency of silence: anything left in the delay line would appear within these
    // samples.
    const auto out = run({ Signal(static_cast<size_t>(latency), 0.0f) })[0];
    for (float v : out)
        ASSERT_EQ(v, 0.0f);

    // No change of state, no reset.
    EXPECT_TRUE(engine->updateActive(true, active));
    // A repeated on call leaves the flag set.
    EXPECT_TRUE(active.load());
}

// A burst of non-finite or absurd samples may spoil the output for a while, but
// once the input is clean the engine ends up where an undisturbed one is.
TEST_F(SpectralDynamicsTest, RecoversFromNonFiniteOrHugeInput)
{
    // NaN, both infinities and a finite value too large to process normally.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e30f };
    bands[0] = bell(1000.0, 1.0, -30.0, -12.0, 20.0);
    bands[1] = tilt(-40.0, 6.0, 2.0);

    // Four seconds of signal leave time for recovery long after the 300-sample burst at 5000.
    const int length = 4 * 48000, burstAt = 5000, burstLength = 300;
    const Signal clean = sine(loudBin, 0.5f, length) + noise(0.05f, length, 11u);

    // A second engine processes the clean signal with the same bands, giving the reference output.
    SpectralDynamics undisturbed;
    undisturbed.prepare(fs);
    const Signal expected = runThrough(undisturbed, bands, { clean })[0];

    for (float value : bad)
    {
        SCOPED_TRACE(value);
        // Each bad value is tested from a cleared engine.
        engine->reset();
        Signal in = clean;
        for (int n = burstAt; n < burstAt + burstLength; ++n)
            in[static_cast<size_t>(n)] = value;
        const auto out = run({ in, in });

        // Finite again once the burst has left the frames and the overlap-add.
        for (size_t n = burstAt + burstLength + 2 * latency; n < out[0].size(); ++n)
            ASSERT_TRUE(std::isfinite(out[0][n]) && std::isfinite(out[1][n])) << "sample " << n;

        // Over the last 4096 samples, the disturbed engine must be within 1e-3 of the reference.
        float err = 0.0f;
        for (size_t n = out[0].size() - 4096; n < out[0].size(); ++n)
            err = std::max(err, std::abs(out[0][n] - expected[n]));
        EXPECT_LT(err, 1.0e-3f);
        // The published per-bin reductions must also be finite after recovery.
        for (const auto& v : engine->reductionDb)
            ASSERT_TRUE(std::isfinite(v.load()));
    }
}

//==============================================================================
namespace
{
// Parameter storage for readBands: one atomic float per band and column, with a pointer table into
// it.
struct BandStore
{
    // All values start at 0, so a band counts as unused until used is set.
    std::array<std::array<std::atomic<float>, rd::BandCol::count>, rd::numBands> values {};
    rd::BandParamTable table {};

    // The table points into this object's own values, so the store must outlive any use of the
    // table.
    BandStore()
    {
        for (size_t b = 0; b < values.size(); ++b)
            for (size_t c = 0; c < values[b].size(); ++c)
                table[b][c] = &values[b][c];
    }

    void set(int band, int col, float v) { values[static_cast<size_t>(band)][static_cast<size_t>(col)].store(v); }
};
} // namespace

// Band 4 qualifies only when it is used, not bypassed, dynamic, spectral and of a shape that
// carries gain.
TEST(SpectralBandRecords, QualifyOnlyUsedUnbypassedSpectralDynamicGainShapes)
{
    using namespace rd::BandCol;
    struct Case { const char* name; int col; float value; bool enabled; };
    const Case cases[] = {
        { "qualifying Bell", shape, 0.0f, true },
        { "Low Shelf", shape, 1.0f, true },
        { "High Shelf", shape, 3.0f, true },
        { "Tilt Shelf", shape, 7.0f, true },
        { "Low Cut carries no gain", shape, 2.0f, false },
        { "Notch carries no gain", shape, 5.0f, false },
        { "Band Pass carries no gain", shape, 6.0f, false },
        { "not used", used, 0.0f, false },
        { "bypassed", bypass, 1.0f, false },
        { "not dynamic", dyn, 0.0f, false },
        { "not spectral", spec, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BandStore store;
        // Every band is first made a used, dynamic, spectral Bell; then every band except 4 is
        // marked unused, so band 4 alone can qualify.
        for (int b = 0; b < rd::numBands; ++b)
        {
            store.set(b, used, 1.0f);
            store.set(b, dyn, 1.0f);
            store.set(b, spec, 1.0f);
        }
        // The band under test gets the one change that each case examines.
        store.set(4, c.col, c.value); // the band under test; the others stay spectral Bells
        for (int b = 0; b < rd::numBands; ++b)
            if (b != 4)
                store.set(b, used, 0.0f);

        SpectralDynamics::Bands bands;
        // The identity modulation returns each value unchanged; a scale of 100 leaves the range as
        // set.
        const bool any = SpectralDynamics::readBands(store.table, 100.0f, [](int, float v) { return v; }, bands);
        EXPECT_EQ(any, c.enabled);
        EXPECT_EQ(bands[4].enabled, c.enabled);
        // No other band may be enabled, whatever band 4 does.
        for (int b = 0; b < rd::numBands; ++b)
            EXPECT_EQ(bands[static_cast<size_t>(b)].enabled, b == 4 && c.enabled) << "band " << b;
    }
}

TEST(SpectralBandRecords, CarryModulatedFrequencyAndQAndScaledRange)
{
    using namespace rd::BandCol;
    BandStore store;
    const int band = 7;
    store.set(band, used, 1.0f);
    store.set(band, dyn, 1.0f);
    store.set(band, spec, 1.0f);
    store.set(band, sc, 1.0f);
    store.set(band, shape, 3.0f);
    store.set(band, freq, 2000.0f);
    store.set(band, q, 2.0f);
    store.set(band, gain, 9.0f);
    store.set(band, thresh, -18.0f);
    store.set(band, range, -8.0f);
    store.set(band, ratio, 4.0f);
    store.set(band, attack, 3.0f);
    store.set(band, release, 250.0f);

    // Modulation adds the target number so the right target is visible.
    const auto modulated = [](int target, float v) { return v + static_cast<float>(target); };

    // The scale multiplies the range by scale / 100: -8 becomes -8, +8, 0 and -4 across these
    // cases.
    for (const float scale : { 100.0f, -100.0f, 0.0f, 50.0f })
    {
        SCOPED_TRACE(scale);
        SpectralDynamics::Bands bands;
        // Band 7 qualifies, so readBands reports at least one band.
        ASSERT_TRUE(SpectralDynamics::readBands(store.table, scale, modulated, bands));
        const auto& b = bands[band];
        EXPECT_TRUE(b.enabled);
        EXPECT_TRUE(b.useSidechain);
        EXPECT_EQ(b.shape, 3);
        // Frequency uses modulation target 3 · band and Q uses 3 · band + 2; threshold, ratio and
        // times come through unmodulated.
        EXPECT_DOUBLE_EQ(b.freq, 2000.0 + 3 * band);
        EXPECT_DOUBLE_EQ(b.q, 2.0 + 3 * band + 2);
        EXPECT_DOUBLE_EQ(b.thresholdDb, -18.0);
        EXPECT_DOUBLE_EQ(b.rangeDb, -8.0 * scale / 100.0);
        EXPECT_DOUBLE_EQ(b.ratio, 4.0);
        EXPECT_DOUBLE_EQ(b.attackMs, 3.0);
        EXPECT_DOUBLE_EQ(b.releaseMs, 250.0);
    }
}
