/*
 * Checks that the vectorised code gives exactly what the plain per-sample code gives. First it
 * tests tanhFastPair against tanhFast, and saturateBlock against saturate for every style plus one
 * past the list. Then it runs SaturationProcessor::runEngine against satref::runEngine under
 * several parameterised settings. The blocks come in uneven lengths, and targets change between
 * them. Last, it compares CharacterStage::process with a hand-written loop that guards each
 * sample, blends it and DC-blocks it. Equality is exact throughout.
 */
#include <gtest/gtest.h>

#include "dsp/CharacterStage.h"
#include "dsp/SampleGuard.h"
#include "dsp/SaturateBlock.h"
#include "dsp/SaturationProcessor.h"
#include "dsp/Tanh.h"
#include "tests/SaturationReference.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The block engine and its vector helpers against the plain per-sample code:
// every output value must be the same.
namespace
{
// Exact equality except that any two NaNs count as equal; since -0 == 0, a signed-zero difference
// is not caught here.
bool sameValue(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

std::vector<float> probeValues()
{
    // Special values first: signed zeros, tiny denormal-range values, inputs near clipping points,
    // huge values, infinities and NaN.
    std::vector<float> v { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 0.3f, -0.3f, 1.5f, -1.5f, 9.1f, -9.1f, 9.2f, -9.2f,
                           1.0e5f, -1.0e5f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    // A fixed seed makes every run probe the same values.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> wide(-12.0f, 12.0f), narrow(-1.0f, 1.0f);
    for (int i = 0; i < 4000; ++i)
        v.push_back(i % 2 == 0 ? wide(gen) : narrow(gen));
    // 17 fixed values plus 4000 random ones make 4017, so 0.5 is appended to give 4018, because
    // the pair loop consumes two values at a time.
    if (v.size() % 2 != 0)
        v.push_back(0.5f);
    return v;
}
} // namespace

TEST(SaturationBlockHelpers, PairAndBlockCurvesEqualTheScalarCurves)
{
    const auto values = probeValues();
    for (size_t i = 0; i < values.size(); i += 2)
    {
        const rd::FloatPair y = rd::tanhFastPair(rd::FloatPair { values[i], values[i + 1] });
        ASSERT_TRUE(sameValue(y[0], rd::tanhFast(values[i]))) << values[i];
        ASSERT_TRUE(sameValue(y[1], rd::tanhFast(values[i + 1]))) << values[i + 1];
    }

    std::vector<float> out(values.size());
    // The bound includes Style::count, an out-of-list style, so the pass-through path of
    // saturateBlock is compared too.
    for (int style = 0; style <= rd::Style::count; ++style)
    {
        rd::saturateBlock(style, values.data(), out.data(), (int) values.size());
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_TRUE(sameValue(out[i], rd::saturate(style, values[i]))) << "style " << style << " at " << values[i];
    }
}

namespace
{
using Engine = rd::SaturationProcessor::Engine;
constexpr double engineRate = 96000.0;

// What the processor sets before each run, enough to give both engines the
// same coefficients and targets.
void configure(Engine& e, const rd::SatSettings& s)
{
    // Five crossover filters, and every allpass row gets the same five cutoffs as the crossovers.
    for (int m = 0; m < 5; ++m)
    {
        e.crossovers[(size_t) m].setCutoffFrequency(s.crossover[(size_t) m]);
        for (auto& row : e.allpasses)
            row[(size_t) m].setCutoffFrequency(s.crossover[(size_t) m]);
    }
    for (size_t k = 0; k < e.bands.size(); ++k)
    {
        auto& band = e.bands[k];
        const auto& set = s.band[k];
        band.drive.setTargetValue(juce::Decibels::decibelsToGain(set.driveDb));
        band.mix.setTargetValue(set.mix);
        band.level.setTargetValue(juce::Decibels::decibelsToGain(set.levelDb));
        // Tone t tilts by ∓6t dB, for example tone 0.3 gives -1.8 dB low and +1.8 dB high.
        band.toneLowGain = juce::Decibels::decibelsToGain(-6.0f * set.tone);
        band.toneHighGain = juce::Decibels::decibelsToGain(6.0f * set.tone);
        // Colour is on only for styles from britConsole to britDesk70s inclusive, so it depends on
        // those three being adjacent in the style list.
        band.colourOn = set.style >= rd::Style::britConsole && set.style <= rd::Style::britDesk70s;
        // Arbitrary fixed colour values, identical for both engines; the low coefficient rises per
        // band, 0.004, 0.008 and so on.
        band.colourLowCoef = 0.004f * (float) (k + 1);
        band.colourHighCoef = 0.3f;
        band.colourLowGain = 1.2f;
        band.colourHighGain = 0.9f;
    }
    e.mix.setTargetValue(s.mix);
}

rd::SatSettings makeSettings(int bands, int firstStyle, float feedback, float dynamics)
{
    rd::SatSettings s;
    s.on = true;
    s.bands = bands;
    s.mix = 0.8f;
    s.crossover = { 150.0f, 700.0f, 2600.0f, 6500.0f, 13000.0f };
    for (size_t k = 0; k < s.band.size(); ++k)
    {
        auto& b = s.band[k];
        // Band k gets style (firstStyle + 5k) mod count; with 17 styles and firstStyle 14 this
        // gives 14, 2, 7 and so on. Dynamics fall on even bands, and feedback is zero on bands 1
        // and 4.
        b.style = (firstStyle + 5 * (int) k) % rd::Style::count;
        b.driveDb = 6.0f + 5.0f * (float) k;
        b.dynamics = k % 2 == 0 ? dynamics : 0.0f;
        b.tone = 0.3f - 0.2f * (float) k;
        b.feedback = k % 3 == 1 ? 0.0f : feedback;
        b.mix = 0.9f;
        b.levelDb = -2.0f;
    }
    return s;
}

std::vector<float> testSignal(size_t length, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-0.6f, 0.6f);
    std::vector<float> x(length);
    for (size_t i = 0; i < length; ++i)
        x[i] = (i / 500) % 4 == 3 ? (i % 2 == 0 ? 0.0f : -0.0f) : dist(gen);  // stretches of signed zeros
    // A ±1e5 spike drives every curve into its extremes and tests the guard.
    x[700] = 1.0e5f;
    x[701] = -1.0e5f;
    return x;
}

struct EngineCase
{
    int bands, firstStyle, channels;
    float feedback, dynamics;
    bool soloSecond, secondOff;
};

class SaturationEngineMatch : public testing::TestWithParam<EngineCase>
{
};
} // namespace

TEST_P(SaturationEngineMatch, EqualsThePerSampleEngineValueForValue)
{
    const auto& c = GetParam();
    Engine fast, reference;
    for (auto* e : { &fast, &reference })
        rd::SaturationProcessor::prepareEngine(*e, engineRate, c.channels);

    auto s = makeSettings(c.bands, c.firstStyle, c.feedback, c.dynamics);
    s.band[1].solo = c.soloSecond;
    s.band[1].on = ! c.secondOff;

    std::vector<std::vector<float>> a, b;
    for (int ch = 0; ch < c.channels; ++ch)
    {
        a.push_back(testSignal(3000, 100u + (unsigned) ch));
        b.push_back(a.back());
    }

    // Blocks of uneven lengths, with new targets now and then so the ramps run across blocks.
    const int lengths[] = { 128, 37, 512, 1, 200, 64, 700, 300, 1058 };
    size_t start = 0;
    int blockNo = 0;
    for (int length : lengths)
    {
        // Blocks 1, 4 and 7 change targets: band 0 gains 9 dB of drive, the last band loses 4 dB,
        // and mix goes 0.8 → 0.6 → 0.7 → 0.65.
        if (blockNo % 3 == 1)
        {
            s.band[0].driveDb += 9.0f;
            s.band[(size_t) (c.bands - 1)].levelDb -= 4.0f;
            s.mix = 1.0f - s.mix * 0.5f;
        }
        // Both engines must see the same targets before each block, or the ramps would differ.
        configure(fast, s);
        configure(reference, s);

        // Two slots, so EngineCase.channels may be 1 or 2 only.
        float* pa[2] = {};
        float* pb[2] = {};
        for (int ch = 0; ch < c.channels; ++ch)
        {
            pa[ch] = a[(size_t) ch].data() + start;
            pb[ch] = b[(size_t) ch].data() + start;
        }
        juce::dsp::AudioBlock<float> block(pa, (size_t) c.channels, (size_t) length);
        rd::SaturationProcessor::runEngine(fast, block, s);
        satref::runEngine(reference, pb, c.channels, length, s);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(pa[ch][i], pb[ch][i]) << "block " << blockNo << ", channel " << ch << ", sample " << i;
        start += (size_t) length;
        ++blockNo;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SaturationEngineMatch,
    testing::Values(EngineCase { 1, 0, 2, 0.0f, 0.0f, false, false },      // one band, Warm Tube
                    EngineCase { 1, 14, 1, 0.0f, 0.0f, false, false },     // mono, console colour
                    EngineCase { 2, 3, 2, 0.0f, 0.7f, false, false },      // dynamics
                    EngineCase { 3, 7, 2, 0.6f, 0.0f, false, false },      // feedback
                    EngineCase { 4, 11, 2, 0.4f, -0.5f, false, true },     // feedback, dynamics, a band off
                    EngineCase { 5, 2, 1, 0.0f, 0.0f, true, false },       // solo, mono
                    EngineCase { 6, 0, 2, 0.0f, 0.0f, false, false },      // the full tree
                    EngineCase { 6, 9, 2, 0.3f, 0.5f, false, true },
                    EngineCase { 6, 16, 2, 0.0f, 1.0f, true, false },
                    EngineCase { 6, 13, 1, 0.9f, 0.0f, false, false }));

// The Character stage against its per-sample form: curve, blend and blocker
// one sample at a time.
TEST(CharacterStageBlocks, EqualsThePerSampleStageValueForValue)
{
    for (int character : { 1, 2 })
    {
        rd::CharacterStage stage;
        float in1[2] = {}, out1[2] = {};
        const int style = character == 1 ? rd::Style::cleanTube : rd::Style::warmTube;
        const float amount = character == 1 ? 0.2f : 0.45f;
        // Pole of the 10 Hz one-pole blocker at 44.1 kHz: 1 - 2π·10/44100 ≈ 0.998575.
        const auto pole = (float) (1.0 - 2.0 * 3.14159265358979323846 * 10.0 / 44100.0);

        std::vector<float> left = testSignal(3000, 5), right = testSignal(3000, 6);
        // A NaN in the left channel checks that the guard runs first in the block form as well.
        left[900] = std::numeric_limits<float>::quiet_NaN();
        auto refLeft = left, refRight = right;
        size_t start = 0;
        // These lengths also sum to 3000, so the histories in1 and out1 must carry across uneven
        // block edges.
        for (int length : { 64, 37, 130, 1, 700, 64, 2004 })
        {
            float* channels[] = { left.data() + start, right.data() + start };
            stage.process(channels, 2, length, character, 44100.0);

            float* refChannels[] = { refLeft.data() + start, refRight.data() + start };
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    const float x = rd::guardSample(refChannels[ch][i]);
                    const float y = x + (rd::saturate(style, x) - x) * amount;
                    const float out = y - in1[ch] + pole * out1[ch];
                    in1[ch] = y;
                    out1[ch] = out;
                    refChannels[ch][i] = out;
                }
            start += (size_t) length;
        }
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ(left[i], refLeft[i]) << "character " << character << ", sample " << i;
            ASSERT_EQ(right[i], refRight[i]) << "character " << character << ", sample " << i;
        }
    }
}
