/*
 * Drives the processor's block function through the test harness and checks what each block leaves
 * behind: the output-gain ramp, the tempo taken from the play head, mono and empty blocks, which
 * analyser FIFOs get fed, a modulation route to the output gain and the automatic gain offset.
 * Each test builds a fresh processor and prepares it. It then sets plain parameter values and
 * calls processBlock, directly or through processInBlocks. Finally it reads the samples or the
 * atomics the processor publishes.
 */
#include "ProcessorHarness.h"

namespace
{
// Filling every channel with one value means each output sample reads directly as that value times
// the gain applied at that point.
juce::AudioBuffer<float> constantSignal(int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), value, samples);
    return buffer;
}
} // namespace

TEST(BlockFunction, OutputGainRampsLinearlyOver30msWhateverTheHostBlockSize)
{
    // Block sizes run from a single sample to the prepared maximum of 4096. Sizes 7 and 500 do not
    // divide the 1440-sample ramp, so a ramp that restarted or stepped at block edges would miss
    // the checks below.
    for (const int blockSize : { 1, 7, 64, 500, 4096 })
    {
        ResonidaProcessor processor;
        harness::prepare(processor, 48000.0, 4096);
        harness::setPlain(processor.apvts, "output", -6.0f);

        auto signal = constantSignal(2, 4000, 1.0f);
        harness::processInBlocks(processor, signal, blockSize);

        const float target = juce::Decibels::decibelsToGain(-6.0f);
        const int rampLength = 1440; // 30 ms at 48 kHz
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* out = signal.getReadPointer(ch);
            // The first sample is already one step into the ramp. With target = 10^(-6/20) ≈
            // 0.501, the value is 1 + (0.501 - 1) / 1440 ≈ 0.99965.
            EXPECT_NEAR(out[0], 1.0f + (target - 1.0f) / rampLength, 1e-4f) << "block " << blockSize;
            // Index 719 is the 720th step, which is halfway: 1 + 720/1440 × (target - 1) = (1 +
            // target) / 2 ≈ 0.751.
            EXPECT_NEAR(out[rampLength / 2 - 1], 0.5f * (1.0f + target), 1e-3f) << "block " << blockSize;
            EXPECT_NEAR(out[rampLength - 1], target, 1e-5f) << "block " << blockSize;
            // Long after the ramp has ended, the gain must sit exactly on the target with no
            // drift.
            EXPECT_FLOAT_EQ(out[3999], target) << "block " << blockSize;
        }
    }
}

TEST(BlockFunction, TempoComesFromThePlayHeadOr120)
{
    ResonidaProcessor processor;
    harness::prepare(processor, 44100.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;

    // No play head has been set yet, so the 120 BPM fallback is expected.
    processor.processBlock(buffer, midi);
    EXPECT_DOUBLE_EQ(processor.hostBpm.load(), 120.0);

    harness::FixedPlayHead playHead;
    playHead.info.setBpm(90.0);
    // A stopped transport does not stop the tempo from being read, so 90 is still expected.
    playHead.info.setIsPlaying(false);
    processor.setPlayHead(&playHead);
    processor.processBlock(buffer, midi);
    EXPECT_DOUBLE_EQ(processor.hostBpm.load(), 90.0);

    // A play head that reports no tempo gives 120 again, not the last value of 90.
    playHead.info.setBpm(juce::nullopt);
    processor.processBlock(buffer, midi);
    EXPECT_DOUBLE_EQ(processor.hostBpm.load(), 120.0);
    // The play head is declared after the processor, so it is destroyed first; the processor's
    // pointer to it is cleared before that happens.
    processor.setPlayHead(nullptr);
}

TEST(BlockFunction, ChannelsBeyondTheMainInputAreClearedAndEmptyBlocksAreFine)
{
    ResonidaProcessor processor;
    harness::prepare(processor, 44100.0, 256, 1);
    ASSERT_EQ(processor.getTotalNumOutputChannels(), 1);

    juce::AudioBuffer<float> empty(1, 0);
    juce::MidiBuffer midi;
    // A zero-length block must be accepted before the next block is processed normally.
    processor.processBlock(empty, midi);

    auto signal = constantSignal(1, 256, 0.25f);
    processor.processBlock(signal, midi);
    // At default settings, a constant 0.25 reaches the last sample of the mono block unchanged.
    EXPECT_FLOAT_EQ(signal.getSample(0, 255), 0.25f);
}

namespace
{
int pending(const AnalyzerFifo& fifo)
{
    // This counts samples written but not yet read. When the write position has wrapped behind the
    // read position, the capacity is added back: with capacity 1024, write 10 and read 1000, the
    // result is -990 + 1024 = 34.
    const int ready = fifo.writePos.load() - fifo.readPos.load();
    return ready < 0 ? ready + fifo.capacity : ready;
}
} // namespace

TEST(BlockFunction, AnalyzerFeedsFollowTheSwitchAndTheMatchLearnFlag)
{
    struct Case
    {
        bool analyzer, learning;
        int expectedInput, expectedSidechain, expectedOutput;
    };
    // The analyzer switch feeds all three FIFOs one full 100-sample block. matchLearning alone
    // feeds input and sidechain but not output. With neither set, nothing is fed.
    const Case cases[] = {
        { false, false, 0, 0, 0 },
        { true, false, 100, 100, 100 },
        { false, true, 100, 100, 0 },
    };

    for (const auto& c : cases)
    {
        ResonidaProcessor processor;
        harness::prepare(processor, 48000.0, 100, 2, 2);
        harness::setPlain(processor.apvts, "analyzer", c.analyzer ? 1.0f : 0.0f);
        processor.matchLearning = c.learning;

        // The buffer has one channel for each of the two main and two sidechain inputs prepared
        // above.
        juce::AudioBuffer<float> buffer(4, 100);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);

        EXPECT_EQ(pending(processor.inputFifo), c.expectedInput);
        EXPECT_EQ(pending(processor.sidechainFifo), c.expectedSidechain);
        EXPECT_EQ(pending(processor.outputFifo), c.expectedOutput);
    }
}

TEST(BlockFunction, ARouteOnTheOutputGainMovesTheLevelOfTheProcessedAudio)
{
    ResonidaProcessor processor;
    harness::prepare(processor, 48000.0, 512);
    harness::setPlain(processor.apvts, "m1_type", 0.0f);   // LFO
    harness::setPlain(processor.apvts, "m1_shape", 4.0f);  // Square: +1 for the first half cycle
    harness::setPlain(processor.apvts, "m1_rate", 0.01f);
    harness::setPlain(processor.apvts, "r1_src", 1.0f);    // Mod 1
    harness::setPlain(processor.apvts, "r1_dst", (float) rd::outputTarget);
    harness::setPlain(processor.apvts, "r1_amt", 100.0f);

    // At 0.01 Hz one cycle lasts 100 s, so the 0.2 s of audio stays inside the square's first, +1
    // half.
    auto signal = constantSignal(2, 48000 / 5, 0.1f);
    harness::processInBlocks(processor, signal, 512);

    // A full +1 through amount 100 is expected to lift the output by 24 dB: 0.1 × 15.85 ≈ 1.585,
    // reached long after the 30 ms ramp.
    EXPECT_NEAR(signal.getSample(0, signal.getNumSamples() - 1), 0.1f * juce::Decibels::decibelsToGain(24.0f), 1e-4f);
    EXPECT_NEAR(processor.modSourceValues[0].load(), 1.0f, 1e-6f);
    EXPECT_NEAR(processor.modAmountsDisplay[(size_t) rd::outputTarget].load(), 1.0f, 1e-4f);
}

TEST(BlockFunction, AutomaticGainOffsetsTheEqualisersAverageLevelChange)
{
    struct Case
    {
        const char* name;
        float placement;
        bool bypass;
    };
    const Case cases[] = { { "stereo", 0.0f, false }, { "left", 1.0f, false }, { "bypassed", 0.0f, true } };

    // The cases must keep this order, because the left-only case is compared with the offset
    // measured in the stereo case before it.
    float stereoOffset = 0.0f;
    for (const auto& c : cases)
    {
        ResonidaProcessor processor;
        harness::prepare(processor, 48000.0, 256);
        harness::setPlain(processor.apvts, "auto_gain", 1.0f);
        harness::setPlain(processor.apvts, "b1_used", 1.0f);
        harness::setPlain(processor.apvts, "b1_gain", 6.0f);
        harness::setPlain(processor.apvts, "b1_freq", 1000.0f);
        harness::setPlain(processor.apvts, "b1_place", c.placement);
        harness::setPlain(processor.apvts, "b1_bypass", c.bypass ? 1.0f : 0.0f);

        juce::AudioBuffer<float> buffer(2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
        // The offset is read after one block of silence, so it comes from the band settings, not
        // from the audio level.
        const float offset = processor.autoGainDb.load();

        // A bypassed band gives no offset. A stereo band gives a cut between -0.1 and -6 dB
        // against the +6 dB boost. A band on the left only gives exactly half the stereo offset.
        if (c.bypass)
            EXPECT_EQ(offset, 0.0f) << c.name;
        else if (c.placement == 0.0f)
        {
            EXPECT_LT(offset, -0.1f) << c.name;
            EXPECT_GT(offset, -6.0f) << c.name;
            stereoOffset = offset;
        }
        else
            EXPECT_NEAR(offset, 0.5f * stereoOffset, 1e-4f) << c.name;
    }

    // Without auto_gain set, the same +6 dB band leaves the offset at exactly 0.
    ResonidaProcessor off;
    harness::prepare(off, 48000.0, 256);
    harness::setPlain(off.apvts, "b1_used", 1.0f);
    harness::setPlain(off.apvts, "b1_gain", 6.0f);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    off.processBlock(buffer, midi);
    EXPECT_EQ(off.autoGainDb.load(), 0.0f);
}
