#include "LinearPhaseSupport.h"
#include "ProcessorHarness.h"

#include "dsp/BandDesign.h"
#include "parameters/ParamIds.h"

#include <cmath>
#include <functional>

// The equaliser's processing modes and the band solo audition, heard through
// the whole processor.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;
constexpr int hostBlock = 256;
constexpr float amplitude = 0.5f;

// Frequencies with a whole number of samples per cycle, so that the RMS of a
// whole number of cycles is exactly amplitude / sqrt 2.
constexpr double probeHz[] = { 300.0, 1000.0, 6000.0 };
constexpr int measureSamples = 9600; // a whole number of cycles of each probe

void setBand(ResonidaProcessor& p, int band, rd::Shape shape, float freq, float gain, float q)
{
    harness::setPlain(p.apvts, rd::bandParamID(band, "used"), 1.0f);
    harness::setPlain(p.apvts, rd::bandParamID(band, "shape"), static_cast<float>(shape));
    harness::setPlain(p.apvts, rd::bandParamID(band, "freq"), freq);
    harness::setPlain(p.apvts, rd::bandParamID(band, "gain"), gain);
    harness::setPlain(p.apvts, rd::bandParamID(band, "q"), q);
}

// Three smooth bands every test of a mode uses.
void setMasteringBands(ResonidaProcessor& p)
{
    setBand(p, 0, rd::Shape::lowShelf, 150.0f, -4.0f, 0.7f);
    setBand(p, 1, rd::Shape::bell, 1000.0f, 6.0f, 1.0f);
    setBand(p, 2, rd::Shape::highShelf, 6000.0f, 3.0f, 0.7f);
}

// The designed magnitude of every used band at freq, for a design at rate.
double designedGain(ResonidaProcessor& p, double freq, double rate)
{
    double gain = 1.0;
    for (int b = 0; b < rd::numBands; ++b)
    {
        if (harness::getPlain(p.apvts, rd::bandParamID(b, "used")) < 0.5f)
            continue;
        const auto cascade = rd::designBand(p.getBandSettings(b), rate);
        for (int s = 0; s < cascade.numSections; ++s)
            gain *= cascade.sections[s].magnitudeAt(freq, rate);
    }
    return gain;
}

juce::AudioBuffer<float> stereoSine(double freq, int samples)
{
    juce::AudioBuffer<float> buffer(2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = static_cast<float>(amplitude * std::sin(2.0 * pi * freq * i / sampleRate));
        buffer.setSample(0, i, v);
        buffer.setSample(1, i, v);
    }
    return buffer;
}

// Amplitude of a steady sine from the RMS of its last measureSamples samples.
double lastAmplitude(const juce::AudioBuffer<float>& buffer, int channel)
{
    const int start = buffer.getNumSamples() - measureSamples;
    double sum = 0.0;
    for (int i = start; i < buffer.getNumSamples(); ++i)
        sum += static_cast<double>(buffer.getSample(channel, i)) * buffer.getSample(channel, i);
    return std::sqrt(2.0 * sum / measureSamples);
}

void playSilence(ResonidaProcessor& p, int samples)
{
    juce::AudioBuffer<float> silence(2, samples);
    silence.clear();
    harness::processInBlocks(p, silence, hostBlock);
}

int latencyAfterOneBlock(ResonidaProcessor& p)
{
    playSilence(p, hostBlock);
    return p.getLatencySamples();
}

::testing::AssertionResult waitForLinearPhaseDesign(ResonidaProcessor& p, int firLength)
{
    return harness::settleLinearPhase(p, firLength, hostBlock, static_cast<int>(0.1 * sampleRate));
}

// How far the windowed design may stray from the exact response of smooth
// bands at a 0.5 amplitude (the bound the designer's own tests hold): the
// window smears the response over a few bins, so the error falls with the
// square of the FIR length.
double linearPhaseTolerance(int firLength)
{
    const double ratio = 2048.0 / firLength;
    return 4e-3 * ratio * ratio + 2e-5;
}
} // namespace

// The linear-phase responses are designed from the same bands as the
// Zero Latency filters: at each probe the output must be the input scaled by
// the Zero Latency gain and delayed by exactly the latency the host is told.
TEST(LinearPhaseInProcessor, OutputIsTheZeroLatencyResponseDelayedByTheReportedLatency)
{
    for (const int resolution : { 0, 1, 2 })
    {
        const int firLength = rd::LinearPhaseEq::firLengthForResolution(resolution);
        SCOPED_TRACE(::testing::Message() << "lp_res " << resolution << " (" << firLength << " taps)");

        ResonidaProcessor zeroLatency, linear;
        for (auto* p : { &zeroLatency, &linear })
        {
            harness::prepare(*p, sampleRate, hostBlock);
            setMasteringBands(*p);
        }
        harness::setPlain(linear.apvts, "eq_mode", 2.0f);
        harness::setPlain(linear.apvts, "lp_res", static_cast<float>(resolution));
        ASSERT_TRUE(waitForLinearPhaseDesign(linear, firLength));

        const int latency = linear.getLatencySamples();
        ASSERT_EQ(latency, firLength / 2 + rd::LinearPhaseEq::convolutionLatency);

        for (const double freq : probeHz)
        {
            SCOPED_TRACE(::testing::Message() << freq << " Hz");
            const auto in = stereoSine(freq, latency + firLength + 12000);

            auto zl = in;
            harness::processInBlocks(zeroLatency, zl, hostBlock);
            const double zlGain = lastAmplitude(zl, 0) / amplitude;
            // The Zero Latency filters themselves hold the designed magnitude.
            ASSERT_NEAR(zlGain, designedGain(zeroLatency, freq, sampleRate), 1e-3);

            auto lp = in;
            harness::processInBlocks(linear, lp, hostBlock);
            for (int ch = 0; ch < 2; ++ch)
            {
                double worst = 0.0;
                for (int n = latency + firLength / 2; n < lp.getNumSamples(); ++n)
                    worst = std::max(worst, std::abs(lp.getSample(ch, n) - zlGain * in.getSample(ch, n - latency)));
                EXPECT_LT(worst, linearPhaseTolerance(firLength)) << "channel " << ch;
            }

            playSilence(zeroLatency, firLength + latency);
            playSilence(linear, firLength + latency);
        }
    }
}

TEST(NaturalPhaseInProcessor, FlatEqualiserIsTheInputDelayedByTheReportedLatency)
{
    ResonidaProcessor p;
    harness::prepare(p, sampleRate, hostBlock);
    harness::setPlain(p.apvts, "eq_mode", 1.0f);
    const int latency = latencyAfterOneBlock(p);
    EXPECT_EQ(latency, static_cast<int>(std::lround(p.eqOversampler->getLatencyInSamples())));
    ASSERT_GT(latency, 0);

    const auto in = stereoSine(1000.0, 8000);
    auto out = in;
    harness::processInBlocks(p, out, hostBlock);
    double worst = 0.0;
    for (int n = latency + 1000; n < out.getNumSamples(); ++n)
        worst = std::max(worst, static_cast<double>(std::abs(out.getSample(0, n) - in.getSample(0, n - latency))));
    EXPECT_LT(worst, 1e-3);
}

// Natural Phase filters at twice the rate: a sine comes out at the magnitude
// of the bands designed for that rate.
TEST(NaturalPhaseInProcessor, SineLevelMatchesTheDesignedResponse)
{
    ResonidaProcessor p;
    harness::prepare(p, sampleRate, hostBlock);
    setMasteringBands(p);
    harness::setPlain(p.apvts, "eq_mode", 1.0f);

    for (const double freq : { 300.0, 1000.0, 6000.0, 12000.0 })
    {
        SCOPED_TRACE(::testing::Message() << freq << " Hz");
        auto out = stereoSine(freq, 24000);
        harness::processInBlocks(p, out, hostBlock);
        const double expectedDb = juce::Decibels::gainToDecibels(designedGain(p, freq, 2.0 * sampleRate));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(juce::Decibels::gainToDecibels(lastAmplitude(out, ch) / amplitude), expectedDb, 0.02)
                << "channel " << ch;
    }
}

TEST(EqModes, SwitchingModeOrResolutionChangesTheReportedLatencyInTheNextBlock)
{
    ResonidaProcessor p;
    harness::prepare(p, sampleRate, hostBlock);
    setMasteringBands(p);
    ASSERT_EQ(latencyAfterOneBlock(p), 0);

    const int buffered = rd::LinearPhaseEq::convolutionLatency;
    struct Step
    {
        const char* id;
        float value;
        int expected; // -1: the oversampler's latency
    };
    const Step steps[] = {
        { "eq_mode", 2.0f, 2048 + buffered }, // Linear Phase at the default Medium
        { "lp_res", 2.0f, 4096 + buffered },
        { "lp_res", 0.0f, 1024 + buffered },
        { "eq_mode", 1.0f, -1 },
        { "lp_res", 3.0f, -1 }, // the resolution means nothing outside Linear Phase
        { "eq_mode", 2.0f, 8192 + buffered },
        { "eq_mode", 0.0f, 0 },
    };

    const int oversampler = static_cast<int>(std::lround(p.eqOversampler->getLatencyInSamples()));
    ASSERT_GT(oversampler, 0);
    for (const auto& step : steps)
    {
        SCOPED_TRACE(::testing::Message() << step.id << " = " << step.value);
        harness::setPlain(p.apvts, step.id, step.value);
        EXPECT_EQ(latencyAfterOneBlock(p), step.expected < 0 ? oversampler : step.expected);
    }
}

namespace
{
// Two processors with the same bands, one of them auditioning solo_band.
struct SoloRig
{
    ResonidaProcessor plain, soloed;

    SoloRig()
    {
        for (auto* p : { &plain, &soloed })
            harness::prepare(*p, sampleRate, hostBlock);
    }

    void both(const std::function<void(ResonidaProcessor&)>& set)
    {
        set(plain);
        set(soloed);
    }

    struct Outputs
    {
        juce::AudioBuffer<float> in, plain, soloed;
    };

    // The same seeded noise through both.
    Outputs run(int samples = 12000)
    {
        Outputs o;
        o.in.setSize(2, samples);
        juce::Random random(1234);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples; ++i)
                o.in.setSample(ch, i, 0.5f * (random.nextFloat() - 0.5f));

        o.plain = o.in;
        o.soloed = o.in;
        harness::processInBlocks(plain, o.plain, hostBlock);
        harness::processInBlocks(soloed, o.soloed, hostBlock);
        return o;
    }
};

double largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max(worst, static_cast<double>(std::abs(a.getSample(ch, i) - b.getSample(ch, i))));
    return worst;
}
} // namespace

// With the band's own gain at 0 dB the chain is transparent, so the audition
// is the input through the constant 0 dB peak band-pass at the band's
// frequency and Q, run here as the textbook filter in double precision.
TEST(SoloAudition, SoloedBellIsTheInputThroughItsBandPass)
{
    SoloRig rig;
    rig.both([](ResonidaProcessor& p) { setBand(p, 2, rd::Shape::bell, 2000.0f, 0.0f, 2.0f); });
    harness::setPlain(rig.soloed.apvts, "solo_band", 3.0f); // item n is band n

    const auto o = rig.run();
    const auto& in = o.in;
    const auto& out = o.soloed;
    ASSERT_LT(largestDifference(o.plain, in), 1e-6) << "the chain without the audition is transparent";

    const double f = harness::getPlain(rig.soloed.apvts, rd::bandParamID(2, "freq"));
    const double q = harness::getPlain(rig.soloed.apvts, rd::bandParamID(2, "q"));
    const double w0 = 2.0 * pi * f / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;

    double worst = 0.0, outputPower = 0.0, inputPower = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        double z1 = 0.0, z2 = 0.0;
        for (int i = 0; i < in.getNumSamples(); ++i)
        {
            const double x = in.getSample(ch, i);
            const double y = b0 * x + z1;
            z1 = -a1 * y + z2;
            z2 = b2 * x - a2 * y;
            worst = std::max(worst, std::abs(y - out.getSample(ch, i)));
            outputPower += y * y;
            inputPower += x * x;
        }
    }
    EXPECT_LT(worst, 1e-5);
    EXPECT_LT(outputPower, 0.5 * inputPower) << "the audition keeps only part of the spectrum";
}

TEST(SoloAudition, SoloOnAnUnusedOrTiltShelfBandLeavesTheOutputUnchanged)
{
    struct Case
    {
        const char* name;
        rd::Shape shape;
        bool used;
    };
    const Case cases[] = {
        { "unused band", rd::Shape::bell, false },
        { "tilt shelf band", rd::Shape::tiltShelf, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SoloRig rig;
        rig.both([&](ResonidaProcessor& p) {
            setBand(p, 1, rd::Shape::bell, 500.0f, 5.0f, 1.0f); // something audible elsewhere
            setBand(p, 5, c.shape, 3000.0f, 6.0f, 1.0f);
            harness::setPlain(p.apvts, rd::bandParamID(5, "used"), c.used ? 1.0f : 0.0f);
        });
        harness::setPlain(rig.soloed.apvts, "solo_band", 6.0f);

        const auto o = rig.run();
        EXPECT_EQ(largestDifference(o.plain, o.soloed), 0.0);
        EXPECT_GT(largestDifference(o.plain, o.in), 1e-3) << "band 2 is heard in both";
    }
}
