/*
 * Runs a whole ResonidaProcessor through the test harness and checks the equaliser only from its
 * audio output. A steady sine's level change must match the dB sum of the designed sections. A mid
 * or side band must leave the other part of the stereo image alone. A dynamic band's gain must
 * follow the sidechain only when sidechain channels were prepared. Each case builds a fresh
 * processor, prepares it, sets band parameters by plain value and then processes in host-sized
 * blocks. Levels are read over the second half of each one-second buffer, after transients have
 * died away.
 */
#include "ProcessorHarness.h"

#include "dsp/BandDesign.h"

// The equaliser heard through the whole processor in Zero Latency.
namespace
{
constexpr double sampleRate = 48000.0;

// Fills two channels with independent sines of one amplitude, sample i at phase
// 2·pi·f·i/sampleRate, so a 1000 Hz tone at 48000 Hz repeats every 48 samples.
juce::AudioBuffer<float> sines(double leftHz, double rightHz, float amplitude, int samples)
{
    juce::AudioBuffer<float> buffer(2, samples);
    for (int i = 0; i < samples; ++i)
    {
        buffer.setSample(0, i, amplitude * (float) std::sin(2.0 * juce::MathConstants<double>::pi * leftHz * i / sampleRate));
        buffer.setSample(1, i, amplitude * (float) std::sin(2.0 * juce::MathConstants<double>::pi * rightHz * i / sampleRate));
    }
    return buffer;
}

// RMS from start to the end of the channel, in dB, with a -200 dB floor so silence stays finite. A
// 0.25 sine reads about 20·log10(0.25/√2) ≈ -15.05 dB, but tests only use differences, so the
// input level cancels.
double rmsDb(const juce::AudioBuffer<float>& buffer, int channel, int start)
{
    return juce::Decibels::gainToDecibels((double) buffer.getRMSLevel(channel, start, buffer.getNumSamples() - start), -200.0);
}

// Parameter IDs are one-based, so band 0 writes b1_used, b1_shape and so on. The band is always
// switched on, and placement 0 and slope 1 are used when the caller leaves them out.
void setBand(ResonidaProcessor& p, int band, int shape, float freq, float gain, float q, int place = 0, int slope = 1)
{
    const auto id = [band](const char* s) { return "b" + juce::String(band + 1) + "_" + s; };
    harness::setPlain(p.apvts, id("used"), 1.0f);
    harness::setPlain(p.apvts, id("shape"), (float) shape);
    harness::setPlain(p.apvts, id("freq"), freq);
    harness::setPlain(p.apvts, id("gain"), gain);
    harness::setPlain(p.apvts, id("q"), q);
    harness::setPlain(p.apvts, id("place"), (float) place);
    harness::setPlain(p.apvts, id("slope"), (float) slope);
}
} // namespace

TEST(EqualiserInProcessor, ASineComesOutAtTheDesignedLevel)
{
    struct Case
    {
        int shape;
        float freq, gain, q;
        int slope;
        double probeHz;
    };
    // Each case holds a shape index, its frequency, gain and Q, a slope index and the frequency at
    // which the output is probed.
    const Case cases[] = {
        { 0, 1000.0f, 6.0f, 1.0f, 1, 1000.0 },   // Bell at its centre
        { 0, 1000.0f, -9.0f, 2.0f, 1, 1500.0 },  // Bell off-centre
        { 1, 200.0f, 4.0f, 0.7f, 1, 100.0 },     // Low Shelf
        { 2, 500.0f, 0.0f, 1.0f, 7, 250.0 },     // Low Cut, 96 dB/oct, an octave below
        { 3, 5000.0f, -5.0f, 0.7f, 1, 10000.0 }, // High Shelf
        { 4, 2000.0f, 0.0f, 1.0f, 3, 2000.0 },   // High Cut at its corner
        { 6, 3000.0f, 0.0f, 2.0f, 1, 4000.0 },   // Band Pass
        { 7, 1000.0f, 6.0f, 1.0f, 1, 300.0 },    // Tilt Shelf
    };

    for (const auto& c : cases)
    {
        ResonidaProcessor processor;
        harness::prepare(processor, sampleRate, 512);
        setBand(processor, 0, c.shape, c.freq, c.gain, c.q, 0, c.slope);

        // One second of tone; only the last 24000 samples are measured.
        auto signal = sines(c.probeHz, c.probeHz, 0.25f, 48000);
        const double inputDb = rmsDb(signal, 0, 24000);
        harness::processInBlocks(processor, signal, 512);

        // The expectation comes from the processor's own settings and design. Summing each
        // section's dB equals the dB of their product, and the -400 floor keeps a steep cut
        // finite.
        rd::BandSettings settings = processor.getBandSettings(0);
        const auto cascade = rd::designBand(settings, sampleRate);
        double expectedDb = 0.0;
        for (int s = 0; s < cascade.numSections; ++s)
            expectedDb += juce::Decibels::gainToDecibels(cascade.sections[s].magnitudeAt(c.probeHz, sampleRate), -400.0);

        // Both channels must land within 0.05 dB of the design, and Zero Latency must report no
        // latency.
        EXPECT_NEAR(rmsDb(signal, 0, 24000) - inputDb, expectedDb, 0.05) << "shape " << c.shape;
        EXPECT_NEAR(rmsDb(signal, 1, 24000) - inputDb, expectedDb, 0.05) << "shape " << c.shape;
        EXPECT_EQ(processor.getLatencySamples(), 0);
    }
}

TEST(EqualiserInProcessor, MidAndSidePlacementsTouchOnlyTheirPart)
{
    for (const int placement : { 3, 4 }) // Mid, Side
    {
        ResonidaProcessor processor;
        harness::prepare(processor, sampleRate, 256);
        // A +12 dB bell at 1000 Hz, Q 1, on the placement under test.
        setBand(processor, 0, 0, 1000.0f, 12.0f, 1.0f, placement);

        // Left and right carry different tones, so mid and side are both busy.
        auto signal = sines(1000.0, 700.0, 0.2f, 48000);
        juce::AudioBuffer<float> original(signal);
        harness::processInBlocks(processor, signal, 256);

        double untouchedError = 0.0, changed = 0.0;
        // Mid and side are rebuilt as half-sum and half-difference of output and input. The
        // untouched part may move by at most 1e-5, and the processed one must move by more than
        // 0.05.
        for (int i = 24000; i < signal.getNumSamples(); ++i)
        {
            const float l = signal.getSample(0, i), r = signal.getSample(1, i);
            const float l0 = original.getSample(0, i), r0 = original.getSample(1, i);
            const float mid = 0.5f * (l + r), side = 0.5f * (l - r);
            const float mid0 = 0.5f * (l0 + r0), side0 = 0.5f * (l0 - r0);
            untouchedError = std::max(untouchedError, (double) std::abs(placement == 3 ? side - side0 : mid - mid0));
            changed = std::max(changed, (double) std::abs(placement == 3 ? mid - mid0 : side - side0));
        }
        EXPECT_LT(untouchedError, 1e-5) << "placement " << placement;
        EXPECT_GT(changed, 0.05) << "placement " << placement;
    }
}

// A dynamic band set to listen to the sidechain follows it only while the host
// has the sidechain bus enabled; otherwise it hears the main input.
TEST(EqualiserInProcessor, DynamicBandUsesTheSidechainOnlyWhileTheHostEnablesIt)
{
    // Returns the band's reported dynamic gain after 200 blocks of 256 samples, about 1.07 s at 48
    // kHz. Channels 2 and up, when prepared, carry an alternating +level/-level square wave.
    auto dynamicGainWith = [](int sidechainChannels, float sidechainLevel) {
        ResonidaProcessor processor;
        harness::prepare(processor, sampleRate, 256, 2, sidechainChannels);
        setBand(processor, 0, 7, 1000.0f, 0.0f, 1.0f); // Tilt Shelf: the detector hears the full range
        harness::setPlain(processor.apvts, "b1_dyn", 1.0f);
        harness::setPlain(processor.apvts, "b1_sc", 1.0f);
        // Threshold -40 dB and range -12 dB: a 0.5 square wave sits far above the threshold, so
        // the loud case expects more than 6 dB of reduction.
        harness::setPlain(processor.apvts, "b1_thresh", -40.0f);
        harness::setPlain(processor.apvts, "b1_range", -12.0f);

        const int channels = 2 + sidechainChannels;
        juce::AudioBuffer<float> buffer(channels, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 200; ++block)
        {
            // Clearing each block keeps the main channels silent, so any gain change can only come
            // from the sidechain.
            buffer.clear();
            for (int ch = 2; ch < channels; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(ch, i, sidechainLevel * (i % 2 == 0 ? 1.0f : -1.0f));
            processor.processBlock(buffer, midi);
        }
        return processor.bandDynamicGainDb[0].load();
    };

    // With no sidechain channels the detector hears the silent main input, and the gain must stay
    // exactly 0.
    EXPECT_EQ(dynamicGainWith(0, 0.5f), 0.0f) << "silent main input, no sidechain bus";
    EXPECT_LT(dynamicGainWith(2, 0.5f), -6.0f) << "loud sidechain";
    EXPECT_EQ(dynamicGainWith(2, 0.0f), 0.0f) << "silent sidechain";
}
