/*
 * Tests AnalyzerFifo, a ring that stores the average of the channels pushed into it, and
 * SpectrumCurve, which turns the ring's contents into a dB curve and, when asked, a learned
 * long-term power spectrum. The FIFO tests set writePos, readPos and buffer directly to place the
 * ring's ends, and one test runs a real producer and consumer thread. The SpectrumCurveTest
 * fixture pushes sines into its own FIFO and calls update. Those tests check the peak bin and
 * level, the fall rule, when transforms happen, the learned averages and recovery from non-finite
 * input.
 */
#include <gtest/gtest.h>

#include "dsp/AnalyzerFifo.h"
#include "dsp/SpectrumCurve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Consecutive values start, start+1, and so on, so any position error shows up as a wrong value.
std::vector<float> ramp(int count, float start = 0.0f)
{
    std::vector<float> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        v[static_cast<size_t>(i)] = start + static_cast<float>(i);
    return v;
}

// Pushes one channel, whose average is the samples themselves.
void pushMono(AnalyzerFifo& fifo, const std::vector<float>& samples)
{
    const float* channels[] = { samples.data() };
    fifo.push(channels, 1, static_cast<int>(samples.size()));
}

std::vector<float> drain(AnalyzerFifo& fifo)
{
    std::vector<float> out;
    // 333 does not divide the ring size, so the chunks fall across the wrap point at varying
    // offsets.
    float chunk[333];
    while (const int n = fifo.pop(chunk, 333))
        out.insert(out.end(), chunk, chunk + n);
    return out;
}

// Index of the first difference, or -1; keeps failure output readable for long streams.
long firstMismatch(const std::vector<float>& a, const std::vector<float>& b)
{
    const auto n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    // When one stream is a prefix of the other, the answer is the shorter length: {1,2} against
    // {1,2,3} gives 2.
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}
} // namespace

TEST(AnalyzerFifo, FullRingKeepsTheOldestAndDropsTheRest)
{
    AnalyzerFifo fifo;
    // Of the 40000 samples only the first 32767 fit, because a full ring of 32768 slots keeps one
    // empty. The newest samples are the ones dropped.
    pushMono(fifo, ramp(40000));
    EXPECT_EQ(fifo.writePos.load(), 32767);

    pushMono(fifo, ramp(100, 50000.0f));
    EXPECT_EQ(fifo.writePos.load(), 32767) << "a full ring must accept nothing";

    EXPECT_EQ(firstMismatch(drain(fifo), ramp(32767)), -1);

    // Both positions now sit one before the end: the next write and read wrap.
    pushMono(fifo, ramp(5, 7.0f));
    // After the drain both positions are 32767. Writing 5 fills slot 32767 and slots 0 to 3, so
    // the next write goes to slot 4.
    EXPECT_EQ(fifo.writePos.load(), 4);
    EXPECT_EQ(firstMismatch(drain(fifo), ramp(5, 7.0f)), -1);
    EXPECT_EQ(fifo.readPos.load(), 4);
}

TEST(AnalyzerFifo, PushSplitsAtTheEndOfTheRing)
{
    const auto input = ramp(20, 1.0f);

    for (const int numChannels : { 1, 2, 3 }) // each averaging path has its own loop
    {
        SCOPED_TRACE(testing::Message() << numChannels << " channels");
        const std::vector<const float*> channels(static_cast<size_t>(numChannels), input.data());

        AnalyzerFifo fifo;
        // With readPos at 100 there are (100 - 32760 - 1 + 32768) = 107 free slots, enough for all
        // 20 samples.
        fifo.writePos = 32760;
        fifo.readPos = 100;
        fifo.push(channels.data(), numChannels, 20);

        // Slots 32760 to 32767 take the first 8 samples, and slots 0 to 11 take the other 12, so
        // writePos ends at 12. The check on slot 12 shows that nothing spilled past it.
        EXPECT_EQ(fifo.writePos.load(), 12);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(fifo.buffer[static_cast<size_t>(32760 + i)], 1.0f + static_cast<float>(i));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(fifo.buffer[static_cast<size_t>(i)], 9.0f + static_cast<float>(i));
        EXPECT_EQ(fifo.buffer[12], 0.0f);

        // Moving readPos back to the start of this write makes the drain return exactly the 20
        // samples written.
        fifo.readPos = 32760;
        EXPECT_EQ(firstMismatch(drain(fifo), input), -1);
    }
}

TEST(AnalyzerFifo, WritesTheChannelAverage)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> channels;
        std::vector<float> expected;
    };
    const Case cases[] = {
        { "mono passes through", { { 0.5f, -1.0f, 3.0f } }, { 0.5f, -1.0f, 3.0f } },
        { "opposite stereo cancels", { { 1.0f, 1.0f, 1.0f }, { -1.0f, -1.0f, -1.0f } }, { 0.0f, 0.0f, 0.0f } },
        { "stereo averages per sample", { { 0.25f, 1.0f, -2.0f }, { 0.75f, 0.0f, 4.0f } }, { 0.5f, 0.5f, 1.0f } },
        { "three channels", { { 1.0f, 3.0f, 0.5f }, { 2.0f, 0.0f, 0.5f }, { 6.0f, -6.0f, 0.5f } }, { 3.0f, -1.0f, 0.5f } },
        { "no channels writes nothing", {}, {} },
    };

    for (const auto& c : cases)
    {
        AnalyzerFifo fifo;
        std::vector<const float*> pointers;
        for (const auto& ch : c.channels)
            pointers.push_back(ch.data());

        // The no-channel case must leave writePos at 0 even though three samples are asked for.
        fifo.push(pointers.data(), static_cast<int>(pointers.size()), 3); // every case has three samples
        EXPECT_EQ(fifo.writePos.load(), static_cast<int>(c.expected.size())) << c.name;
        EXPECT_EQ(drain(fifo), c.expected) << c.name;
    }
}

// A real producer and consumer thread. Every sample carries its stream index,
// so the consumer's stream must equal exactly what the producer saw accepted:
// any loss, duplication, reordering or dropping of older instead of newer
// samples shows up as a mismatch.
TEST(AnalyzerFifo, MovesSamplesBetweenThreadsInOrder)
{
    constexpr int capacity = 1000; // small and not a power of two: many wraps and full rings
    constexpr int total = 200000;

    for (const bool waitForSpace : { true, false })
    {
        SCOPED_TRACE(waitForSpace ? "producer waits for space" : "producer never waits");
        AnalyzerFifo fifo(capacity);
        std::atomic<bool> producerDone { false };
        std::atomic<int> started { 0 };
        auto startTogether = [&started] {
            ++started;
            while (started.load() < 2)
                std::this_thread::yield();
        };
        std::vector<float> accepted, received;
        accepted.reserve(total);
        received.reserve(total);

        std::thread producer([&] {
            std::mt19937 rng(1234);
            std::uniform_int_distribution<int> blockSize(1, 700);
            std::vector<float> left(700), right(700);
            startTogether();
            for (int start = 0; start < total;)
            {
                const int n = std::min(blockSize(rng), total - start);
                // Stereo whose average is exactly the stream index.
                for (int i = 0; i < n; ++i)
                {
                    const auto v = static_cast<float>(start + i);
                    left[static_cast<size_t>(i)] = v + 0.5f;
                    right[static_cast<size_t>(i)] = v - 0.5f;
                }

                // Free space is (readPos - writePos + capacity - 1) % capacity. With readPos 10
                // and writePos 990 that is (10 - 990 + 999) % 1000 = 19, so a block of 20 waits.
                const int before = fifo.writePos.load();
                if (waitForSpace)
                    while ((fifo.readPos.load() - before + capacity - 1) % capacity < n)
                        std::this_thread::yield();

                const float* channels[] = { left.data(), right.data() };
                fifo.push(channels, 2, n);

                // Only this thread moves writePos, so its advance is exactly the prefix of the
                // block the ring took. A block is at most 700 samples, below the capacity, so the
                // modulo cannot wrap back to zero.
                const int took = (fifo.writePos.load() - before + capacity) % capacity;
                for (int i = 0; i < took; ++i)
                    accepted.push_back(static_cast<float>(start + i));
                start += n;
                std::this_thread::yield(); // let the consumer interleave; overflow still happens
            }
            producerDone = true;
        });

        std::thread consumer([&] {
            std::mt19937 rng(99);
            std::uniform_int_distribution<int> chunkSize(1, 900);
            std::vector<float> chunk(900);
            startTogether();
            for (;;)
            {
                // Read before popping: once the producer is known to be done, an empty pop means
                // nothing more can arrive. Reading it afterwards could miss samples pushed just
                // before the flag was set.
                const bool finished = producerDone.load();
                const int n = fifo.pop(chunk.data(), chunkSize(rng));
                received.insert(received.end(), chunk.begin(), chunk.begin() + n);
                if (n == 0)
                {
                    if (finished)
                        break;
                    std::this_thread::yield();
                }
            }
        });

        producer.join();
        consumer.join();

        if (waitForSpace)
        {
            // Only the waiting producer is sure to have every block accepted. The other one may
            // lose blocks to a full ring.
            EXPECT_EQ(accepted.size(), static_cast<size_t>(total));
        }
        EXPECT_FALSE(received.empty());
        EXPECT_EQ(firstMismatch(received, accepted), -1)
            << "received " << received.size() << " of " << accepted.size() << " accepted";
    }
}

namespace
{
class SpectrumCurveTest : public testing::Test
{
protected:
    AnalyzerFifo fifo;
    SpectrumCurve curve;
    double rate = 48000.0; // of the pushed tones
    double phase = 0.0;

    // With 4096 points, bin 85 at 48 kHz is about 996 Hz, and 1000 Hz falls at 85.33.
    static double binFrequency(double bin, double sampleRate) { return bin * sampleRate / SpectrumCurve::fftSize; }

    // The phase carries over between calls, so successive pushes continue one unbroken sine.
    void pushSine(double hz, float amplitude, int count)
    {
        std::vector<float> samples(static_cast<size_t>(count));
        const double step = 2.0 * juce::MathConstants<double>::pi * hz / rate;
        for (auto& s : samples)
        {
            s = amplitude * static_cast<float>(std::sin(phase));
            phase += step;
        }
        pushMono(fifo, samples);
    }

    void pushSilence(int count) { pushMono(fifo, std::vector<float>(static_cast<size_t>(count), 0.0f)); }

    int peakBin() const
    {
        return static_cast<int>(std::max_element(curve.curveDb.begin(), curve.curveDb.end()) - curve.curveDb.begin());
    }
};
} // namespace

TEST_F(SpectrumCurveTest, SineLandsInItsBinAtItsLevel)
{
    struct Case
    {
        double sampleRate, hz;
        float amplitude;
        int bin;
        float levelDb, toleranceDb;
    };
    const Case cases[] = {
        { 48000.0, 1000.0, 1.0f, 85, 0.0f, 1.0f },                        // between bins: Hann scalloping
        { 48000.0, binFrequency(100, 48000.0), 1.0f, 100, 0.0f, 0.05f },  // exactly on a bin
        { 44100.0, binFrequency(300, 44100.0), 0.5f, 300, -6.02f, 0.05f },
        { 96000.0, binFrequency(1500, 96000.0), 0.1f, 1500, -20.0f, 0.05f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.sampleRate);
        SpectrumCurve fresh;
        fresh.sampleRate = rate = c.sampleRate;
        pushSine(c.hz, c.amplitude, SpectrumCurve::fftSize);
        fresh.update(fifo);
        // The second transform starts mid-ring: a tone off the bin grid would
        // show a phase jump as broadband leakage unless the ring is unrolled.
        pushSine(c.hz, c.amplitude, SpectrumCurve::fftSize / 2);
        fresh.update(fifo);

        const auto& db = fresh.curveDb;
        const int peak = static_cast<int>(std::max_element(db.begin(), db.end()) - db.begin());
        EXPECT_EQ(peak, c.bin);
        EXPECT_NEAR(db[static_cast<size_t>(c.bin)], c.levelDb, c.toleranceDb);
        // A third of the tone's bin lies far from it, where a clean transform stays more than 60
        // dB down.
        EXPECT_LT(db[static_cast<size_t>(c.bin / 3)], c.levelDb - 60.0f) << "leakage far from the tone";
    }
}

TEST_F(SpectrumCurveTest, RisesAtOnceAndFallsByAtMostOneAndAHalfDecibels)
{
    curve.sampleRate = rate;
    const double hz = binFrequency(200, rate);
    pushSine(hz, 1.0f, SpectrumCurve::fftSize);
    curve.update(fifo);
    // The bin-200 level from this first transform is the starting point for the falls checked
    // below.
    const float peak = curve.curveDb[200];
    ASSERT_NEAR(peak, 0.0f, 0.05f);

    // Silence arriving: one transform, one 1.5 dB step.
    pushSilence(SpectrumCurve::fftSize);
    curve.update(fifo);
    // The new silent frame is far below the curve, so the bin falls by exactly the 1.5 dB limit.
    EXPECT_FLOAT_EQ(curve.curveDb[200], peak - 1.5f);

    // Nothing arriving at all: another step per update, down to the floor.
    const auto before = curve.curveDb;
    curve.update(fifo);
    for (size_t k = 0; k < before.size(); ++k)
        ASSERT_FLOAT_EQ(curve.curveDb[k], std::max(before[k] - 1.5f, -120.0f)) << "bin " << k;

    for (int i = 0; i < 100; ++i)
        curve.update(fifo);
    EXPECT_EQ(*std::max_element(curve.curveDb.begin(), curve.curveDb.end()), -120.0f);
    EXPECT_EQ(*std::min_element(curve.curveDb.begin(), curve.curveDb.end()), -120.0f);

    pushSine(hz, 1.0f, SpectrumCurve::fftSize);
    curve.update(fifo);
    EXPECT_NEAR(curve.curveDb[200], 0.0f, 0.05f);
}

TEST_F(SpectrumCurveTest, TransformsOnlyAfter1024NewSamplesAndAtMostOncePerUpdate)
{
    curve.sampleRate = rate;
    curve.setLearning(true);

    pushSine(1000.0, 1.0f, 3 * SpectrumCurve::fftSize);
    curve.update(fifo);
    // Three frames' worth of samples but only one update gives a single transform, while all 12288
    // samples are counted.
    EXPECT_EQ(curve.learnedFrames, 1);
    EXPECT_EQ(curve.learnedSamples, 3.0 * SpectrumCurve::fftSize);

    const auto curveBefore = curve.curveDb;
    const auto powerBefore = curve.learnedPower;
    pushSine(3000.0, 1.0f, 1023);
    // The 1023 new samples are one short of 1024, so neither the curve nor the power changes,
    // though the sample count grows.
    curve.update(fifo);
    EXPECT_EQ(curve.curveDb, curveBefore);
    EXPECT_EQ(curve.learnedPower, powerBefore);
    EXPECT_EQ(curve.learnedFrames, 1);
    EXPECT_EQ(curve.learnedSamples, 3.0 * SpectrumCurve::fftSize + 1023);

    pushSine(3000.0, 1.0f, 1);
    curve.update(fifo);
    EXPECT_EQ(curve.learnedFrames, 2);
    EXPECT_NE(curve.curveDb, curveBefore);
}

TEST_F(SpectrumCurveTest, LearnsTheLongTermPowerSpectrum)
{
    curve.sampleRate = rate;
    // With nothing learned yet the average reads the -120 dB floor.
    EXPECT_EQ(curve.averageDb(20.0, 20000.0), -120.0f) << "nothing learned yet";

    curve.setLearning(true);
    for (int frame = 0; frame < 100; ++frame)
    {
        pushSine(binFrequency(200, rate), 0.5f, SpectrumCurve::fftSize);
        curve.update(fifo);
    }
    // The tone at amplitude 0.5 has power 0.25, and each Hann neighbour has a quarter of that,
    // 0.0625. The three-bin mean is (0.25 + 0.125) / 3 = 0.125, which is -9.03 dB. The full range
    // spreads 1.5 x 0.25 = 0.375 over 2048 bins, giving -37.37 dB.
    ASSERT_EQ(curve.learnedFrames, 100);

    // Hann: the neighbouring bins carry half the amplitude, so the three-bin
    // mean is 3 dB below the tone, and all the window's energy (1.5 x the
    // tone's) spread over bins 1..2048 sets the full-range mean.
    struct Case
    {
        double lowBin, highBin;
        float expectedDb, toleranceDb;
    };
    const Case cases[] = {
        { 200.25, 199.75, -6.02f, 0.05f }, // both ends in bin 200
        { 199.5, 200.5, -9.03f, 0.1f },    // bins 199..201
        { 0.0, 1.0e6, -37.37f, 0.1f },  // clamped to bins 1..2048
        { 200.25, 150.0, -6.02f, 0.05f },  // high below low: the single bin at low
    };
    for (const auto& c : cases)
        EXPECT_NEAR(curve.averageDb(binFrequency(c.lowBin, rate), binFrequency(c.highBin, rate)), c.expectedDb,
                    c.toleranceDb)
            << c.lowBin << ".." << c.highBin;

    curve.setLearning(true);
    EXPECT_EQ(curve.learnedFrames, 100) << "switching on while on keeps the sums";

    // Switching off stops the sums from growing but leaves the learned average readable. Switching
    // on again from off clears the sums.
    curve.setLearning(false);
    pushSine(binFrequency(200, rate), 0.5f, SpectrumCurve::fftSize);
    curve.update(fifo);
    EXPECT_EQ(curve.learnedFrames, 100);
    EXPECT_NEAR(curve.averageDb(binFrequency(200.25, rate), binFrequency(199.75, rate)), -6.02f, 0.05f);

    curve.setLearning(true);
    EXPECT_EQ(curve.learnedFrames, 0);
    EXPECT_EQ(curve.learnedSamples, 0.0);
    EXPECT_EQ(*std::max_element(curve.learnedPower.begin(), curve.learnedPower.end()), 0.0);
    EXPECT_EQ(curve.averageDb(20.0, 20000.0), -120.0f);
}

TEST_F(SpectrumCurveTest, RecoversFromNonFiniteAndHugeInput)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    curve.sampleRate = rate;
    curve.setLearning(true);

    pushSine(1000.0, 1.0f, 2000);
    // Non-finite and extreme values sit between two 2000-sample stretches of tone, so the first
    // transform takes them in.
    pushMono(fifo, { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f,
                     std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() });
    pushSine(1000.0, 1.0f, 2000);
    curve.update(fifo);

    // Sixty updates at 1.5 dB each allow up to 90 dB of fall, enough for the burst to fade while
    // the tone holds bin 85.
    for (int i = 0; i < 60; ++i)
    {
        pushSine(1000.0, 1.0f, SpectrumCurve::fftSize);
        curve.update(fifo);
        for (const float db : curve.curveDb)
            ASSERT_TRUE(std::isfinite(db));
    }

    EXPECT_EQ(peakBin(), 85);
    EXPECT_LT(curve.curveDb[85], 0.5f) << "the burst has decayed away";
    EXPECT_LT(curve.curveDb[1000], -60.0f);
    EXPECT_TRUE(std::isfinite(curve.averageDb(20.0, 20000.0)));
}
