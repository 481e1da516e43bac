/*
 * Checks the host-bypass path: processBlockBypassed must return the main input delayed, bit for
 * bit, by the latency that is set or reported. This must hold for any channel count and block
 * size, after normal processing, with a sidechain present, for an oversized latency, and for every
 * program. Seeded noise gives each run the same input. processBypassedInBlocks bypasses a signal
 * in place from a chosen sample, and expectDelayedCopy compares the result with the shifted input.
 */
#include "ProcessorHarness.h"

#include "dsp/BypassDelay.h"

#include <random>

namespace
{
juce::AudioBuffer<float> noise(int channels, int samples, unsigned seed)
{
    // A fixed seed makes the noise, and so any failure, reproduce exactly; the samples lie in [-1,
    // 1).
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(ch, i, dist(rng));
    return buffer;
}

void processBypassedInBlocks(ResonidaProcessor& processor, juce::AudioBuffer<float>& signal, int start,
                             int blockSize)
{
    juce::MidiBuffer midi;
    for (; start < signal.getNumSamples(); start += blockSize)
    {
        // The last block is shortened to what remains; for example, 20000 samples in blocks of
        // 4096 end with a block of 3616.
        const int n = juce::jmin(blockSize, signal.getNumSamples() - start);
        // The view aliases the signal's own memory from start on, so the bypassed result is
        // written back in place.
        juce::AudioBuffer<float> view(signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        processor.processBlockBypassed(view, midi);
    }
}

// Every output sample from `from` on is the input `delay` samples earlier (silence before the start).
void expectDelayedCopy(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int delay,
                       int from, const std::string& what)
{
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
    {
        int mismatches = 0;
        for (int i = from; i < output.getNumSamples(); ++i)
        {
            // Before the delay has elapsed the output must be silence, so the bypass history must
            // start out empty.
            const float expected = i >= delay ? input.getSample(ch, i - delay) : 0.0f;
            // Samples are compared exactly, since bypass is expected to copy rather than compute.
            // Every mismatch is counted, but only the first three per channel are printed.
            if (output.getSample(ch, i) != expected && ++mismatches <= 3)
                ADD_FAILURE() << what << ": channel " << ch << " sample " << i << " is "
                              << output.getSample(ch, i) << ", expected " << expected;
        }
        EXPECT_EQ(mismatches, 0) << what << ": channel " << ch;
    }
}
} // namespace

TEST(HostBypass, BypassedAudioIsTheInputDelayedByTheReportedLatency)
{
    for (const int channels : { 1, 2 })
    {
        // One processor is reused and prepared again for every latency and block size. Each
        // prepare must therefore clear the history left by the previous run, or the
        // leading-silence check fails.
        ResonidaProcessor processor;
        for (const int latency : { 0, 1, 63, 64, 1000, 12345 })
            for (const int blockSize : { 1, 7, 512, 4096 })
            {
                harness::prepare(processor, 48000.0, 4096, channels);
                processor.setLatencySamples(latency);

                // With latency 12345 and 20000 samples, only the last 7655 outputs carry input.
                const auto input = noise(channels, 20000, 1u);
                auto output = input;
                processBypassedInBlocks(processor, output, 0, blockSize);

                expectDelayedCopy(input, output, latency, 0,
                                  std::to_string(channels) + " ch, latency " + std::to_string(latency)
                                      + ", block " + std::to_string(blockSize));
            }
    }
}

TEST(HostBypass, EngagingBypassContinuesTheSignalThatWasBeingProcessed)
{
    ResonidaProcessor processor;
    harness::prepare(processor, 44100.0, 512);

    const auto input = noise(2, 12000, 2u);
    auto output = input;
    const int switchAt = 6000;
    {
        juce::AudioBuffer<float> processed(output.getArrayOfWritePointers(), 2, 0, switchAt);
        harness::processInBlocks(processor, processed, 512);
    }

    // The 3000-sample delay reaches back into audio the processor saw while processing normally.
    // Output sample 6000 must equal input sample 3000, so normal processing has to keep the bypass
    // history filled.
    const int latency = 3000;
    processor.setLatencySamples(latency);
    processBypassedInBlocks(processor, output, switchAt, 512);

    expectDelayedCopy(input, output, latency, switchAt, "after switching to bypass");
}

TEST(HostBypass, SidechainDoesNotLeakIntoBypassedOutput)
{
    ResonidaProcessor processor;
    harness::prepare(processor, 48000.0, 256, 2, 2);
    processor.setLatencySamples(100);

    const auto main = noise(2, 2048, 3u);
    // Channels 0 and 1 carry the main input and channels 2 and 3 the sidechain, each with its own
    // noise seed.
    juce::AudioBuffer<float> buffer(4, 2048);
    buffer.copyFrom(0, 0, main, 0, 0, 2048);
    buffer.copyFrom(1, 0, main, 1, 0, 2048);
    const auto sidechain = noise(2, 2048, 4u);
    buffer.copyFrom(2, 0, sidechain, 0, 0, 2048);
    buffer.copyFrom(3, 0, sidechain, 1, 0, 2048);

    processBypassedInBlocks(processor, buffer, 0, 256);

    // Only the two main channels are compared, so any sidechain noise appearing there would break
    // the delayed copy.
    juce::AudioBuffer<float> output(buffer.getArrayOfWritePointers(), 2, 2048);
    expectDelayedCopy(main, output, 100, 0, "stereo with sidechain");
}

TEST(HostBypass, LatencyBeyondTheHistoryIsClampedNotOverrun)
{
    rd::BypassDelay delay;
    // The history holds at most 100 samples, so the request for 1,000,000 below is held to 100.
    delay.prepare(100);
    ASSERT_EQ(delay.getMaxDelay(), 100);

    const auto input = noise(2, 5000, 5u);
    auto output = input;
    // Blocks of 700 end with a 100-sample block starting at sample 4900.
    for (int start = 0; start < 5000; start += 700)
    {
        const int n = juce::jmin(700, 5000 - start);
        float* channels[] = { output.getWritePointer(0, start), output.getWritePointer(1, start) };
        delay.process(channels, 2, n, 1'000'000);
    }
    expectDelayedCopy(input, output, 100, 0, "clamped");

    // A processor asked for an absurd latency stays bounded and finite.
    ResonidaProcessor processor;
    harness::prepare(processor, 48000.0, 4096);
    // At 48 kHz, sample 47999 being still silent and sample 59999 carrying noise mean the delay
    // was held somewhere between 48000 and 59999 samples.
    processor.setLatencySamples(std::numeric_limits<int>::max());
    auto signal = noise(2, 60000, 6u);
    processBypassedInBlocks(processor, signal, 0, 4096);
    EXPECT_EQ(signal.getSample(0, 47999), 0.0f);
    EXPECT_NE(signal.getSample(0, 59999), 0.0f);
}

// Whatever latency the processor reports for a program, bypass must delay by exactly that.
TEST(HostBypass, EveryProgramBypassesWithItsOwnLatency)
{
    ResonidaProcessor processor;
    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        harness::prepare(processor, 48000.0, 512);
        processor.setCurrentProgram(program);

        const auto input = noise(2, 48000, 7u);
        auto output = input;
        // The first 8192 samples go through normal processing, so the program's stages run and the
        // latency read next is the one this program reports.
        const int processedPart = 8192;
        {
            juce::AudioBuffer<float> processed(output.getArrayOfWritePointers(), 2, 0, processedPart);
            harness::processInBlocks(processor, processed, 512);
        }
        const int latency = processor.getLatencySamples();
        processBypassedInBlocks(processor, output, processedPart, 512);

        expectDelayedCopy(input, output, latency, processedPart,
                          "program " + std::to_string(program) + " (" + processor.getProgramName(program).toStdString()
                              + "), latency " + std::to_string(latency));
    }
}
