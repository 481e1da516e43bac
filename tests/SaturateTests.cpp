/*
 * Checks the scalar saturation curves, the fast tanh and the Character stage. A table gives each
 * style four reference points, and a static_assert keeps the table the same size as the style
 * list. Further tests pin special cases: styles outside the list, the limits of the curves, and
 * bitCrush rounding. The CharacterStage tests feed signals through runCharacter in 64-sample
 * chunks at 48 kHz. They check that a clean index leaves audio and history alone, and they cover
 * the blend, the 10 Hz DC decay, history resuming after a clean block, and recovery from
 * non-finite input.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "dsp/CharacterStage.h"
#include "dsp/SampleGuard.h"
#include "dsp/Saturate.h"
#include "dsp/Tanh.h"

#include <cmath>
#include <limits>
#include <vector>

using rd::saturate;
namespace Style = rd::Style;

namespace
{
// One probe input and the value the style's curve must give there.
struct CurvePoint
{
    float x, expected;
};

// A style index with its four probe points; the points are the same four inputs for every style.
struct StyleCase
{
    int style;
    CurvePoint points[4];
};

// Reference values worked out in double precision from the curve definitions.
const StyleCase styleTable[] = {
    { Style::warmTube, { { -2.0f, -0.622926499f }, { -0.5f, -0.415022981f }, { 0.3f, 0.291312612f }, { 1.25f, 0.84828364f } } },
    { Style::cleanTube, { { -2.0f, -0.96402758f }, { -0.5f, -0.462117157f }, { 0.3f, 0.291312612f }, { 1.25f, 0.84828364f } } },
    { Style::tape, { { -2.0f, -0.803813476f }, { -0.5f, -0.423844733f }, { 0.3f, 0.280351524f }, { 1.25f, 0.700116068f } } },
    { Style::transformer, { { -2.0f, -1.0f }, { -0.5f, -0.481481481f }, { 0.3f, 0.296f }, { 1.25f, 0.960648148f } } },
    { Style::softClip, { { -2.0f, -0.894427191f }, { -0.5f, -0.447213595f }, { 0.3f, 0.287347886f }, { 1.25f, 0.780868809f } } },
    { Style::hardClip, { { -2.0f, -1.0f }, { -0.5f, -0.5f }, { 0.3f, 0.3f }, { 1.25f, 1.0f } } },
    { Style::diode, { { -2.0f, -0.490842181f }, { -0.5f, -0.316060279f }, { 0.3f, 0.259181779f }, { 1.25f, 0.713495203f } } },
    { Style::fuzz, { { -2.0f, -0.997521248f }, { -0.5f, -0.77686984f }, { 0.3f, 0.59343034f }, { 1.25f, 0.976482254f } } },
    { Style::overdrive, { { -2.0f, -1.22672168f }, { -0.5f, -0.488687933f }, { 0.3f, 0.245736955f }, { 1.25f, 0.622472878f } } },
    { Style::halfRectify, { { -2.0f, 0.0f }, { -0.5f, 0.0f }, { 0.3f, 0.291312612f }, { 1.25f, 0.84828364f } } },
    { Style::fullRectify, { { -2.0f, 0.96402758f }, { -0.5f, 0.462117157f }, { 0.3f, 0.291312612f }, { 1.25f, 0.84828364f } } },
    { Style::foldback, { { -2.0f, 0.0f }, { -0.5f, -0.5f }, { 0.3f, 0.3f }, { 1.25f, 0.75f } } },
    { Style::sineFold, { { -2.0f, -0.909297427f }, { -0.5f, -0.479425539f }, { 0.3f, 0.295520207f }, { 1.25f, 0.948984619f } } },
    { Style::bitCrush, { { -2.0f, -0.958333333f }, { -0.5f, -0.458333333f }, { 0.3f, 0.291666667f }, { 1.25f, 0.833333333f } } },
    { Style::britConsole, { { -2.0f, -0.824625204f }, { -0.5f, -0.430084317f }, { 0.3f, 0.304042068f }, { 1.25f, 0.95622141f } } },
    { Style::usPunch, { { -2.0f, -0.976091024f }, { -0.5f, -0.488045512f }, { 0.3f, 0.29874433f }, { 1.25f, 0.897876635f } } },
    { Style::britDesk70s, { { -2.0f, -0.917212334f }, { -0.5f, -0.497471141f }, { 0.3f, 0.323802085f }, { 1.25f, 1.00805669f } } },
};
} // namespace

TEST(Saturate, EveryStyleMatchesItsCurveAtSampleInputs)
{
    // Adding a style without adding a row here fails to compile, so no style goes untested.
    static_assert(std::size(styleTable) == Style::count);
    for (const auto& c : styleTable)
        for (const auto& p : c.points)
            EXPECT_NEAR(saturate(c.style, p.x), p.expected, 2.0e-6f) << "style " << c.style << " at x = " << p.x;
}

TEST(TanhFast, WithinHalfAnUlpOfTheExactValueAndOdd)
{
    double worstUlps = 0.0;
    // The step is one float spacing plus about 3e-5 of x, so the points spread geometrically from
    // 1e-7 to 30, roughly 650 thousand of them.
    for (float x = 1.0e-7f; x < 30.0f; x = std::nextafter(x, 100.0f) + x * 3.0e-5f)
    {
        const double exact = std::tanh((double) x);
        const auto rounded = (float) exact;
        // The spacing of floats at the correctly rounded result, so the error is measured in ulps
        // of the answer; 0.51 allows barely more than correct rounding.
        const double ulp = (double) std::nextafter(rounded, 2.0f) - rounded;
        const float y = rd::tanhFast(x);
        worstUlps = std::max(worstUlps, std::abs((double) y - exact) / ulp);
        // Oddness must hold exactly, bit for bit, and the first mismatch stops the loop.
        ASSERT_EQ(rd::tanhFast(-x), -y) << x;
    }
    EXPECT_LT(worstUlps, 0.51);

    EXPECT_EQ(rd::tanhFast(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(rd::tanhFast(-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE(std::isnan(rd::tanhFast(std::numeric_limits<float>::quiet_NaN())));
    // Negative zero must keep its sign through the function.
    EXPECT_TRUE(std::signbit(rd::tanhFast(-0.0f)));
}

TEST(Saturate, StylesOutsideTheListPassTheInput)
{
    // Style::count is the first index past the list, so it is tested alongside negative and
    // far-out indices.
    for (int style : { -1, -100, (int) Style::count, 1000 })
        for (float x : { -3.5f, 0.0f, 0.25f, 7.0f })
            EXPECT_EQ(saturate(style, x), x) << "style " << style;
}

TEST(Saturate, LimitsAndFixedPointsOfTheCurves)
{
    // Every input from 1.5 up must reach exactly ±1 on both clipping styles, not merely come
    // close.
    for (float x : { 1.5f, 1.6f, 10.0f, 1.0e6f })
    {
        EXPECT_EQ(saturate(Style::transformer, x), 1.0f) << x;
        EXPECT_EQ(saturate(Style::transformer, -x), -1.0f) << x;
        EXPECT_EQ(saturate(Style::hardClip, x), 1.0f) << x;
        EXPECT_EQ(saturate(Style::hardClip, -x), -1.0f) << x;
    }

    // Warm Tube is asymmetric: far negative inputs settle at -0.625 and far positive ones at 1;
    // diode settles at -0.5 and 1.
    EXPECT_NEAR(saturate(Style::warmTube, -50.0f), -0.625f, 1.0e-6f);
    EXPECT_NEAR(saturate(Style::warmTube, 50.0f), 1.0f, 1.0e-6f);
    EXPECT_NEAR(saturate(Style::diode, 50.0f), 1.0f, 1.0e-6f);
    EXPECT_NEAR(saturate(Style::diode, -50.0f), -0.5f, 1.0e-6f);
    EXPECT_EQ(saturate(Style::overdrive, 0.0f), 0.0f);

    // Warm Tube has slope 1 on both sides of 0 and no step there.
    const float h = 1.0e-3f;
    // y / h approximates the slope just right and just left of 0; both must be 1 within 1e-3.
    EXPECT_NEAR(saturate(Style::warmTube, h) / h, 1.0f, 1.0e-3f);
    EXPECT_NEAR(saturate(Style::warmTube, -h) / -h, 1.0f, 1.0e-3f);

    // Pairs of input and expected fold output: 2 folds down to 0 and 3 folds to -1.
    const std::pair<float, float> fold[] = { { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 2.0f, 0.0f }, { 3.0f, -1.0f }, { -1.0f, -1.0f } };
    for (auto [x, y] : fold)
        EXPECT_FLOAT_EQ(saturate(Style::foldback, x), y) << x;
}

TEST(Saturate, BitCrushHas49LevelsAndRoundsHalvesAwayFromZero)
{
    for (float x = -4.0f; x <= 4.0f; x += 0.0137f)
    {
        const float y = saturate(Style::bitCrush, x);
        EXPECT_LE(std::abs(y), 1.0f);
        // The output must be a whole multiple of 1/24, so with |y| <= 1 it can take only the 49
        // values -24/24 to 24/24.
        EXPECT_NEAR(y * 24.0f, std::round(y * 24.0f), 1.0e-4f) << x;
    }

    // Inputs whose scaled value lies exactly between two levels.
    int halves = 0;
    // Walks float by float from 0.2 to find inputs where 24·tanhFast(x) ends in exactly .5,
    // stopping after three.
    for (float x = 0.2f; x < 1.0f && halves < 3; x = std::nextafter(x, 2.0f))
    {
        const float scaled = 24.0f * rd::tanhFast(x);
        if (scaled - std::floor(scaled) != 0.5f)
            continue;
        ++halves;
        // A half must round up to the next level, and the mirrored input to the level below, that
        // is away from zero.
        EXPECT_FLOAT_EQ(saturate(Style::bitCrush, x), std::ceil(scaled) / 24.0f) << x;
        EXPECT_FLOAT_EQ(saturate(Style::bitCrush, -x), -std::ceil(scaled) / 24.0f) << x;
        // Skips ahead so that the three halves found lie apart rather than side by side.
        x += 0.02f;
    }
    // Without this, a search that found no halves would let the test pass while checking nothing.
    EXPECT_GT(halves, 0);
}

//==============================================================================
namespace
{
constexpr double characterRate = 48000.0;

// Takes the signal by value and processes the copy in place, in chunks of 64 samples with a
// shorter last one. For example, 200 samples become 64, 64, 64 and 8, so state must carry across
// the calls.
std::vector<float> runCharacter(rd::CharacterStage& stage, std::vector<float> signal, int index)
{
    float* channels[] = { signal.data() };
    for (size_t start = 0; start < signal.size(); start += 64)
    {
        float* sub[] = { channels[0] + start };
        stage.process(sub, 1, (int) std::min<size_t>(64, signal.size() - start), index, characterRate);
    }
    return signal;
}
} // namespace

TEST(CharacterStage, CleanLeavesAudioAndHistoryUntouched)
{
    rd::CharacterStage stage;
    // Nonzero history, so that any write by a clean pass would be seen.
    stage.prevIn = { 0.25f, -0.5f };
    stage.prevOut = { 0.125f, 0.75f };

    std::vector<float> left(200), right(200);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = std::sin(0.05f * (float) i) * 3.0f;
        right[i] = -left[i];
    }
    auto l = left, r = right;
    float* channels[] = { l.data(), r.data() };
    // Index 0 and index -1 must both act as Clean.
    for (int index : { 0, -1 })
        stage.process(channels, 2, (int) l.size(), index, characterRate);

    EXPECT_EQ(l, left);
    EXPECT_EQ(r, right);
    EXPECT_EQ(stage.prevIn[0], 0.25f);
    EXPECT_EQ(stage.prevOut[1], 0.75f);
}

TEST(CharacterStage, BlendsTheChosenCurveIntoAFreshSignal)
{
    struct Case
    {
        int index;
        float x;
        float expected;
    };
    // A fresh blocker passes the first sample, so it shows the blend itself.
    const Case cases[] = {
        { 1, 0.8f, 0.8f + (std::tanh(0.8f) - 0.8f) * 0.2f },
        { 2, 0.8f, 0.8f + (std::tanh(0.8f) - 0.8f) * 0.45f },
        { 2, -0.8f, -0.8f + (std::tanh(-1.28f) / 1.6f + 0.8f) * 0.45f },
        { 7, -0.8f, -0.8f + (std::tanh(-1.28f) / 1.6f + 0.8f) * 0.45f },
    };
    for (const auto& c : cases)
    {
        rd::CharacterStage stage;
        const auto out = runCharacter(stage, { c.x }, c.index);
        EXPECT_NEAR(out[0], c.expected, 1.0e-6f) << "character " << c.index << " x " << c.x;
    }
}

TEST(CharacterStage, DirectCurrentDecaysWithTheTenHertzBlocker)
{
    for (int index : { 1, 2 })
    {
        rd::CharacterStage stage;
        const auto out = runCharacter(stage, std::vector<float>(48000, 0.5f), index);
        // One time constant of a 10 Hz high-pass is 1 / (2 pi 10) s.
        const auto tau = (size_t) std::lround(characterRate / (2.0 * juce::MathConstants<double>::pi * 10.0));
        // After one time constant the step has fallen to e^-1 ≈ 0.368 of its first value, within
        // 0.005.
        EXPECT_NEAR(out[tau] / out[0], std::exp(-1.0f), 0.005f) << index;
        // One second is about 63 time constants, so almost nothing of the 0.5 step may remain.
        EXPECT_LT(std::abs(out.back()), 1.0e-5f * out[0]) << index;
    }
}

TEST(CharacterStage, HistoryResumesAfterClean)
{
    rd::CharacterStage resumed, continuous;
    std::vector<float> a(256, 0.3f), b(256, -0.2f);

    runCharacter(resumed, a, 2);
    // The clean block passes b untouched and must freeze the history left by a, so the next block
    // continues as if it followed a directly.
    runCharacter(resumed, b, 0);
    const auto afterPause = runCharacter(resumed, b, 2);

    runCharacter(continuous, a, 2);
    const auto direct = runCharacter(continuous, b, 2);
    EXPECT_EQ(afterPause, direct);
}

TEST(CharacterStage, RecoversFromNonFiniteAndHugeInput)
{
    std::vector<float> clean(48000);
    for (size_t i = 0; i < clean.size(); ++i)
        clean[i] = 0.5f * std::sin(0.03f * (float) i);

    auto poisoned = clean;
    poisoned[100] = std::numeric_limits<float>::quiet_NaN();
    poisoned[101] = std::numeric_limits<float>::infinity();
    poisoned[102] = -1.0e30f;
    auto reference = clean;
    // The reference holds what the guard should make of each bad sample: NaN becomes 0 and huge
    // values of either sign become ±maxSampleMagnitude. Exact equality at 246 shows the guard acts
    // before the curve and the blocker.
    reference[100] = 0.0f;
    reference[101] = rd::maxSampleMagnitude;
    reference[102] = -rd::maxSampleMagnitude;

    rd::CharacterStage a, b, c;
    const auto out = runCharacter(a, poisoned, 2);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(out, runCharacter(b, reference, 2));

    // A second later nothing of the spike is left.
    EXPECT_NEAR(out.back(), runCharacter(c, clean, 2).back(), 1.0e-4f);
}
