/*
 * Each test sets plain parameters on a prepared processor and runs a designed signal through it:
 * an impulse, a sine, silence or a burst of bad values. It then checks the output's shape or the
 * latency the processor reports. Latency is read only after at least one processBlock call,
 * because these tests expect a settings change to reach getLatencySamples once a block has been
 * processed.
 */
#include "ProcessorHarness.h"

// The stages in their place in the processor's chain: settings reach them
// through the parameters and the latency they add is reported to the host.

TEST(Chain, FullMixEchoRepeatsAnImpulseAtItsTimeThroughTheProcessor)
{
    ResonidaProcessor processor;
    harness::prepare(processor, 48000.0, 512);
    harness::setPlain(processor.apvts, "dlf_on", 1.0f);
    harness::setPlain(processor.apvts, "dlf_sync", 0.0f); // free, in ms
    // 250 ms at 48 kHz is 12000 samples, and with feedback at 0 only one repeat follows.
    harness::setPlain(processor.apvts, "dlf_time", 250.0f);
    harness::setPlain(processor.apvts, "dlf_fb", 0.0f);

    juce::AudioBuffer<float> signal(2, 16000);
    signal.clear();
    signal.setSample(0, 0, 0.5f);
    signal.setSample(1, 0, 0.5f);
    harness::processInBlocks(processor, signal, 512);

    // The time travels through the parameter's normalised value, so it may
    // land a hair past 250 ms: the repeat peaks at 12000 with at most a trace
    // interpolated into its neighbour.
    const float* out = signal.getReadPointer(0);
    // The dry impulse itself passes unchanged at sample 0.
    EXPECT_NEAR(out[0], 0.5f, 1e-6f);
    // ASSERT stops at the first stray sample instead of reporting thousands of them.
    for (int i = 1; i < 11999; ++i)
        ASSERT_EQ(out[i], 0.0f) << "sample " << i;
    // The peak is searched for by absolute value in a 20-sample window around the expected repeat.
    const auto* peak = std::max_element(out + 11990, out + 12010,
                                        [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(peak - out, 12000);
    EXPECT_GT(std::abs(*peak), 0.05f);
    // The neighbour just before the peak may hold at most 1% of the peak.
    EXPECT_LT(std::abs(out[11999]), 0.01f * std::abs(*peak));
}

TEST(Chain, SaturationOversamplingLatencyIsReportedOnlyWhileTheStageIsOn)
{
    ResonidaProcessor processor;
    harness::prepare(processor, 48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;

    // The stage is off by default, so no latency is reported.
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.getLatencySamples(), 0);

    harness::setPlain(processor.apvts, "sat_on", 1.0f);
    harness::setPlain(processor.apvts, "sat_os", 2.0f); // 4x
    processor.processBlock(buffer, midi);
    // This is read after the block, so it reflects the 4x setting.
    const int latency4x = processor.getLatencySamples();
    EXPECT_GT(latency4x, 0);

    // With oversampling choice 0 the stage stays on but adds no latency.
    harness::setPlain(processor.apvts, "sat_os", 0.0f);
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.getLatencySamples(), 0);

    harness::setPlain(processor.apvts, "sat_os", 2.0f);
    // Turning the stage off drops the latency even while 4x is still chosen.
    harness::setPlain(processor.apvts, "sat_on", 0.0f);
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.getLatencySamples(), 0);
}

TEST(Chain, CharacterColoursOnlyWhenChosen)
{
    // Character 0 must leave the audio bit-identical, while character 2 must change it.
    for (const int character : { 0, 2 })
    {
        ResonidaProcessor processor;
        harness::prepare(processor, 48000.0, 256);
        harness::setPlain(processor.apvts, "character", (float) character);

        juce::AudioBuffer<float> signal(2, 4800);
        // The signal is a 200 Hz sine with a 0.8 peak; 4800 samples are 0.1 s, or twenty cycles.
        for (int i = 0; i < signal.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                signal.setSample(ch, i, 0.8f * std::sin(2.0 * juce::MathConstants<double>::pi * 200.0 * i / 48000.0));
        juce::AudioBuffer<float> original(signal);
        harness::processInBlocks(processor, signal, 256);

        // This sums absolute differences on channel 0 only. Over 4800 samples, a total above 1
        // means a mean change of more than about 0.0002 per sample.
        double difference = 0.0;
        for (int i = 0; i < signal.getNumSamples(); ++i)
            difference += std::abs(signal.getSample(0, i) - original.getSample(0, i));
        if (character == 0)
            EXPECT_EQ(difference, 0.0);
        else
            EXPECT_GT(difference, 1.0);
    }
}

namespace
{
int reportedLatencyAfterOneBlock(ResonidaProcessor& processor)
{
    // One 64-sample block is enough for the processor to update the latency it reports.
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    return processor.getLatencySamples();
}
} // namespace

TEST(Chain, CompressorLookaheadIsReportedOnlyForTheFeedForwardDetector)
{
    ResonidaProcessor processor;
    harness::prepare(processor, 48000.0, 64);
    harness::setPlain(processor.apvts, "comp_on", 1.0f);
    harness::setPlain(processor.apvts, "comp_look", 5.0f);
    // 5 ms of lookahead at 48 kHz is 240 samples.
    EXPECT_EQ(reportedLatencyAfterOneBlock(processor), 240);

    harness::setPlain(processor.apvts, "comp_mode", 1.0f); // Feedback
    // The feedback detector reports no lookahead latency.
    EXPECT_EQ(reportedLatencyAfterOneBlock(processor), 0);
}

// With their mix at 0 the latency-bearing stages must still delay the dry
// signal by exactly what the host is told, or a host's delay compensation
// would misalign the track.
TEST(Chain, DrySignalIsDelayedByExactlyTheReportedLatency)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };
    // The cases are tape alone, 3 ms of compressor lookahead (144 samples at 48 kHz), and both
    // together. Each has its mix at 0, so only the delayed dry path is heard.
    const Case cases[] = {
        { "tape", { { "tape_on", 1.0f }, { "tape_mix", 0.0f } } },
        { "compressor lookahead", { { "comp_on", 1.0f }, { "comp_look", 3.0f }, { "comp_mix", 0.0f } } },
        { "tape and compressor", { { "tape_on", 1.0f }, { "tape_mix", 0.0f }, { "comp_on", 1.0f },
                                    { "comp_look", 2.0f }, { "comp_mix", 0.0f } } },
    };

    for (const auto& c : cases)
    {
        ResonidaProcessor processor;
        harness::prepare(processor, 48000.0, 256);
        for (const auto& [id, value] : c.settings)
            harness::setPlain(processor.apvts, id, value);

        juce::AudioBuffer<float> signal(2, 8192);
        signal.clear();
        const int impulseAt = 2000;
        signal.setSample(0, impulseAt, 0.5f);
        signal.setSample(1, impulseAt, 0.5f);
        harness::processInBlocks(processor, signal, 256);

        // For the combined case this is whatever total the processor reports, and the impulse must
        // land exactly that many samples late.
        const int latency = processor.getLatencySamples();
        EXPECT_GT(latency, 0) << c.name;
        const float* out = signal.getReadPointer(0);
        const auto* peak = std::max_element(out, out + signal.getNumSamples(),
                                            [](float a, float b) { return std::abs(a) < std::abs(b); });
        EXPECT_EQ(peak - out, impulseAt + latency) << c.name;
        // The delayed impulse keeps its 0.5 height to within 1e-3.
        EXPECT_NEAR(*peak, 0.5f, 1e-3f) << c.name;
    }
}

// A burst of NaN, infinity or huge samples must not leave any stage stuck:
// once the input is clean again, so is the output.
TEST(Chain, EveryStageRecoversFromABurstOfBadInput)
{
    // The bursts are quiet NaN, both infinities, and a finite but huge value.
    const float bursts[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e30f };

    // The loop covers all three EQ modes; index 2 is Linear Phase.
    for (const int mode : { 0, 1, 2 })
        for (const float bad : bursts)
        {
            ResonidaProcessor processor;
            harness::prepare(processor, 48000.0, 256);
            auto set = [&](const char* id, float v) { harness::setPlain(processor.apvts, id, v); };
            set("eq_mode", (float) mode);
            // Bands 1 to 4 are all used, alternating +6 and -6 dB at 100, 400, 1600 and 6400 Hz.
            // Band 2 is dynamic and band 3 spectral, and b3_dyn below makes band 3 both dynamic
            // and spectral.
            for (int b = 0; b < 4; ++b)
            {
                const auto id = [b](const char* s) { return "b" + juce::String(b + 1) + "_" + s; };
                harness::setPlain(processor.apvts, id("used"), 1.0f);
                harness::setPlain(processor.apvts, id("gain"), b % 2 == 0 ? 6.0f : -6.0f);
                harness::setPlain(processor.apvts, id("freq"), 100.0f * (float) std::pow(4.0, b));
                harness::setPlain(processor.apvts, id("dyn"), b == 1 ? 1.0f : 0.0f);
                harness::setPlain(processor.apvts, id("spec"), b == 2 ? 1.0f : 0.0f);
            }
            set("b3_dyn", 1.0f);
            set("character", 2.0f);
            set("sat_on", 1.0f);
            set("dlf_on", 1.0f);
            set("tape_on", 1.0f);
            set("adt_on", 1.0f);
            set("adt_rot", 1.0f);
            set("comp_on", 1.0f);
            set("comp_look", 2.0f);
            set("auto_gain", 1.0f);

            // Four seconds of silence with a 300-sample burst starting at 0.1 s (sample 4800).
            juce::AudioBuffer<float> signal(2, 48000 * 4);
            signal.clear();
            for (int i = 4800; i < 4800 + 300; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    signal.setSample(ch, i, bad);
            harness::processInBlocks(processor, signal, 256);

            // Echo repeats and tails may ring for a while; after 3 s everything
            // must be finite and bounded again.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 48000 * 3; i < signal.getNumSamples(); ++i)
                {
                    const float y = signal.getSample(ch, i);
                    // ASSERT stops at the first bad sample, so a broken stage yields one report
                    // per case rather than thousands.
                    ASSERT_TRUE(std::isfinite(y) && std::abs(y) < 10.0f)
                        << "mode " << mode << " burst " << bad << " channel " << ch << " sample " << i << " = " << y;
                }
        }
}
