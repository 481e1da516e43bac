/*
 * Tests EchoProcessor through a fixture that prepares it for stereo at 48 kHz and feeds whole
 * signals through one AudioBlock in 64-sample sub-blocks. Processor state carries over between run
 * calls, so tests call prepare again whenever they need a fresh start. The checks cover the exact
 * value and timing of repeats, synced and free delay times, ducking, bypass, silence on restart,
 * non-finite input, tone, ping-pong and spread, time glides, band filter shapes and band slots.
 */
#include <gtest/gtest.h>

#include "SeededNoise.h"

#include "dsp/EchoProcessor.h"
#include "dsp/SampleGuard.h"

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
using Signal = std::vector<float>;
using Channels = std::vector<Signal>;

// Master on at full level, only the full-mix slot on, plain 250 ms echo.
rd::DelaySettings plainEcho()
{
    // With feedback and tone at zero, a single repeat is tanh of the input, 250 ms (12000 samples)
    // later.
    rd::DelaySettings s;
    s.on = true;
    s.level = 1.0f;
    s.bpm = 120.0;
    auto& slot = s.slot[0];
    slot.on = true;
    slot.sync = 0;
    slot.timeMs = 250.0f;
    slot.feedback = 0.0f;
    slot.tone = 0.0f;
    slot.mix = 1.0f;
    return s;
}

Signal noise(size_t length, float amplitude, unsigned seed)
{
    return testsignals::seededNoise(length, amplitude, seed);
}

Signal impulse(size_t length, size_t at, float value)
{
    Signal x(length);
    x[at] = value;
    return x;
}

// tanh correctly rounded to float: the value a repeat carries.
float exactTanh(float x) { return (float) std::tanh((double) x); }

bool allZero(const Signal& x, size_t from = 0)
{
    // True when every sample from the given index to the end is exactly zero.
    return std::all_of(x.begin() + (std::ptrdiff_t) from, x.end(), [](float v) { return v == 0.0f; });
}

class EchoTest : public testing::Test
{
protected:
    void SetUp() override { echo.prepare(rate, 2); }

    // x is taken by value and processed in place. The last sub-block is shorter when the length is
    // not a multiple of subBlock.
    Channels run(Channels x, const rd::DelaySettings& s, size_t subBlock = 64)
    {
        std::vector<float*> pointers;
        for (auto& c : x)
            pointers.push_back(c.data());
        juce::dsp::AudioBlock<float> block(pointers.data(), pointers.size(), x[0].size());
        for (size_t start = 0; start < x[0].size(); start += subBlock)
            echo.process(block.getSubBlock(start, std::min(subBlock, x[0].size() - start)), s);
        return x;
    }

    // Sends one channel through a processor prepared for two.
    Signal runMono(const Signal& x, const rd::DelaySettings& s) { return run(Channels { x }, s)[0]; }

    rd::EchoProcessor echo;
};
} // namespace

TEST_F(EchoTest, ImpulseRepeatsOnceAtTheExactSampleWithTheShapedValue)
{
    const auto out = run({ impulse(30000, 100, 0.5f), impulse(30000, 100, 0.5f) }, plainEcho());
    for (const auto& channel : out)
        for (size_t i = 0; i < channel.size(); ++i)
        {
            // The dry sample at 100 passes unchanged, and exactly one repeat at 12100 equals
            // correctly rounded tanh(0.5).
            const float expected = i == 100 ? 0.5f : (i == 100 + 12000 ? exactTanh(0.5f) : 0.0f);
            ASSERT_EQ(channel[i], expected) << "sample " << i;
        }
}

TEST(EchoTime, SyncedAndFreeTimesAtTheHostTempo)
{
    struct Case
    {
        int sync;
        float timeMs;
        double bpm, expectedSeconds;
    };
    // Worked values: a quarter at 120 BPM is 0.5 s. A bar at 30 BPM would be 8 s, but delay time
    // is clamped to 2.487 s. A 1/16 triplet at 120 BPM is 0.125 × 2/3 s, and a dotted quarter at
    // 100 BPM is 0.6 × 1.5 = 0.9 s.
    const Case cases[] = {
        { 9, 0.0f, 120.0, 0.5 },           // 1/4 at 120
        { 13, 0.0f, 30.0, 2.487 },         // a bar at 30 BPM asks for 8 s
        { 6, 0.0f, 90.0, 1.0 / 3.0 },      // 1/8 at 90
        { 2, 0.0f, 120.0, 1.0 / 12.0 },    // 1/16 triplet
        { 10, 0.0f, 100.0, 0.9 },          // 1/4 dotted
        { 1, 0.0f, 0.0, 0.375 },           // tempo held at 20 BPM
        { 0, 2500.0f, 120.0, 2.487 },      // free time at its maximum
        { 0, 0.5f, 120.0, 0.001 },         // below 1 ms
        { 0, 333.0f, 60.0, 0.333 },
    };
    for (const auto& c : cases)
    {
        rd::DelaySlotSettings slot;
        slot.sync = c.sync;
        slot.timeMs = c.timeMs;
        EXPECT_NEAR(rd::echoDelaySeconds(slot, c.bpm), c.expectedSeconds, 1.0e-12) << c.sync << " at " << c.bpm;
    }
}

TEST_F(EchoTest, SyncedEchoLandsOnTheBeatOfTheHostTempo)
{
    auto s = plainEcho();
    s.slot[0].sync = 6;  // 1/8 at 100 BPM: 300 ms
    s.bpm = 100.0;
    const auto out = runMono(impulse(20000, 10, 0.25f), s);
    // 300 ms at 48 kHz is 14400 samples. Exactly two non-zero samples means the dry impulse plus
    // one repeat.
    EXPECT_EQ(out[10 + 14400], exactTanh(0.25f));
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](float v) { return v != 0.0f; }), 2);
}

TEST_F(EchoTest, FullDuckingOnASteadyInputLeavesASeventhOfTheEcho)
{
    auto s = plainEcho();
    const Signal steady(48000, 0.5f);
    const auto plain = runMono(steady, s);

    // Re-preparing means the ducked run starts from the same state as the plain one.
    echo.prepare(rate, 2);
    s.slot[0].duck = 1.0f;
    const auto ducked = runMono(steady, s);

    for (size_t i : { 30000u, 40000u, 47999u })
        EXPECT_NEAR((ducked[i] - 0.5f) / (plain[i] - 0.5f), 1.0f / 7.0f, 1.0e-4f) << i;
}

TEST_F(EchoTest, MasterOffOrNoSlotLeavesAudioAndWritePositionAlone)
{
    const auto input = noise(1000, 0.8f, 1);
    auto masterOff = plainEcho();
    masterOff.on = false;
    auto noSlot = plainEcho();
    noSlot.slot[0].on = false;

    for (const auto* s : { &masterOff, &noSlot })
    {
        // Output must equal input exactly, and the write position must not move.
        EXPECT_EQ(runMono(input, *s), input);
        EXPECT_EQ(echo.writePos, 0);
    }
}

TEST_F(EchoTest, SwitchingOnAfterAPauseReplaysNothing)
{
    auto s = plainEcho();
    // Every slot is on, with long, strongly fed-back delays, so any replayed audio would show up.
    for (auto& slot : s.slot)
    {
        slot.on = true;
        slot.feedback = 0.9f;
        slot.timeMs = 700.0f;
    }
    s.slot[3].filterType = rd::EchoFilter::bandPass;
    s.slot[3].pingPong = true;
    s.slot[5].spread = 1.0f;

    run({ noise(96000, 0.8f, 2), noise(96000, 0.8f, 3) }, s);

    // The master switch stops every slot; turned on again they start silent.
    auto off = s;
    off.on = false;
    // The master-off pass deactivates every slot, so the next block starts each one afresh.
    run({ Signal(640), Signal(640) }, off);
    const auto silent = run({ Signal(96000), Signal(96000) }, s);
    EXPECT_TRUE(allZero(silent[0]) && allZero(silent[1]));

    // A slot stopped while the others run starts silent too, although the
    // shared write position has moved on meanwhile.
    auto slotOff = s;
    slotOff.slot[3].on = false;
    // Other slots keep writePos moving while slot 3 is off, then slot 3 runs alone over silence.
    run({ noise(48000, 0.8f, 4), noise(48000, 0.8f, 5) }, slotOff);
    auto onlySlot3 = s;
    for (size_t k = 0; k < onlySlot3.slot.size(); ++k)
        onlySlot3.slot[k].on = k == 3;
    const auto slotSilent = run({ Signal(96000), Signal(96000) }, onlySlot3);
    EXPECT_TRUE(allZero(slotSilent[0]) && allZero(slotSilent[1]));

    // From a restart on, the stage sounds exactly like a freshly prepared one.
    run({ noise(48000, 0.8f, 6), noise(48000, 0.8f, 7) }, s);
    run({ Signal(64), Signal(64) }, off);
    const Channels next { noise(48000, 0.5f, 8), noise(48000, 0.5f, 9) };
    const auto restarted = run(next, s);
    echo.prepare(rate, 2);
    // Output after a restart must equal a freshly prepared processor's output exactly.
    EXPECT_EQ(restarted, run(next, s));
}

TEST_F(EchoTest, NonFiniteInputDoesNotReachTheRepeats)
{
    auto s = plainEcho();
    s.slot[0].feedback = 0.8f;
    s.slot[0].tone = -0.5f;
    s.slot[0].duck = 0.5f;

    auto poisoned = noise(96000, 0.5f, 8);
    auto reference = poisoned;
    poisoned[500] = std::numeric_limits<float>::quiet_NaN();
    poisoned[501] = std::numeric_limits<float>::infinity();
    poisoned[502] = -1.0e35f;
    // The reference holds the guarded values: NaN becomes 0, and infinity or huge values become
    // ±maxSampleMagnitude. Identical output shows that only guarded values reach the repeats.
    reference[500] = 0.0f;
    reference[501] = rd::maxSampleMagnitude;
    reference[502] = -rd::maxSampleMagnitude;

    const auto out = runMono(poisoned, s);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
    echo.prepare(rate, 2);
    EXPECT_EQ(out, runMono(reference, s));
}

TEST_F(EchoTest, ToneFiltersTheRepeatsAtOneKilohertz)
{
    struct Case
    {
        float tone;
        double probeHz;
        bool lowpass;
    };
    // Tone −1 is a 1 kHz low-pass and tone +1 a 1 kHz high-pass. Each is probed above and below
    // the corner.
    const Case cases[] = { { -1.0f, 4000.0, true }, { -1.0f, 300.0, true }, { 1.0f, 300.0, false }, { 1.0f, 4000.0, false } };
    for (const auto& c : cases)
    {
        echo.prepare(rate, 2);
        auto s = plainEcho();
        s.slot[0].tone = c.tone;
        s.slot[0].timeMs = 100.0f;

        // Small enough that tanh is linear; the echo is the output minus the input.
        Signal input(48000);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = 0.001f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * c.probeHz * (double) i / rate);
        const auto out = runMono(input, s);
        double echoPower = 0.0, inputPower = 0.0;
        for (size_t i = 24000; i < input.size(); ++i)
        {
            echoPower += std::pow((double) out[i] - input[i], 2.0);
            inputPower += std::pow((double) input[i], 2.0);
        }

        // The analytic response of y += coef·(x − y) is H = coef / (1 − (1 − coef)z⁻¹), and the
        // high-pass is 1 − H. The RMS ratio of echo to input must be within 1 % of |H|.
        const double coef = 1.0 - std::exp(-2.0 * juce::MathConstants<double>::pi * 1000.0 / rate);
        const auto z = std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * c.probeHz / rate);
        const auto lp = coef / (1.0 - (1.0 - coef) * z);
        const double expected = std::abs(c.lowpass ? lp : 1.0 - lp);
        EXPECT_NEAR(std::sqrt(echoPower / inputPower), expected, 0.01 * expected) << c.tone << " at " << c.probeHz;
    }
}

TEST_F(EchoTest, PingPongAlternatesAndSpreadDelaysTheRightSide)
{
    auto s = plainEcho();
    s.slot[0].pingPong = true;
    s.slot[0].spread = 1.0f;
    s.slot[0].feedback = 0.5f;
    const auto out = run({ impulse(30000, 0, 0.5f), impulse(30000, 0, 0.5f) }, s);
    const float first = exactTanh(0.5f);
    // The mono sum (0.5 + 0.5)/2 = 0.5 enters the left ring. With spread 1, the side term equals
    // half of wet0, so the first repeat is heard only on the left.
    EXPECT_EQ(out[0][12000], first);
    EXPECT_EQ(out[1][12000], 0.0f);
    EXPECT_EQ(out[0][24000], 0.0f);
    // The left repeat, times feedback 0.5, went into the right ring and comes back shaped again
    // 12000 samples later.
    EXPECT_FLOAT_EQ(out[1][24000], exactTanh(0.5f * first));

    // Without spread the ping-pong echo is mono.
    echo.prepare(rate, 2);
    s.slot[0].spread = 0.0f;
    const auto narrow = run({ impulse(30000, 0, 0.5f), impulse(30000, 0, 0.2f) }, s);
    EXPECT_NE(narrow[0][12000], 0.0f);
    // The dry impulses differ at sample 0, so the comparison starts at 1.
    for (size_t i = 1; i < narrow[0].size(); ++i)
        ASSERT_EQ(narrow[0][i], narrow[1][i]) << i;

    // On one channel ping-pong is a plain echo.
    echo.prepare(rate, 2);
    const auto monoPingPong = runMono(noise(30000, 0.5f, 9), s);
    echo.prepare(rate, 2);
    s.slot[0].pingPong = false;
    // With one channel, ping-pong is turned off inside the processor, so both runs must match
    // exactly.
    EXPECT_EQ(runMono(noise(30000, 0.5f, 9), s), monoPingPong);

    // Spread without ping-pong: the right repeats come 12 ms later.
    echo.prepare(rate, 2);
    s.slot[0].spread = 1.0f;
    s.slot[0].feedback = 0.0f;
    const auto spread = run({ impulse(30000, 0, 0.5f), impulse(30000, 0, 0.5f) }, s);
    EXPECT_EQ(spread[0][12000], first);
    EXPECT_EQ(spread[1][12000], 0.0f);
    // 576 samples at 48 kHz is 12 ms.
    EXPECT_EQ(spread[1][12000 + 576], first);
}

TEST_F(EchoTest, TimeChangesGlideWithAFiftyMillisecondConstant)
{
    auto s = plainEcho();
    // The first block jumps the delay straight to 250 ms (12000 samples); the later change to 500
    // ms glides.
    runMono(Signal(64), s);
    s.slot[0].timeMs = 500.0f;
    runMono(Signal(2400), s);  // 50 ms

    const double start = 12000.0, target = 24000.0;
    // After one 50 ms time constant the delay is 24000 − 12000 × e⁻¹ ≈ 19585.5 samples.
    const double expected = target + (start - target) * std::exp(-1.0);
    EXPECT_NEAR(echo.bandDelays[0].delaySamples, expected, 0.5);
}

TEST(EchoFilter, BandFiltersHaveTheirShapeAtTheBandFrequency)
{
    const auto gainAt = [](const rd::EchoFilterCoeffs& c, double hz) {
        const auto z1 = std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
        // Evaluates one biquad section's response at z⁻¹ = e^(−jω).
        const auto h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
        return 20.0 * std::log10(std::abs(h));
    };

    const auto bandPass = rd::designEchoFilter(rd::EchoFilter::bandPass, 1000.0f, 2.0f, rate);
    EXPECT_NEAR(gainAt(bandPass, 1000.0), 0.0, 1.0e-9);
    EXPECT_LT(gainAt(bandPass, 100.0), -20.0);
    EXPECT_LT(gainAt(bandPass, 10000.0), -20.0);

    const auto lowPass = rd::designEchoFilter(rd::EchoFilter::lowPass, 2000.0f, 5.0f, rate);
    EXPECT_NEAR(gainAt(lowPass, 2000.0), -3.01, 0.01);  // Q is fixed at 0.707 for the pass filters
    EXPECT_NEAR(gainAt(lowPass, 50.0), 0.0, 0.01);

    const auto highPass = rd::designEchoFilter(rd::EchoFilter::highPass, 2000.0f, 0.1f, rate);
    EXPECT_NEAR(gainAt(highPass, 2000.0), -3.01, 0.01);
    EXPECT_NEAR(gainAt(highPass, 20000.0), 0.0, 0.05);

    // Out-of-range frequencies are held at 20 Hz and 0.45 x rate.
    const auto low = rd::designEchoFilter(rd::EchoFilter::bandPass, 1.0f, 1.0f, rate);
    EXPECT_NEAR(gainAt(low, 20.0), 0.0, 1.0e-9);
    const auto high = rd::designEchoFilter(rd::EchoFilter::bandPass, 40000.0f, 1.0f, rate);
    EXPECT_NEAR(gainAt(high, 21600.0), 0.0, 1.0e-9);
}

TEST_F(EchoTest, BandSlotEchoesOnlyItsFilteredInput)
{
    auto s = plainEcho();
    s.slot[0].on = false;
    auto& slot = s.slot[7];
    slot.on = true;
    slot.timeMs = 100.0f;
    slot.feedback = 0.0f;
    slot.tone = 0.0f;
    slot.mix = 1.0f;
    slot.filterType = rd::EchoFilter::bandPass;
    slot.freq = 1000.0f;
    slot.q = 2.0f;

    // Feedback is 0 and only slot 7 is on, so output minus input from 100 ms onward is a single
    // pass through the band filter.
    const auto in = impulse(9600, 0, 0.01f);
    const auto out = runMono(in, s);

    // The repeat is the impulse response of two band-pass sections.
    const auto c = rd::designEchoFilter(rd::EchoFilter::bandPass, 1000.0f, 2.0f, rate);
    // Runs the impulse through two sections in the same transposed form, in double precision, and
    // compares the result after tanh.
    std::array<double, 4> state {};
    for (size_t i = 0; i < 4800; ++i)
    {
        double x = in[i];
        for (int section = 0; section < 2; ++section)
        {
            const double y = c.b0 * x + state[(size_t) (2 * section)];
            state[(size_t) (2 * section)] = c.b1 * x - c.a1 * y + state[(size_t) (2 * section + 1)];
            state[(size_t) (2 * section + 1)] = c.b2 * x - c.a2 * y;
            x = y;
        }
        ASSERT_FLOAT_EQ(out[4800 + i] - in[4800 + i], std::tanh((float) x)) << i;
    }
}
