/*
 * Tests rd::LinearPhaseEq, whose designer thread polls a snapshot provider, designs FIR responses
 * and hands them to the audio thread. Free tests check designLinearPhaseFir's taps and
 * designLinearPhaseMatrix's four paths directly. Fixture tests run process() in odd-sized blocks
 * and wait on getDesignCount() or on installed response lengths. They then compare steady-state
 * sine output with the exact band magnitudes, delayed by getLatency(). SnapshotSource is the
 * mutex-guarded state the tests edit and the designer reads, and its call counter shows whether
 * the designer polled.
 */
#include <gtest/gtest.h>

#include "dsp/LinearPhaseEq.h"
#include "parameters/ChoiceLists.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// Generous: a loaded CI machine (or ThreadSanitizer) can be slow to design.
template <typename Predicate>
bool waitFor(Predicate&& done, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Other fields keep BandSettings' defaults; shape and placement are stored as their integer
// values.
rd::BandSettings band(rd::Shape shape, rd::Placement place, double freq, double gain, double q = 1.0)
{
    rd::BandSettings b;
    b.shape = static_cast<int>(shape);
    b.place = static_cast<int>(place);
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    return b;
}

// Linear magnitude at freq, taken as the product of the magnitudes of every section in the band's
// designed cascade.
double bandMagnitude(const rd::BandSettings& settings, double freq, double rate = sampleRate)
{
    const auto cascade = rd::designBand(settings, rate);
    double m = 1.0;
    for (int s = 0; s < cascade.numSections; ++s)
        m *= cascade.sections[s].magnitudeAt(freq, rate);
    return m;
}

// The designer's view of the equaliser, changed by the test thread and read
// on the designer thread.
struct SnapshotSource
{
    // Counts each call before taking the lock and returns a copy made under it, so the designer
    // sees an edit whole or not at all.
    rd::EqSnapshot get()
    {
        ++calls;
        const std::lock_guard<std::mutex> lock(mutex);
        return snapshot;
    }

    // Runs the edit under the same lock that get() uses.
    void change(const std::function<void(rd::EqSnapshot&)>& edit)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        edit(snapshot);
    }

    std::mutex mutex;
    rd::EqSnapshot snapshot;
    std::atomic<int> calls { 0 };
};

// Runs the engine over whole signals, in host blocks that are not a multiple
// of its internal slice.
void processSignals(rd::LinearPhaseEq& eq, std::vector<float>& left, std::vector<float>* right, int hostBlock = 333)
{
    const int total = static_cast<int>(left.size());
    for (int start = 0; start < total; start += hostBlock)
    {
        const int n = std::min(hostBlock, total - start);
        float* channels[] = { left.data() + start, right != nullptr ? right->data() + start : nullptr };
        eq.process(channels, right != nullptr ? 2 : 1, n);
    }
}

// Zeros, used to let time pass on the audio side so designs are taken and crossfades finish.
void processSilence(rd::LinearPhaseEq& eq, int numChannels, int numSamples)
{
    std::vector<float> left(static_cast<size_t>(numSamples), 0.0f), right(left);
    processSignals(eq, left, numChannels > 1 ? &right : nullptr);
}

// Waits until every path runs a response of the expected length, then plays
// out the convolver's crossfade so only the new responses are heard.
::testing::AssertionResult settle(rd::LinearPhaseEq& eq, std::array<int, 4> lengths, int numChannels = 2)
{
    const auto installed = [&]
    {
        // One internal slice of silence before each check gives the audio thread a chance to take
        // a waiting design.
        processSilence(eq, numChannels, rd::LinearPhaseEq::subBlockSize);
        for (int path = 0; path < (numChannels > 1 ? 4 : 1); ++path)
            if (eq.getActiveResponseLength(path) != lengths[static_cast<size_t>(path)])
                return false;
        return true;
    };

    if (! waitFor(installed))
        return ::testing::AssertionFailure() << "new responses were never installed; path 0 runs "
                                             << eq.getActiveResponseLength(0) << " taps";

    // 0.1 s is 4800 samples at 48 kHz.
    processSilence(eq, numChannels, static_cast<int>(0.1 * sampleRate));
    return ::testing::AssertionSuccess();
}

// Amplitude 0.5, starting from phase zero at sample 0.
std::vector<float> sine(double freq, int numSamples)
{
    std::vector<float> v(static_cast<size_t>(numSamples));
    for (int i = 0; i < numSamples; ++i)
        v[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * pi * freq * i / sampleRate));
    return v;
}

// How far the windowed design may stray from the exact response of smooth
// bands: the window smears the response over a few bins, so the error falls
// with the square of the FIR length (measured: about a third of this).
double toleranceFor(int firLength)
{
    const double ratio = 2048.0 / firLength;
    return 4e-3 * ratio * ratio + 2e-5;
}

// Largest deviation of out from gain x in delayed by `delay`, over the samples
// where the whole filter (centred delay samples back) sees the steady sine.
double steadyStateError(const std::vector<float>& in, const std::vector<float>& out, double gain, int delay, int firLength)
{
    double worst = 0.0;
    // With 4096 taps and latency L, checking starts at L + 2048, and out[n] is compared with
    // gain·in[n − L].
    for (size_t n = static_cast<size_t>(delay + firLength / 2); n < out.size(); ++n)
        worst = std::max(worst, std::abs(out[n] - gain * in[n - static_cast<size_t>(delay)]));
    return worst;
}

class LinearPhaseEqTest : public ::testing::Test
{
protected:
    // Every fixture test starts with the engine reading from source and prepared for stereo.
    void SetUp() override
    {
        eq.setSnapshotProvider([this] { return source.get(); });
        prepare(2);
    }

    void prepare(int numChannels)
    {
        eq.prepare(sampleRate, numChannels);
    }

    // Replaces the whole snapshot at the test sample rate. The listed bands fill slots 0, 1, 2 and
    // on in order, marked active, and every other slot stays inactive.
    void setBands(std::initializer_list<rd::BandSettings> bands, int numChannels = 2)
    {
        source.change([&](rd::EqSnapshot& s)
        {
            s = rd::EqSnapshot();
            s.sampleRate = sampleRate;
            s.numChannels = numChannels;
            int b = 0;
            for (const auto& settings : bands)
            {
                s.active[b] = true;
                s.bands[b++] = settings;
            }
        });
    }

    ::testing::AssertionResult waitForDesigns(int count)
    {
        // Callers pass the count seen before a change plus one.
        if (waitFor([&] { return eq.getDesignCount() >= count; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "only " << eq.getDesignCount() << " designs, expected " << count;
    }

    // Returns once the designer has looked at the current snapshot at least
    // once. Audio keeps running meanwhile: the designer does not poll while
    // the audio thread still has a design to take.
    ::testing::AssertionResult waitForFreshPoll()
    {
        const int base = source.calls.load();
        // Between checks, 64 samples of silence are processed so any pending design is taken and
        // the designer may poll again. Two calls past the base must be seen.
        if (waitFor([&] { processSilence(eq, 2, 64); return source.calls.load() >= base + 2; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the designer stopped polling";
    }

    SnapshotSource source;
    // Atomic because the provider that increments it runs on the designer thread.
    std::atomic<int> flips { 0 };
    rd::LinearPhaseEq eq; // last, so its thread stops before the rest goes
};
} // namespace

TEST(LinearPhaseFir, FlatResponseIsAUnitImpulseAtTheCentre)
{
    for (const int length : { 2048, 4096, 8192, 16384 })
    {
        SCOPED_TRACE(length);
        // A magnitude of 1 in all length/2 + 1 bins, from 0 Hz to Nyquist, must give a single 1 at
        // tap length/2. That centre is the delay of half the length.
        const auto taps = rd::designLinearPhaseFir(std::vector<double>(static_cast<size_t>(length / 2 + 1), 1.0), length);
        ASSERT_EQ(taps.size(), static_cast<size_t>(length));

        for (int j = 0; j < length; ++j)
            ASSERT_NEAR(taps[static_cast<size_t>(j)], j == length / 2 ? 1.0f : 0.0f, 1e-5f) << "tap " << j;
    }
}

TEST(LinearPhaseFir, TapsAreSymmetricAboutTheCentreAndMatchTheResponse)
{
    constexpr int length = 4096;
    const rd::BandSettings bell = band(rd::Shape::bell, rd::Placement::stereo, 2000.0, 9.0, 0.7);
    std::vector<double> magnitude(length / 2 + 1);
    for (size_t k = 0; k < magnitude.size(); ++k)
        magnitude[k] = bandMagnitude(bell, static_cast<double>(k) * sampleRate / length);

    const auto taps = rd::designLinearPhaseFir(magnitude, length);

    EXPECT_EQ(taps[0], 0.0f) << "the window's first point is zero";
    // Taps mirror about length/2. In an even length, tap 0 has no partner, so the loop stops short
    // of it.
    for (int k = 1; k < length / 2; ++k)
        ASSERT_NEAR(taps[static_cast<size_t>(length / 2 + k)], taps[static_cast<size_t>(length / 2 - k)], 1e-6f) << "k " << k;

    // Zero-phase response of the symmetric filter at a few frequencies.
    for (const double freq : { 0.0, 500.0, 2000.0, 7000.0 })
    {
        const double w = 2.0 * pi * freq / sampleRate;
        // With symmetric taps the response is the real value h[c] + 2·Σ h[c+k]·cos(wk); the zero
        // tap 0 adds nothing.
        double response = taps[length / 2];
        for (int k = 1; k < length / 2; ++k)
            response += 2.0 * taps[static_cast<size_t>(length / 2 + k)] * std::cos(w * k);
        EXPECT_NEAR(response, bandMagnitude(bell, freq), 2e-3) << freq << " Hz";
    }
}

TEST(LinearPhaseMatrix, PlacementsFillTheFourPaths)
{
    constexpr int length = 2048;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        rd::Placement place;
        int numChannels;
        bool active;
        double gain;
        // Each path as a function of the band's magnitude m.
        std::array<std::function<double(double)>, 4> expected;
    };

    // For mid, the direct paths carry (m+1)/2 and the cross paths (m−1)/2, and side flips the
    // cross sign. At m = 2, mid gives 1.5 and 0.5.
    const auto one = [](double) { return 1.0; };
    const auto zero = [](double) { return 0.0; };
    const auto m = [](double v) { return v; };
    const auto halfSum = [](double v) { return (v + 1.0) / 2.0; };
    const auto halfDifference = [](double v) { return (v - 1.0) / 2.0; };
    const auto halfDifferenceSide = [](double v) { return (1.0 - v) / 2.0; };

    const Case cases[] = {
        { "stereo", rd::Placement::stereo, 2, true, 6.0, { m, zero, zero, m } },
        { "left", rd::Placement::left, 2, true, 6.0, { m, zero, zero, one } },
        { "right", rd::Placement::right, 2, true, 6.0, { one, zero, zero, m } },
        { "mid", rd::Placement::mid, 2, true, 6.0, { halfSum, halfDifference, halfDifference, halfSum } },
        { "side", rd::Placement::side, 2, true, -6.0, { halfSum, halfDifferenceSide, halfDifferenceSide, halfSum } },
        { "mid on a mono signal acts on it whole", rd::Placement::mid, 1, true, 6.0, { m, zero, zero, m } },
        { "right on a mono signal acts on it whole", rd::Placement::right, 1, true, 6.0, { m, zero, zero, m } },
        { "inactive band", rd::Placement::stereo, 2, false, 6.0, { one, zero, zero, one } },
        { "non-finite gain", rd::Placement::stereo, 2, true, nan, { one, zero, zero, one } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        rd::EqSnapshot snapshot;
        snapshot.sampleRate = sampleRate;
        snapshot.numChannels = c.numChannels;
        // Only slot 5 is set, away from the first slot.
        snapshot.active[5] = c.active;
        snapshot.bands[5] = band(rd::Shape::bell, c.place, 1000.0, c.gain);

        const auto matrix = rd::designLinearPhaseMatrix(snapshot, length);

        for (size_t path = 0; path < 4; ++path)
        {
            ASSERT_EQ(matrix[path].size(), static_cast<size_t>(length / 2 + 1));
            // DC, bins 43 and 100, and Nyquist; with 2048 taps, bin 43 is about 1008 Hz, near the
            // bell's centre.
            for (const int k : { 0, 43, 100, length / 2 })
            {
                const double freq = k * sampleRate / length;
                // A NaN gain must count as flat, so every path is expected at magnitude 1 or 0.
                const double magnitude = std::isfinite(c.gain) ? bandMagnitude(snapshot.bands[5], freq) : 1.0;
                EXPECT_NEAR(matrix[path][static_cast<size_t>(k)], c.expected[path](magnitude), 1e-12)
                    << "path " << path << " bin " << k;
            }
        }
    }
}

TEST_F(LinearPhaseEqTest, LatencyIsHalfTheFirLength)
{
    // Fixed buffering added on top of the FIR's half length.
    const int buffered = rd::LinearPhaseEq::convolutionLatency;
    // Resolutions 0 to 3 give 2048, 4096, 8192 and 16384 taps.
    const int expected[] = { 1024, 2048, 4096, 8192 };
    for (int r = 0; r < 4; ++r)
    {
        eq.setResolution(r);
        EXPECT_EQ(eq.getLatency(), expected[r] + buffered) << "resolution " << r;
    }

    eq.setResolution(9);
    EXPECT_EQ(eq.getLatency(), 8192 + buffered) << "an index beyond the list designs at the last entry";
    // Negative indices design at the first entry.
    eq.setResolution(-3);
    EXPECT_EQ(eq.getLatency(), 1024 + buffered);
}

TEST_F(LinearPhaseEqTest, BeforeTheFirstDesignEachChannelIsDelayedByTheLatencyUnmixed)
{
    // Bands that would be heard if anything were designed.
    setBands({ band(rd::Shape::bell, rd::Placement::stereo, 1000.0, 12.0), band(rd::Shape::bell, rd::Placement::mid, 300.0, 12.0) });

    for (int r = 0; r < 4; ++r)
    {
        SCOPED_TRACE(r);
        eq.setEnabled(false); // Linear Phase off: the designer does not even ask for a snapshot
        eq.setResolution(r);
        prepare(2);

        const int latency = eq.getLatency();
        ASSERT_EQ(latency, rd::LinearPhaseEq::firLengthForResolution(r) / 2 + rd::LinearPhaseEq::convolutionLatency);

        std::mt19937 rng(42u + static_cast<unsigned>(r));
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        // Noise fills the first 2000 left samples and a single impulse sits at right sample 7.
        // Each channel must come out shifted by exactly latency, with nothing leaking across.
        const int total = latency + 3000;
        std::vector<float> leftIn(static_cast<size_t>(total)), rightIn(leftIn.size(), 0.0f);
        for (int i = 0; i < 2000; ++i)
            leftIn[static_cast<size_t>(i)] = noise(rng);
        rightIn[7] = 1.0f;

        auto left = leftIn, right = rightIn;
        processSignals(eq, left, &right);

        for (int n = 0; n < total; ++n)
        {
            const size_t i = static_cast<size_t>(n);
            const float expectedLeft = n >= latency ? leftIn[i - static_cast<size_t>(latency)] : 0.0f;
            const float expectedRight = n >= latency ? rightIn[i - static_cast<size_t>(latency)] : 0.0f;
            ASSERT_NEAR(left[i], expectedLeft, 1e-5f) << "left, sample " << n;
            ASSERT_NEAR(right[i], expectedRight, 1e-5f) << "right, sample " << n;
        }
    }

    // The engine was never enabled, so the provider was never called and no design was made.
    EXPECT_EQ(source.calls.load(), 0);
    EXPECT_EQ(eq.getDesignCount(), 0);
}

TEST_F(LinearPhaseEqTest, MonoBeforeTheFirstDesignIsDelayedByTheLatency)
{
    prepare(1);
    const auto latency = static_cast<size_t>(eq.getLatency());
    std::vector<float> in(latency + 4000, 0.0f);
    // The impulses at 3 and 100 must reappear at latency + 3 and latency + 100.
    in[3] = 1.0f;
    in[100] = -0.5f;
    auto out = in;
    processSignals(eq, out, nullptr);

    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_NEAR(out[n], n >= latency ? in[n - latency] : 0.0f, 1e-5f) << n;
}

TEST_F(LinearPhaseEqTest, DesignedResponseIsTheBandMagnitudeDelayedByTheLatency)
{
    const rd::BandSettings bands[] = {
        band(rd::Shape::bell, rd::Placement::stereo, 1000.0, 6.0, 1.0),
        band(rd::Shape::lowShelf, rd::Placement::left, 150.0, -5.0, 0.7),
        band(rd::Shape::highShelf, rd::Placement::right, 6000.0, 4.0, 0.7),
        band(rd::Shape::highCut, rd::Placement::stereo, 16000.0, 0.0, 1.0),
    };

    for (int r = 0; r < 4; ++r)
    {
        SCOPED_TRACE(r);
        const int designsBefore = eq.getDesignCount();
        eq.setResolution(r);
        // Slots 0 to 3. The left and right shelves make the two direct paths differ while the
        // cross paths stay at length 1.
        setBands({ bands[0], bands[1], bands[2], bands[3] });
        eq.setEnabled(true);
        ASSERT_TRUE(waitForDesigns(designsBefore + 1));

        const int length = rd::LinearPhaseEq::firLengthForResolution(r);
        ASSERT_TRUE(settle(eq, { length, 1, 1, length }));
        const int latency = eq.getLatency();

        for (const double freq : { 400.0, 1000.0, 2500.0, 9000.0 })
        {
            SCOPED_TRACE(freq);
            // Each band multiplies every channel it reaches: stereo bands reach both channels, and
            // left or right bands reach only their own.
            double leftGain = 1.0, rightGain = 1.0;
            for (const auto& b : bands)
            {
                const double m = bandMagnitude(b, freq);
                if (b.place != static_cast<int>(rd::Placement::right))
                    leftGain *= m;
                if (b.place != static_cast<int>(rd::Placement::left))
                    rightGain *= m;
            }

            // Room for the latency, one full FIR length of settling and 4096 measured samples.
            const auto in = sine(freq, latency + length + 4096);
            auto left = in, right = in;
            processSignals(eq, left, &right);

            EXPECT_LT(steadyStateError(in, left, leftGain, latency, length), toleranceFor(length));
            EXPECT_LT(steadyStateError(in, right, rightGain, latency, length), toleranceFor(length));

            // One FIR length of silence empties the filter so one tone does not spill into the
            // next measurement.
            processSilence(eq, 2, length);
        }
    }
}

TEST_F(LinearPhaseEqTest, MidBandFeedsTheOtherChannelAndItsPathsGoQuietWhenRemoved)
{
    const int length = rd::LinearPhaseEq::firLengthForResolution(1);
    const int latency = eq.getLatency();
    const double freq = 2000.0;
    const auto in = sine(freq, latency + length + 4096);

    const double tolerance = toleranceFor(length);

    // Left in alone: left out = (mid + 1) / 2, right out = (mid - 1) / 2.
    // The direct paths keep their length from one design to the next, so a
    // new response cannot be told from the old one by its length: wait on
    // the output itself. A response that never arrives fails on the timeout.
    const auto check = [&](double expectedLeft, double expectedRight)
    {
        double leftError = 0.0, rightError = 0.0;
        // waitFor's result is ignored; the expectations below report the last errors measured.
        waitFor([&]
        {
            auto left = in;
            std::vector<float> right(in.size(), 0.0f);
            processSignals(eq, left, &right);
            leftError = steadyStateError(in, left, expectedLeft, latency, length);
            rightError = steadyStateError(in, right, expectedRight, latency, length);
            processSilence(eq, 2, length);
            return leftError < tolerance && rightError < tolerance;
        });
        EXPECT_LT(leftError, tolerance);
        EXPECT_LT(rightError, tolerance);
    };

    const auto midBell = band(rd::Shape::bell, rd::Placement::mid, freq, 6.0, 0.7);
    // m is the bell's gain at its own centre. If it reaches the full 6 dB (m ≈ 1.995), left
    // expects about 1.50 and right about 0.50.
    const double m = bandMagnitude(midBell, freq);

    eq.setEnabled(true);
    setBands({ midBell });
    ASSERT_TRUE(waitForDesigns(1));
    ASSERT_TRUE(settle(eq, { length, length, length, length }));
    {
        SCOPED_TRACE("mid band");
        check((m + 1.0) / 2.0, (m - 1.0) / 2.0);
    }

    auto stereoBell = midBell;
    stereoBell.place = static_cast<int>(rd::Placement::stereo);
    setBands({ stereoBell });
    ASSERT_TRUE(waitForDesigns(2));
    ASSERT_TRUE(settle(eq, { length, 1, 1, length }));
    {
        SCOPED_TRACE("the same band on both channels");
        // Stereo band: left gets m, and right, whose input is silent, gets nothing.
        check(m, 0.0);
    }

    // Back to mid, the cross paths return from length 1 to full length.
    setBands({ midBell });
    ASSERT_TRUE(waitForDesigns(3));
    ASSERT_TRUE(settle(eq, { length, length, length, length }));
    {
        SCOPED_TRACE("mid band again");
        check((m + 1.0) / 2.0, (m - 1.0) / 2.0);
    }
}

TEST_F(LinearPhaseEqTest, MonoAppliesEveryBandWhateverItsPlacement)
{
    prepare(1);
    const auto leftBell = band(rd::Shape::bell, rd::Placement::left, 1000.0, 6.0, 1.0);
    const auto sideBell = band(rd::Shape::bell, rd::Placement::side, 5000.0, -6.0, 1.0);
    setBands({ leftBell, sideBell }, 1);
    eq.setEnabled(true);
    ASSERT_TRUE(waitForDesigns(1));

    const int length = rd::LinearPhaseEq::firLengthForResolution(1);
    // Mono runs only path 0; the other paths hold no taps.
    ASSERT_TRUE(settle(eq, { length, 0, 0, 0 }, 1));

    for (const double freq : { 1000.0, 5000.0 })
    {
        SCOPED_TRACE(freq);
        const auto in = sine(freq, eq.getLatency() + length + 4096);
        auto out = in;
        processSignals(eq, out, nullptr);
        // At each probe frequency, the product of both bells' magnitudes.
        const double gain = bandMagnitude(leftBell, freq) * bandMagnitude(sideBell, freq);
        EXPECT_LT(steadyStateError(in, out, gain, eq.getLatency(), length), toleranceFor(length));
    }
}

TEST_F(LinearPhaseEqTest, OnlyChangesThatShapeTheResponseStartADesign)
{
    struct Change
    {
        const char* name;
        std::function<void(rd::EqSnapshot&)> edit;
        bool redesigns;
    };

    // Edits accumulate on one snapshot, each on top of those before it. The first six touch only
    // dynamics or band 9 while it is inactive; "band switched on" later activates that boosted
    // band.
    const Change changes[] = {
        { "threshold", [](rd::EqSnapshot& s) { s.bands[0].thresh = -40.0; }, false },
        { "range", [](rd::EqSnapshot& s) { s.bands[0].range = -12.0; }, false },
        { "dynamics on", [](rd::EqSnapshot& s) { s.bands[0].dynamic = true; }, false },
        { "sidechain", [](rd::EqSnapshot& s) { s.bands[0].sidechain = true; }, false },
        { "spectral", [](rd::EqSnapshot& s) { s.bands[0].spectral = true; }, false },
        { "gain of an inactive band", [](rd::EqSnapshot& s) { s.bands[9].gain = 12.0; }, false },
        { "gain", [](rd::EqSnapshot& s) { s.bands[0].gain = 3.5; }, true },
        { "frequency", [](rd::EqSnapshot& s) { s.bands[0].freq = 1200.0; }, true },
        { "q", [](rd::EqSnapshot& s) { s.bands[1].q = 2.0; }, true },
        { "shape", [](rd::EqSnapshot& s) { s.bands[1].shape = static_cast<int>(rd::Shape::highCut); }, true },
        { "slope", [](rd::EqSnapshot& s) { s.bands[1].slope = 4; }, true },
        { "placement", [](rd::EqSnapshot& s) { s.bands[0].place = static_cast<int>(rd::Placement::mid); }, true },
        { "band switched on", [](rd::EqSnapshot& s) { s.active[9] = true; }, true },
        { "band switched off", [](rd::EqSnapshot& s) { s.active[1] = false; }, true },
        { "channel count", [](rd::EqSnapshot& s) { s.numChannels = 1; }, true },
        { "sample rate", [](rd::EqSnapshot& s) { s.sampleRate = 44100.0; }, true },
    };

    setBands({ band(rd::Shape::bell, rd::Placement::stereo, 1000.0, 6.0), band(rd::Shape::lowCut, rd::Placement::stereo, 80.0, 0.0) });
    eq.setEnabled(true);
    ASSERT_TRUE(waitForDesigns(1));

    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        processSilence(eq, 2, 64); // takes the last design, so the designer polls again
        const int before = eq.getDesignCount();
        source.change(change.edit);

        if (change.redesigns)
        {
            EXPECT_TRUE(waitForDesigns(before + 1));
        }
        else
        {
            // Two fresh polls with an unchanged count show the edit was read and not designed.
            ASSERT_TRUE(waitForFreshPoll());
            EXPECT_EQ(eq.getDesignCount(), before);
        }
    }

    SCOPED_TRACE("resolution");
    processSilence(eq, 2, 64);
    const int before = eq.getDesignCount();
    // Resolution lives on the engine, not in the snapshot, yet it also triggers a design.
    eq.setResolution(0);
    EXPECT_TRUE(waitForDesigns(before + 1));
}

TEST_F(LinearPhaseEqTest, ANonFiniteBandIsIgnoredAndDoesNotRedesignEveryPoll)
{
    auto broken = band(rd::Shape::bell, rd::Placement::stereo, 1000.0, 6.0);
    broken.freq = std::numeric_limits<double>::quiet_NaN();
    setBands({ broken });
    eq.setEnabled(true);
    ASSERT_TRUE(waitForDesigns(1));

    processSilence(eq, 2, 64);
    // NaN never equals itself, so comparing fields plainly would see a change on every poll;
    // across two fresh polls the count must stay at one.
    ASSERT_TRUE(waitForFreshPoll());
    ASSERT_TRUE(waitForFreshPoll());
    EXPECT_EQ(eq.getDesignCount(), 1);

    // The band counts as flat: the design is a pure delay.
    const int length = rd::LinearPhaseEq::firLengthForResolution(1);
    ASSERT_TRUE(settle(eq, { length, 1, 1, length }));
    const auto in = sine(700.0, eq.getLatency() + length + 2048);
    auto left = in, right = in;
    processSignals(eq, left, &right);
    EXPECT_LT(steadyStateError(in, left, 1.0, eq.getLatency(), length), 1e-3);
}

TEST_F(LinearPhaseEqTest, NonFiniteInputDoesNotStickInTheFilters)
{
    const auto total = static_cast<size_t>(eq.getLatency() + 6000);
    // Constant inputs of 0.25 and -0.25, with NaN, infinity and 1e30 at samples 10 to 12. No
    // design is made, so the output is a delayed copy. Every output must stay finite, and from
    // latency + 20 on it must be the constant again.
    std::vector<float> left(total, 0.25f), right(total, -0.25f);
    left[10] = std::numeric_limits<float>::quiet_NaN();
    left[11] = std::numeric_limits<float>::infinity();
    right[12] = 1.0e30f;
    processSignals(eq, left, &right);

    for (size_t n = 0; n < left.size(); ++n)
    {
        ASSERT_TRUE(std::isfinite(left[n]) && std::isfinite(right[n])) << n;
        if (n >= static_cast<size_t>(eq.getLatency() + 20))
        {
            ASSERT_NEAR(left[n], 0.25f, 1e-5f) << n;
            ASSERT_NEAR(right[n], -0.25f, 1e-5f) << n;
        }
    }
}

TEST_F(LinearPhaseEqTest, PrepareRestartsTheDesignerAndForgetsTheLastDesign)
{
    setBands({ band(rd::Shape::bell, rd::Placement::stereo, 1000.0, 6.0) });
    eq.setEnabled(true);
    ASSERT_TRUE(waitForDesigns(1));
    processSilence(eq, 2, 64);

    // Preparing again must keep the thread running, and the unchanged bands are designed once
    // more.
    prepare(2);
    EXPECT_TRUE(eq.isThreadRunning());
    EXPECT_TRUE(waitForDesigns(2)) << "the same bands design again after preparation";

    eq.stop();
    EXPECT_FALSE(eq.isThreadRunning());
}

// Run under ThreadSanitizer: the designer keeps publishing while this thread
// plays audio, so every hand-over and engine swap is exercised.
TEST_F(LinearPhaseEqTest, LinearPhaseMailboxHandsDesignsToTheAudioThread)
{
    // Resolution 0, 2048 taps, the length settle expects at the end.
    eq.setResolution(0);
    prepare(2);

    eq.setSnapshotProvider([this]
    {
        auto snapshot = source.get();
        snapshot.bands[0].gain = (flips++ % 2 == 0) ? 6.0 : -6.0; // a new design every poll
        return snapshot;
    });
    setBands({ band(rd::Shape::bell, rd::Placement::stereo, 1000.0, 6.0), band(rd::Shape::bell, rd::Placement::mid, 3000.0, 3.0) });
    eq.setEnabled(true);

    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> left(256), right(256);

    // Each round plays 256 samples of noise. Output that is non-finite or larger than 10 ends the
    // wait early and fails below; otherwise the wait lasts until twelve designs exist.
    const bool enoughDesigns = waitFor([&]
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = noise(rng);
            right[i] = noise(rng);
        }
        float* channels[] = { left.data(), right.data() };
        eq.process(channels, 2, 256);
        for (size_t i = 0; i < left.size(); ++i)
            if (! std::isfinite(left[i]) || ! std::isfinite(right[i]) || std::abs(left[i]) > 10.0f || std::abs(right[i]) > 10.0f)
                return true; // fails below
        return eq.getDesignCount() >= 12;
    });

    EXPECT_TRUE(enoughDesigns);
    EXPECT_GE(eq.getDesignCount(), 12);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE(std::isfinite(left[i]) && std::abs(left[i]) <= 10.0f && std::isfinite(right[i]) && std::abs(right[i]) <= 10.0f) << i;

    // The mid band keeps all four paths running at full length.
    EXPECT_TRUE(settle(eq, { 2048, 2048, 2048, 2048 }));
}
