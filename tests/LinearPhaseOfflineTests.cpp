#include "AllocationCounter.h"
#include "LinearPhaseSupport.h"
#include "ProcessorHarness.h"
#include "SeededNoise.h"

#include "parameters/ChoiceLists.h"
#include "parameters/ParamIds.h"

#include <cmath>
#include <random>

// Hosts bounce faster than real time with the non-realtime flag on. A render
// must then play the linear-phase responses of the settings it is given from
// its first block, and follow automation from the block where it happens,
// however far the background designer lags behind.
namespace
{
constexpr double pi = 3.14159265358979323846;

void setBand(ResonidaProcessor& p, int band, rd::Shape shape, float freq, float gain, float q,
             rd::Placement place = rd::Placement::stereo)
{
    harness::setPlain(p.apvts, rd::bandParamID(band, "used"), 1.0f);
    harness::setPlain(p.apvts, rd::bandParamID(band, "shape"), static_cast<float>(shape));
    harness::setPlain(p.apvts, rd::bandParamID(band, "place"), static_cast<float>(place));
    harness::setPlain(p.apvts, rd::bandParamID(band, "freq"), freq);
    harness::setPlain(p.apvts, rd::bandParamID(band, "gain"), gain);
    harness::setPlain(p.apvts, rd::bandParamID(band, "q"), q);
}

void setLinearPhase(ResonidaProcessor& p, int resolution)
{
    harness::setPlain(p.apvts, "eq_mode", 2.0f);
    harness::setPlain(p.apvts, "lp_res", static_cast<float>(resolution));
}

juce::AudioBuffer<float> stereoSine(double freq, double rate, int samples, float amplitude)
{
    juce::AudioBuffer<float> buffer(2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = static_cast<float>(amplitude * std::sin(2.0 * pi * freq * i / rate));
        buffer.setSample(0, i, v);
        buffer.setSample(1, i, v);
    }
    return buffer;
}

juce::AudioBuffer<float> stereoNoise(int samples, unsigned seed)
{
    juce::AudioBuffer<float> buffer(2, samples);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto noise = testsignals::seededNoise(static_cast<size_t>(samples), 0.25f, seed + static_cast<unsigned>(ch));
        buffer.copyFrom(ch, 0, noise.data(), samples);
    }
    return buffer;
}

double rmsDb(const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
{
    double sum = 0.0;
    for (int i = start; i < start + numSamples; ++i)
        sum += static_cast<double>(buffer.getSample(channel, i)) * buffer.getSample(channel, i);
    return 10.0 * std::log10(sum / numSamples + 1.0e-30);
}

// Real-time silence until the design runs, then past the crossfade in whole blocks.
::testing::AssertionResult settleInRealtime(ResonidaProcessor& p, double rate, int block, int firLength)
{
    const int settleBlocks = (static_cast<int>(0.1 * rate) + block - 1) / block;
    return harness::settleLinearPhase(p, firLength, block, settleBlocks * block);
}
} // namespace

// A +12 dB bell at 1 kHz set, and at once a 1 kHz tone bounced: every sample
// after the reported latency is 12 dB up, as in Zero Latency.
TEST(LinearPhaseOffline, ABellSetJustBeforeABounceIsHeardFromTheFirstSampleAfterTheLatency)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    const auto input = stereoSine(1000.0, rate, static_cast<int>(2.0 * rate), 0.25f);
    const int window = static_cast<int>(0.1 * rate);
    const double inputDb = rmsDb(input, 0, 0, window);

    for (const int mode : { 0, 2 })
    {
        SCOPED_TRACE(mode == 0 ? "Zero Latency" : "Linear Phase");
        ResonidaProcessor p;
        harness::prepare(p, rate, block);
        harness::setPlain(p.apvts, "eq_mode", static_cast<float>(mode));
        setBand(p, 0, rd::Shape::bell, 1000.0f, 12.0f, 1.0f);
        p.setNonRealtime(true);

        auto out = input;
        harness::processInBlocks(p, out, block);
        const int latency = p.getLatencySamples();
        EXPECT_EQ(latency, mode == 0 ? 0 : 2048);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR(rmsDb(out, ch, latency, window) - inputDb, 12.0, 0.2) << "first 100 ms, channel " << ch;
            const int rest = out.getNumSamples() - latency;
            EXPECT_NEAR(rmsDb(out, ch, latency, rest) - inputDb, 12.0, 0.2) << "whole bounce, channel " << ch;
        }
    }
}

// A bounce in Linear Phase is what real time plays once the designer has
// caught up, from the first sample after the latency, at every resolution.
class LinearPhaseOfflineRender : public testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P(LinearPhaseOfflineRender, EqualsTheSettledRealtimeRenderFromTheFirstSampleAfterTheLatency)
{
    const auto [rate, resolution] = GetParam();
    const int firLength = rd::LinearPhaseEq::firLengthForResolution(resolution);
    constexpr int block = 512;

    ResonidaProcessor realtime, offline;
    for (auto* p : { &realtime, &offline })
    {
        harness::prepare(*p, rate, block);
        setLinearPhase(*p, resolution);
        setBand(*p, 0, rd::Shape::lowShelf, 150.0f, -4.0f, 0.7f);
        setBand(*p, 1, rd::Shape::bell, 1000.0f, 6.0f, 1.0f);
        setBand(*p, 2, rd::Shape::highShelf, 6000.0f, 3.0f, 0.7f);
        setBand(*p, 3, rd::Shape::bell, 3000.0f, -6.0f, 2.0f, rd::Placement::side);
    }
    ASSERT_TRUE(settleInRealtime(realtime, rate, block, firLength));
    offline.setNonRealtime(true);

    const int latency = firLength / 2 + rd::LinearPhaseEq::convolutionLatency;
    const auto input = stereoNoise(latency + static_cast<int>(0.25 * rate), 71u);
    auto heard = input, bounced = input;
    harness::processInBlocks(realtime, heard, block);
    harness::processInBlocks(offline, bounced, block);
    ASSERT_EQ(realtime.getLatencySamples(), latency);
    ASSERT_EQ(offline.getLatencySamples(), latency);

    for (int ch = 0; ch < 2; ++ch)
    {
        double worst = 0.0, changed = 0.0;
        for (int n = latency; n < input.getNumSamples(); ++n)
        {
            worst = std::max(worst, (double) std::abs(bounced.getSample(ch, n) - heard.getSample(ch, n)));
            changed = std::max(changed, (double) std::abs(heard.getSample(ch, n) - input.getSample(ch, n - latency)));
        }
        EXPECT_LT(worst, 1e-4) << "channel " << ch;
        EXPECT_GT(changed, 0.05) << "channel " << ch << ": the bands changed nothing, so nothing was compared";
    }
}

INSTANTIATE_TEST_SUITE_P(LinearPhaseAtEveryResolution, LinearPhaseOfflineRender,
                         testing::Combine(testing::Values(44100.0, 96000.0), testing::Range(0, 4)),
                         [](const testing::TestParamInfo<LinearPhaseOfflineRender::ParamType>& info) {
                             return std::to_string((int) std::get<0>(info.param)) + "Hz_Resolution"
                                    + std::to_string(std::get<1>(info.param));
                         });

// Automation that raises a bell by 12 dB in the middle of a bounce: the output
// departs from an unautomated twin's inside the very block of the move, and
// is 12 dB up once the crossfade is over.
TEST(LinearPhaseOffline, AnAutomatedBandMoveIsHeardFromTheBlockWhereItHappens)
{
    constexpr double rate = 48000.0;
    const int fade = static_cast<int>(rd::LinearPhaseEq::crossfadeSeconds * rate);

    for (const int block : { 256, 1024, 4096 })
    {
        SCOPED_TRACE(::testing::Message() << "blocks of " << block);
        ResonidaProcessor moved, steady;
        for (auto* p : { &moved, &steady })
        {
            harness::prepare(*p, rate, block);
            setLinearPhase(*p, 1);
            setBand(*p, 0, rd::Shape::bell, 1000.0f, 0.0f, 1.0f);
            p->setNonRealtime(true);
        }

        const int moveAt = (static_cast<int>(rate) / block + 1) * block; // the first block after one second
        auto a = stereoSine(1000.0, rate, moveAt + 3 * fade + 12000, 0.25f);
        auto b = a;
        juce::MidiBuffer midi;
        for (int start = 0; start < a.getNumSamples(); start += block)
        {
            if (start == moveAt)
                harness::setPlain(moved.apvts, rd::bandParamID(0, "gain"), 12.0f);
            const int n = std::min(block, a.getNumSamples() - start);
            juce::AudioBuffer<float> viewA(a.getArrayOfWritePointers(), 2, start, n);
            juce::AudioBuffer<float> viewB(b.getArrayOfWritePointers(), 2, start, n);
            moved.processBlock(viewA, midi);
            steady.processBlock(viewB, midi);
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            double before = 0.0, inMoveBlock = 0.0;
            for (int n = 0; n < moveAt; ++n)
                before = std::max(before, (double) std::abs(a.getSample(ch, n) - b.getSample(ch, n)));
            for (int n = moveAt; n < moveAt + block; ++n)
                inMoveBlock = std::max(inMoveBlock, (double) std::abs(a.getSample(ch, n) - b.getSample(ch, n)));
            EXPECT_LT(before, 1e-5) << "channel " << ch << " changed before the move";
            EXPECT_GT(inMoveBlock, 2e-3) << "channel " << ch << " did not change in the block of the move";

            const int settled = moveAt + 2 * 64 + fade + 64;
            EXPECT_NEAR(rmsDb(a, ch, settled, 9600) - rmsDb(b, ch, settled, 9600), 12.0, 0.2) << "channel " << ch;
        }
    }
}

// The host may flip between real time and offline from one block to the next
// (a bounce started and stopped, a freeze) while the band is automated. Real
// time blocks still never allocate, lock or wait; offline blocks still play
// the settings of their block.
TEST(LinearPhaseOffline, SwitchingBetweenOfflineAndRealtimeBetweenBlocksIsSafeBothWays)
{
    constexpr double rate = 44100.0;
    constexpr int maxBlock = 1024;
    ResonidaProcessor p;
    harness::prepare(p, rate, maxBlock);
    setLinearPhase(p, 0);
    setBand(p, 0, rd::Shape::bell, 1000.0f, 0.0f, 1.0f);

    std::mt19937 rng(19u);
    std::uniform_int_distribution<int> blockSize(1, maxBlock);
    std::uniform_real_distribution<float> gain(-12.0f, 12.0f), noise(-0.25f, 0.25f);
    juce::AudioBuffer<float> buffer(2, maxBlock);
    juce::MidiBuffer midi;
    int realtimeBlocks = 0, realtimeBlocksThatAllocatedLockedOrWaited = 0, blocksWithNonFiniteOutput = 0;

    for (int b = 0; b < 600; ++b)
    {
        if (b % 7 == 0)
            harness::setPlain(p.apvts, rd::bandParamID(0, "gain"), gain(rng));
        if (b % 50 == 0)
            harness::setPlain(p.apvts, "lp_res", static_cast<float>((b / 50) % 2));
        const bool offline = (rng() & 1u) != 0;
        p.setNonRealtime(offline);

        const int n = blockSize(rng);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                view.setSample(ch, i, noise(rng));

        if (offline)
        {
            p.processBlock(view, midi);
        }
        else
        {
            alloccount::Counts counts;
            {
                alloccount::ScopedAllocationCheck check;
                p.processBlock(view, midi);
                counts = check.counts();
            }
            ++realtimeBlocks;
            if (counts.allocations + counts.frees + counts.locks + counts.waits != 0)
                ++realtimeBlocksThatAllocatedLockedOrWaited;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite(view.getSample(ch, i)))
                {
                    ++blocksWithNonFiniteOutput;
                    ch = 2;
                    break;
                }
    }

    EXPECT_GT(realtimeBlocks, 0);
    EXPECT_EQ(realtimeBlocksThatAllocatedLockedOrWaited, 0);
    EXPECT_EQ(blocksWithNonFiniteOutput, 0);

    // Back offline with a new setting: the bounce follows it at once, crossfading
    // from what real time last played.
    harness::setPlain(p.apvts, rd::bandParamID(0, "gain"), 9.0f);
    harness::setPlain(p.apvts, "lp_res", 1.0f);
    p.setNonRealtime(true);
    const auto input = stereoSine(1000.0, rate, 2048 + 8820, 0.25f);
    auto tone = input;
    harness::processInBlocks(p, tone, 512);
    const int settled = 2048 + 4410; // past the latency, the crossfade and the noise before the tone
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR(rmsDb(tone, ch, settled, 4410) - rmsDb(input, ch, 0, 4410), 9.0, 0.2) << "channel " << ch;
}
