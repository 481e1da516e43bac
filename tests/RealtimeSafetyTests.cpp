/*
 * Runs the processor under simulated hosts and counts, per block, any allocation, free, lock or
 * wait on the audio thread, and any non-finite output. HostSimulation owns a processor prepared
 * for one rate and layout. It feeds the processor noise in sizes drawn from BlockSizes, advances a
 * play head after each block, and tallies failures seen inside an
 * alloccount::ScopedAllocationCheck. Two tests first check that the counter sees the calling
 * thread's own calls and not another thread's. Parameterised suites then automate parameters, step
 * through factory programs and feed poisoned input, comparing recovery with an untouched twin.
 */
#include "AllocationCounter.h"
#include "ProcessorHarness.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

// The audio thread must never allocate or free, lock or wait, whatever the
// host does: any block size up to the prepared maximum, changing sizes, mono
// or stereo, a sidechain or none, every factory program, every parameter
// automated at once, and host bypass switched in and out. Output must stay
// finite throughout.

namespace
{
// Main and sidechain channel counts; name becomes part of the generated test names.
struct Layout
{
    int channels;
    int sidechainChannels;
    const char* name;
};

constexpr Layout layouts[] = {
    { 1, 0, "Mono" },
    { 1, 1, "MonoWithSidechain" },
    { 2, 0, "Stereo" },
    { 2, 2, "StereoWithSidechain" },
};
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
// Sentinel block setting meaning a mix of sizes rather than one fixed size.
constexpr int varyingBlocks = 0;
constexpr int largestBlock = 4096;

// Host block sizes: a fixed size, or a seeded mix of single samples, odd
// sizes, powers of two and arbitrary sizes up to the largest block.
class BlockSizes
{
public:
    BlockSizes(int fixedSize, unsigned seed) : fixed(fixedSize), rng(seed) {}

    // This is the size handed to prepare, so no block from next exceeds it.
    int maximum() const { return fixed == varyingBlocks ? largestBlock : fixed; }

    int next()
    {
        if (fixed != varyingBlocks)
            return fixed;
        // A pick of 1 or 7 repeats 31 more times, so single-sample and odd-sized blocks arrive in
        // streaks of 32.
        if (runLeft > 0)
        {
            --runLeft;
            return runSize;
        }
        constexpr int choices[] = { 1, 7, 64, 512, largestBlock, 0 };
        // Six equally likely entries; the trailing 0 stands for a uniform draw from 1 to
        // largestBlock.
        const int pick = choices[std::uniform_int_distribution<int>(0, 5)(rng)];
        if (pick == 1 || pick == 7)
        {
            runSize = pick;
            runLeft = 31;
        }
        return pick != 0 ? pick : std::uniform_int_distribution<int>(1, largestBlock)(rng);
    }

private:
    int fixed;
    std::mt19937 rng;
    int runSize = 1;
    int runLeft = 0;
};

// Only the first channels channels are checked, which are the main output; sidechain channels that
// follow in the buffer are ignored.
bool allFinite(const juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* data = buffer.getReadPointer(ch);
        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite(data[i]))
                return false;
    }
    return true;
}

// Drives one processor as a host would and checks every block it hands over.
class HostSimulation
{
public:
    HostSimulation(double sampleRate, int blockSetting, Layout layout, unsigned seed)
        : rate(sampleRate), blocks(blockSetting, seed), rng(seed), layout(layout)
    {
        // Prepared at the largest size next can return, so every block stays within what
        // prepareToPlay was told.
        harness::prepare(processor, sampleRate, blocks.maximum(), layout.channels, layout.sidechainChannels);
        // The buffer holds the main channels followed by the sidechain channels, in input bus
        // order.
        buffer.setSize(layout.channels + layout.sidechainChannels, blocks.maximum());
        // The play head starts playing at 120 bpm, at sample 0 and ppq 0; processOneBlock advances
        // it.
        playHead.info.setBpm(120.0);
        playHead.info.setIsPlaying(true);
        playHead.info.setTimeInSamples(0);
        playHead.info.setPpqPosition(0.0);
        processor.setPlayHead(&playHead);
    }

    // playHead is destroyed before processor, as members are destroyed in reverse order, so it is
    // detached here first.
    ~HostSimulation() { processor.setPlayHead(nullptr); }

    // Processes numSamples of noise; beforeBlock runs outside the checked region.
    template <typename BeforeBlock>
    void run(int numSamples, BeforeBlock&& beforeBlock)
    {
        for (int done = 0; done < numSamples;)
        {
            // Each pass draws a new size and clips the last block to what is left.
            const int n = std::min(blocks.next(), numSamples - done);
            // beforeBlock gets the position where the block starts and runs outside the check, so
            // its own allocations and parameter changes are not counted.
            beforeBlock(done);
            processOneBlock(n);
            done += n;
        }
    }

    void run(int numSamples)
    {
        run(numSamples, [](int) {});
    }

    void automateEveryParameter()
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // Normalised values from 0 to 1, set from the test thread between blocks.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost(unit(rng));
        // The tempo also jumps, anywhere from 40 to 240 bpm.
        playHead.info.setBpm(std::uniform_real_distribution<double>(40.0, 240.0)(rng));
    }

    void expectClean() const
    {
        EXPECT_EQ(blocksThatAllocated, 0) << "blocks in which the audio thread allocated or freed memory";
        EXPECT_EQ(blocksThatLockedOrWaited, 0) << "blocks in which the audio thread locked or waited";
        EXPECT_EQ(blocksWithNonFiniteOutput, 0) << "blocks with non-finite output";
        // Guards against a run that processed nothing and so passed vacuously.
        EXPECT_GT(blocksProcessed, 0);
    }

    ResonidaProcessor processor;
    double rate;
    // While true, blocks go through processBlockBypassed instead of processBlock.
    bool bypassed = false;
    // Appears in every failure message to say which stage of a test failed.
    std::string context;

private:
    void processOneBlock(int n)
    {
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        // Every channel, sidechain included, gets fresh noise for the first n samples; anything
        // past n is outside the view.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, noise(rng));

        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        alloccount::Counts counts;
        {
            // Only the process call sits inside the checked scope, and the counts are read before
            // the scope closes.
            alloccount::ScopedAllocationCheck check;
            if (bypassed)
                processor.processBlockBypassed(view, midi);
            else
                processor.processBlock(view, midi);
            counts = check.counts();
        }
        ++blocksProcessed;

        if (counts.allocations != 0 || counts.frees != 0)
            report(blocksThatAllocated, n,
                   std::to_string(counts.allocations) + " allocations and " + std::to_string(counts.frees) + " frees");
        if (counts.locks != 0 || counts.waits != 0)
            report(blocksThatLockedOrWaited, n,
                   std::to_string(counts.locks) + " locks and " + std::to_string(counts.waits) + " waits");
        if (!allFinite(view, layout.channels, n))
            report(blocksWithNonFiniteOutput, n, "non-finite output");

        // For example, 512 samples at 48000 Hz is about 0.01067 s, which at 120 bpm advances ppq
        // by about 0.0213.
        const double seconds = (double) n / rate;
        playHead.info.setTimeInSamples(*playHead.info.getTimeInSamples() + n);
        playHead.info.setPpqPosition(*playHead.info.getPpqPosition() + seconds * *playHead.info.getBpm() / 60.0);
    }

    void report(int& tally, int n, const std::string& what)
    {
        // Only the first three failures of each kind are printed, but the tally keeps counting for
        // expectClean.
        if (++tally <= 3)
            ADD_FAILURE() << what << " in a " << (bypassed ? "bypassed " : "") << "block of " << n << " samples ("
                          << context << ", block " << blocksProcessed << ")";
    }

    BlockSizes blocks;
    std::mt19937 rng;
    Layout layout;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    harness::FixedPlayHead playHead;
    int blocksProcessed = 0;
    int blocksThatAllocated = 0;
    int blocksThatLockedOrWaited = 0;
    int blocksWithNonFiniteOutput = 0;
};

std::string rateName(double rate)
{
    return std::to_string((int) rate) + "Hz";
}

std::string blockName(int block)
{
    return block == varyingBlocks ? "VaryingBlocks" : "Block" + std::to_string(block);
}
} // namespace

TEST(RealtimeSafety, AllocationCounterSeesAllocationsOnTheCheckedThreadOnly)
{
    // Writing through a volatile static keeps the new and delete pairs from being dropped as
    // unused.
    static void* volatile sink = nullptr;

    alloccount::Counts own;
    {
        alloccount::ScopedAllocationCheck check;
        sink = new float[64];
        delete[] static_cast<float*>(sink);
        own = check.counts();
    }
    EXPECT_EQ(own.allocations, 1);
    EXPECT_EQ(own.frees, 1);

    // This part runs only when seesAllAllocationRoutes reports true. The 1000-float block and its
    // realloc to 4000 give at least two allocations and one free.
    if (alloccount::seesAllAllocationRoutes())
    {
        alloccount::Counts heapBlock;
        {
            alloccount::ScopedAllocationCheck check;
            juce::HeapBlock<float> block(1000, true);
            sink = block.get();
            block.realloc(4000);
            heapBlock = check.counts();
        }
        EXPECT_GE(heapBlock.allocations, 2);
        EXPECT_GE(heapBlock.frees, 1);
    }

    // Handshake: the other thread waits while stage is 0, setting 1 inside the checked scope
    // releases it, and 2 means it has finished, so its allocation falls entirely within the
    // window.
    std::atomic<int> stage { 0 };
    std::thread other([&stage] {
        while (stage.load() == 0)
            std::this_thread::yield();
        sink = new float[64];
        delete[] static_cast<float*>(sink);
        stage = 2;
    });
    alloccount::Counts whileOtherThreadAllocates;
    {
        alloccount::ScopedAllocationCheck check;
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        whileOtherThreadAllocates = check.counts();
    }
    other.join();
    // Zero here shows the counts belong to the checking thread only.
    EXPECT_EQ(whileOtherThreadAllocates.allocations, 0);
    EXPECT_EQ(whileOtherThreadAllocates.frees, 0);
}

TEST(RealtimeSafety, LockAndWaitCounterSeesMutexesConditionVariablesAndSleepsOnTheCheckedThreadOnly)
{
    if (!alloccount::seesLocksAndWaits())
        GTEST_SKIP() << "lock and wait calls are not counted in this build";

    std::mutex mutex;
    std::condition_variable condition;
    alloccount::Counts own;
    {
        alloccount::ScopedAllocationCheck check;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // A short wait_for takes a lock and performs a wait.
            condition.wait_for(lock, std::chrono::microseconds(10));
        }
        const juce::CriticalSection section;
        {
            const juce::ScopedLock lock(section);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(10));
        juce::WaitableEvent event;
        event.wait(1);
        own = check.counts();
    }
    // Lower bounds only. The std::mutex and the CriticalSection give at least two locks. The
    // condition wait, the sleep and the WaitableEvent wait give at least three waits.
    EXPECT_GE(own.locks, 2);
    EXPECT_GE(own.waits, 3);

    std::atomic<int> stage { 0 };
    // Same handshake as the allocation test, now with a lock and a sleep on the other thread.
    std::thread other([&] {
        while (stage.load() == 0)
            std::this_thread::yield();
        {
            const std::lock_guard<std::mutex> lock(mutex);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(10));
        stage = 2;
    });
    alloccount::Counts whileOtherThreadLocks;
    {
        alloccount::ScopedAllocationCheck check;
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        whileOtherThreadLocks = check.counts();
    }
    other.join();
    EXPECT_EQ(whileOtherThreadLocks.locks, 0);
    EXPECT_EQ(whileOtherThreadLocks.waits, 0);
}

//==============================================================================
// Every parameter jumps to a new random value every 256 samples (or every
// block, when blocks are longer); now and then the host bypasses the plug-in.
class RealtimeAutomation : public testing::TestWithParam<std::tuple<double, int, int>>
{
};

TEST_P(RealtimeAutomation, NeverAllocatesAndStaysFinite)
{
    const auto [rate, blockSetting, layoutIndex] = GetParam();
    // Seed from the parameters. For example, 48000 Hz, block 64 and layout 2 give 1000 + 194 + 64
    // + 48000 = 49258.
    const unsigned seed = 1000u + (unsigned) layoutIndex * 97u + (unsigned) blockSetting + (unsigned) rate;
    SCOPED_TRACE("seed " + std::to_string(seed));

    HostSimulation host(rate, blockSetting, layouts[layoutIndex], seed);
    host.context = "random automation";
    std::mt19937 coin(seed);

    // At least a quarter second and at least eight blocks. At 44100 Hz with 4096-sample blocks,
    // max(11025, 32768) gives 32768. varyingBlocks is 0, so 8 * 64 = 512 and the quarter second
    // wins.
    const int total = std::max((int) (0.25 * rate), 8 * std::max(blockSetting, 64));
    int lastAutomation = -100000;
    host.run(total, [&](int position) {
        // lastAutomation starts far back, so the first block automates. After that, 1-sample
        // blocks automate every 256th block and 512-sample blocks automate every block.
        if (position - lastAutomation < 256)
            return;
        lastAutomation = position;
        host.automateEveryParameter();
        // Each automation point bypasses with a chance of 1 in 10.
        host.bypassed = std::uniform_int_distribution<int>(0, 9)(coin) == 0;
    });

    host.expectClean();
}

INSTANTIATE_TEST_SUITE_P(
    AllHostSettings, RealtimeAutomation,
    testing::Combine(testing::ValuesIn(sampleRates), testing::Values(1, 7, 64, 512, largestBlock, varyingBlocks),
                     testing::Range(0, (int) std::size(layouts))),
    [](const testing::TestParamInfo<RealtimeAutomation::ParamType>& info) {
        // Produces names such as 48000Hz_Block64_Stereo or 96000Hz_VaryingBlocks_Mono.
        return rateName(std::get<0>(info.param)) + "_" + blockName(std::get<1>(info.param)) + "_"
               + layouts[std::get<2>(info.param)].name;
    });

//==============================================================================
// Every factory program in turn on one running processor, with the host's
// blocks changing size all the time, then one bypassed stretch per program.
class RealtimePrograms : public testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P(RealtimePrograms, EveryProgramNeverAllocatesAndStaysFinite)
{
    const auto [rate, layoutIndex] = GetParam();
    // A separate seed range from the automation suite; it varies with layout and rate only.
    const unsigned seed = 2000u + (unsigned) layoutIndex + (unsigned) rate;
    SCOPED_TRACE("seed " + std::to_string(seed));

    HostSimulation host(rate, varyingBlocks, layouts[layoutIndex], seed);
    const int numPrograms = host.processor.getNumPrograms();
    ASSERT_GE(numPrograms, 1);

    for (int program = 0; program < numPrograms; ++program)
    {
        // Program changes happen between blocks on the test thread, outside the checked region.
        host.processor.setCurrentProgram(program);
        host.context = "program " + std::to_string(program) + " \"" + host.processor.getProgramName(program).toStdString() + "\"";
        host.bypassed = false;
        // At 48000 Hz, 5760 samples are processed, then 960 are processed bypassed.
        host.run((int) (0.12 * rate));
        host.bypassed = true;
        host.run((int) (0.02 * rate));
    }

    host.expectClean();
}

INSTANTIATE_TEST_SUITE_P(AllHostSettings, RealtimePrograms,
                         testing::Combine(testing::ValuesIn(sampleRates), testing::Range(0, (int) std::size(layouts))),
                         [](const testing::TestParamInfo<RealtimePrograms::ParamType>& info) {
                             return rateName(std::get<0>(info.param)) + "_" + layouts[std::get<1>(info.param)].name;
                         });

//==============================================================================
// A block of non-finite and huge samples (main input and sidechain) must not
// leave any program silent, stuck or non-finite: once the tail has passed, the
// output matches, in level, a twin processor that never saw the bad block.
// Programs are split into shards so CTest can run them side by side.
namespace
{
// Programs are dealt by index modulo 4, so shard 1 takes programs 1, 5, 9 and so on.
constexpr int recoveryShards = 4;

void poison(juce::AudioBuffer<float>& buffer)
{
    // Values cycle along each channel with a one-sample offset per channel; for example, channel
    // 1, sample 0 gets +infinity. 1.0e-40 is below the smallest normal float, so it is subnormal.
    constexpr float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f, 1.0e-40f };
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, bad[(size_t) (i + ch) % std::size(bad)]);
}

double rmsDb(const juce::AudioBuffer<float>& buffer, int channels, int start, int numSamples)
{
    double sum = 0.0;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = start; i < start + numSamples; ++i)
            sum += (double) buffer.getSample(ch, i) * buffer.getSample(ch, i);
    // The 1e-30 floor keeps the log finite: an all-zero window gives -300 dB.
    return 10.0 * std::log10(sum / (channels * numSamples) + 1.0e-30);
}
} // namespace

class InputRecovery : public testing::TestWithParam<int>
{
};

TEST_P(InputRecovery, ProgramsRecoverFromNonFiniteAndHugeInput)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const int shard = GetParam();

    // probe only supplies the program count and names; each program gets two fresh processors.
    ResonidaProcessor probe;
    for (int program = shard; program < probe.getNumPrograms(); program += recoveryShards)
    {
        SCOPED_TRACE("program " + std::to_string(program) + " \"" + probe.getProgramName(program).toStdString() + "\"");

        ResonidaProcessor poisoned, clean;
        for (auto* p : { &poisoned, &clean })
        {
            // Both twins get stereo main and stereo sidechain, so four input channels.
            harness::prepare(*p, rate, block, 2, 2);
            p->setCurrentProgram(program);
        }

        // Three seconds after the bad block: longer than the 2.5 s tail.
        const int before = (int) (0.2 * rate);
        const int after = (int) (3.0 * rate);
        const int measured = (int) (0.5 * rate);

        // At 48000 Hz: 9600 samples before, 512 bad, 144000 after, 154112 in all.
        juce::AudioBuffer<float> signal(4, before + block + after);
        // Same seeded noise for both twins, so they differ only in the poisoned block.
        std::mt19937 rng(3000u + (unsigned) program);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample(ch, i, noise(rng));

        auto poisonedSignal = signal;
        // The view covers samples 9600 to 10111 of all four channels, sidechain included.
        juce::AudioBuffer<float> badBlock(poisonedSignal.getArrayOfWritePointers(), 4, before, block);
        poison(badBlock);

        harness::processInBlocks(poisoned, poisonedSignal, block);
        harness::processInBlocks(clean, signal, block);

        // 154112 - 24000 = 130112, which is exactly 120000 samples, or 2.5 s, after the bad block
        // ends at 10112.
        const int tailStart = signal.getNumSamples() - measured;
        juce::AudioBuffer<float> tail(poisonedSignal.getArrayOfWritePointers(), 2, tailStart, measured);
        ASSERT_TRUE(allFinite(tail, 2, measured)) << "output still non-finite 2.5 s after the bad block";

        const double cleanDb = rmsDb(signal, 2, tailStart, measured);
        const double recoveredDb = rmsDb(poisonedSignal, 2, tailStart, measured);
        // When the clean output is near silence, a ±6 dB match means little, so the recovered
        // output need only stay below -100 dB.
        if (cleanDb < -120.0)
            EXPECT_LT(recoveredDb, -100.0);
        else
            EXPECT_NEAR(recoveredDb, cleanDb, 6.0) << "output level after recovery differs from an untouched run";
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramShards, InputRecovery, testing::Range(0, recoveryShards),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Shard" + std::to_string(info.param);
                         });
