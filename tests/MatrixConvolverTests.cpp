/*
 * Checks a partitioned two-in, two-out convolver sample by sample against a direct time-domain
 * sum, along with the FFT, spectrum multiply and partition layout it is built from. Taps from
 * makeTaps go through KernelSource into kernels; each test prepares a MatrixConvolver, offers
 * kernels, feeds audio with run, and compares against expectedOutputs built on directConvolution.
 * Kernel hand-over follows a fixed order: prepare, offerKernel, process, then takeRetired to
 * collect kernels the convolver no longer uses. Seeded noise and seeded block sizes make every
 * failure repeat exactly.
 */
#include <gtest/gtest.h>

#include "SeededNoise.h"

#include "dsp/ConvolutionKernel.h"
#include "dsp/MatrixConvolver.h"
#include "dsp/RealFft.h"
#include "dsp/SpectrumMultiply.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Taps = std::array<std::vector<float>, 4>; // empty = silent path

std::vector<float> noise(size_t n, unsigned seed, float level = 1.0f)
{
    // The helper takes the level before the seed, so the arguments are swapped here.
    return testsignals::seededNoise(n, level, seed);
}

// Responses that decay like an equaliser's, so late partitions still matter
// but do not dominate.
Taps makeTaps(int length, unsigned seed, std::array<bool, 4> live = { true, true, true, true })
{
    // An empty vector marks a silent path, which KernelSource later passes to the builder as a
    // null pointer.
    Taps taps;
    for (size_t p = 0; p < 4; ++p)
    {
        if (! live[p])
            continue;
        // Each path gets seed + p, so the four paths differ even when the call passes one seed.
        taps[p] = noise(static_cast<size_t>(length), seed + static_cast<unsigned>(p), 0.5f);
        // The envelope exp(-3 i / length) falls to about 0.22 at mid-response and about 0.05 at
        // the last tap; for length 4096, tap 2048 is scaled by exp(-1.5).
        for (int i = 0; i < length; ++i)
            taps[p][static_cast<size_t>(i)] *= static_cast<float>(std::exp(-3.0 * i / length));
    }
    return taps;
}

// For long responses only every `step`-th sample past the first thousand is
// computed (the others are NaN and not compared): a fault in the partitioning
// spoils whole blocks, so the sampling still catches it.
std::vector<double> directConvolution(const std::vector<float>& x, const std::vector<float>& h)
{
    // Examples: 100 taps give step 1, so every sample is computed; 4096 taps give step 4; 16384
    // taps give step 16.
    const size_t step = std::max<size_t>(1, h.size() / 1024);
    std::vector<double> y(x.size(), std::numeric_limits<double>::quiet_NaN());
    for (size_t n = 0; n < x.size(); ++n)
    {
        // The first 1000 samples are always computed, because that is where start-up errors show.
        if (n >= 1000 && n % step != 0)
            continue;
        double sum = 0.0;
        // k <= n treats input before sample 0 as silence, matching a convolver that starts from
        // zeroed history.
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            sum += static_cast<double>(h[k]) * x[n - k];
        y[n] = sum;
    }
    return y;
}

// The matrix rule: output o = in 0 * path 2o + in 1 * path 2o + 1.
std::array<std::vector<double>, 2> expectedOutputs(const std::array<std::vector<float>, 2>& in, const Taps& taps,
                                                    int channels)
{
    // Only the first `channels` outputs are filled. In the mono case out[1] stays empty, and
    // expectDirectConvolution never reads it.
    std::array<std::vector<double>, 2> out;
    for (int o = 0; o < channels; ++o)
    {
        out[static_cast<size_t>(o)].assign(in[0].size(), 0.0);
        for (int c = 0; c < channels; ++c)
        {
            // Example: output 1 takes path 2 from input 0 and path 3 from input 1.
            const auto& h = taps[static_cast<size_t>(2 * o + c)];
            if (h.empty())
                continue;
            // A NaN in a skipped position carries into the sum, so out keeps NaN wherever the
            // sampled reference was not computed. Every path has the same length, so every path
            // skips the same positions.
            const auto part = directConvolution(in[static_cast<size_t>(c)], h);
            for (size_t n = 0; n < part.size(); ++n)
                out[static_cast<size_t>(o)][n] += part[n];
        }
    }
    return out;
}

// Owns every kernel it makes for its whole lifetime, so pointers held or retired by the convolver
// stay valid; retired kernels are not freed early. A single builder is reused, and every kernel is
// allocated for maxLength whatever length it is built with.
class KernelSource
{
public:
    explicit KernelSource(int maxLength) : builder(maxLength), maxLength(maxLength) {}

    const rd::ConvolutionKernel* make(const Taps& taps, int length)
    {
        // Capacity comes from maxLength, and the filled length comes from the `length` argument to
        // build.
        kernels.push_back(std::make_unique<rd::ConvolutionKernel>(maxLength));
        std::array<const float*, 4> pointers {};
        for (size_t p = 0; p < 4; ++p)
            pointers[p] = taps[p].empty() ? nullptr : taps[p].data();
        builder.build(*kernels.back(), pointers, length);
        return kernels.back().get();
    }

private:
    rd::KernelBuilder builder;
    int maxLength;
    std::vector<std::unique_ptr<rd::ConvolutionKernel>> kernels;
};

// Plays the inputs through in blocks of seeded random length (1..maxBlock).
std::array<std::vector<float>, 2> run(rd::MatrixConvolver& convolver, const std::array<std::vector<float>, 2>& in,
                                      int channels, unsigned seed, int maxBlock = 300)
{
    // Both outputs take in[0]'s size, so in[1] must be at least as long.
    std::array<std::vector<float>, 2> out { std::vector<float>(in[0].size()), std::vector<float>(in[0].size()) };
    std::mt19937 rng(seed);
    // Random sizes from 1 to maxBlock put block boundaries at every offset against the convolver's
    // internal steps.
    std::uniform_int_distribution<int> blockSize(1, maxBlock);
    const int total = static_cast<int>(in[0].size());
    for (int start = 0; start < total;)
    {
        // The last block is cut to the samples left, so the whole input is played exactly once.
        const int n = std::min(blockSize(rng), total - start);
        const float* inputs[] = { in[0].data() + start, in[1].data() + start };
        float* outputs[] = { out[0].data() + start, out[1].data() + start };
        convolver.process(inputs, outputs, channels, n);
        start += n;
    }
    return out;
}

// `from` skips a start region the caller does not want judged, and NaN references are skipped
// always. The float-minus-double difference is taken in double.
double worstError(const std::vector<float>& actual, const std::vector<double>& expected, size_t from = 0)
{
    double worst = 0.0;
    for (size_t n = from; n < actual.size(); ++n)
        if (! std::isnan(expected[n]))
            worst = std::max(worst, std::abs(actual[n] - expected[n]));
    return worst;
}

// Checks each output against the direct convolution of the inputs with the
// taps, from sample `from` on.
void expectDirectConvolution(const std::array<std::vector<float>, 2>& out, const std::array<std::vector<float>, 2>& in,
                             const Taps& taps, int channels, size_t from = 0)
{
    // The bound is an absolute 2e-4 for every output, including within the first samples.
    const auto expected = expectedOutputs(in, taps, channels);
    for (size_t o = 0; o < static_cast<size_t>(channels); ++o)
        EXPECT_LT(worstError(out[o], expected[o], from), 2e-4) << "output " << o;
}
} // namespace

// For orders 3, 7 and 11, each bin from forward is compared with the DFT sum, and inverse must
// give back the input times the size.
TEST(RealFft, ForwardMatchesTheDefinitionAndInverseUndoesItTimesTheSize)
{
    for (const int order : { 3, 7, 11 })
    {
        SCOPED_TRACE(order);
        rd::RealFft fft(order);
        const int size = fft.getSize();
        const auto x = noise(static_cast<size_t>(size), 3u);
        std::copy(x.begin(), x.end(), fft.time());
        std::vector<float> re(static_cast<size_t>(fft.getNumBins())), im(re.size());
        fft.forward(re.data(), im.data());

        for (int k = 0; k < fft.getNumBins(); ++k)
        {
            std::complex<double> sum;
            for (int n = 0; n < size; ++n)
                sum += static_cast<double>(x[static_cast<size_t>(n)]) * std::polar(1.0, -2.0 * M_PI * k * n / size);
            // The tolerance grows with the size because bin magnitudes grow with the number of
            // summed samples.
            ASSERT_NEAR(re[static_cast<size_t>(k)], sum.real(), 1e-4 * size) << "bin " << k;
            ASSERT_NEAR(im[static_cast<size_t>(k)], sum.imag(), 1e-4 * size) << "bin " << k;
        }

        // The time buffer is zeroed first, so a correct result can only come from inverse and not
        // from leftover input.
        std::fill(fft.time(), fft.time() + size, 0.0f);
        fft.inverse(re.data(), im.data());
        for (int n = 0; n < size; ++n)
            ASSERT_NEAR(fft.time()[n] / size, x[static_cast<size_t>(n)], 1e-5) << "sample " << n;
    }
}

TEST(SpectrumMultiply, VectorLoopMatchesThePlainLoop)
{
    constexpr int stride = 40, terms = 5;
    std::vector<std::vector<float>> xs, hs;
    std::vector<const float*> x, h;
    for (int t = 0; t < terms; ++t)
    {
        xs.push_back(noise(2 * stride, 10u + static_cast<unsigned>(t)));
        hs.push_back(noise(2 * stride, 20u + static_cast<unsigned>(t)));
        x.push_back(xs.back().data());
        h.push_back(hs.back().data());
    }

    // plain starts as a copy of fast, so both accumulate onto the same random starting values.
    auto fast = noise(2 * stride, 1u), plain = fast;
    // Both versions get the same five pointer pairs and stride; they may differ only by float
    // rounding.
    rd::multiplyAccumulate(fast.data(), x.data(), h.data(), terms, stride);
    rd::multiplyAccumulatePlain(plain.data(), x.data(), h.data(), terms, stride);
    for (size_t i = 0; i < fast.size(); ++i)
        ASSERT_NEAR(fast[i], plain[i], 1e-5f) << i;
}

TEST(PartitionLayout, LevelsCoverTheResponseAndStartAtTheirBlockSize)
{
    for (const int length : { 1, 64, 65, 300, 2048, 4096, 8192, 16384, 100000 })
    {
        SCOPED_TRACE(length);
        // For each length, the levels must tile the response without gaps, with level k > 0
        // starting exactly at its own block size.
        const auto layout = rd::makePartitionLayout(length);
        int covered = 0;
        for (int k = 0; k < layout.numLevels; ++k)
        {
            const auto& level = layout.levels[static_cast<size_t>(k)];
            EXPECT_EQ(level.firstTap, covered);
            EXPECT_EQ(level.firstTap, k == 0 ? 0 : level.blockSize) << "a later start would need a delay line";
            // covered ends where this level's partitions end, which must be the next level's
            // firstTap.
            covered = level.firstTap + level.numPartitions * level.blockSize;
        }
        EXPECT_GE(covered, length);
        // Padding past the response stays under one largest block.
        EXPECT_LT(covered - length, layout.largestBlock());

        // The longer levels' blocks never end in the same 64-sample step, so
        // their transforms never pile up in one host block.
        for (int n = 0; n < layout.largestBlock(); n += rd::PartitionLayout::smallestBlock)
        {
            int ending = 0;
            // A fillAt(n) of 0 is counted as a block ending for that level; level 0 is left out of
            // the count.
            for (int k = 1; k < layout.numLevels; ++k)
                ending += layout.levels[static_cast<size_t>(k)].fillAt(n) == 0 ? 1 : 0;
            ASSERT_LE(ending, 1) << "at sample " << n;
        }
    }
}

// Every output sample against the direct sum, for lengths that fill one to
// five levels, mono and stereo, silent paths, in blocks of every size.
TEST(MatrixConvolver, EqualsDirectConvolutionAtAnyBlockSize)
{
    struct Case
    {
        int length;
        int channels;
        std::array<bool, 4> live;
    };
    // The live flags follow path order 0 to 3. With one channel only path 0 is used.
    const Case cases[] = {
        { 1, 2, { true, false, false, true } },
        { 100, 2, { true, true, true, true } },
        { 2048, 2, { true, false, false, true } },
        { 4096, 2, { true, true, true, true } },
        { 4096, 1, { true, true, true, true } },
        { 8192, 2, { false, true, true, false } },
        { 16384, 2, { true, true, false, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << ", channels " << c.channels);
        // Kernels and convolver are sized for 16384 taps, so the longest case fits exactly.
        KernelSource source(16384);
        const auto taps = makeTaps(c.length, 5u, c.live);

        rd::MatrixConvolver convolver;
        // The third argument is the crossfade length, as in the crossfade tests below.
        convolver.prepare(16384, c.channels, 256);
        convolver.offerKernel(source.make(taps, c.length));

        // 5000 samples past the response length let the whole tail and the top level run through
        // several blocks.
        const size_t total = static_cast<size_t>(c.length) + 5000;
        const std::array<std::vector<float>, 2> in { noise(total, 1u), noise(total, 2u) };
        const auto out = run(convolver, in, c.channels, 9u);
        expectDirectConvolution(out, in, taps, c.channels);
    }
}

TEST(MatrixConvolver, SameLengthKernelCrossfadesAndThenPlaysWithTheWholeHistory)
{
    // Blocks are a fixed 37 samples, so block starts are multiples of 37. The offer condition is
    // true only for the block starting at 6031 (37 × 163).
    constexpr int length = 4096, fade = 1000;
    KernelSource source(length);
    const auto tapsA = makeTaps(length, 30u), tapsB = makeTaps(length, 40u);
    const auto* kernelA = source.make(tapsA, length);
    const auto* kernelB = source.make(tapsB, length);

    rd::MatrixConvolver convolver;
    convolver.prepare(length, 2, fade);
    convolver.offerKernel(kernelA);

    const size_t total = 20000;
    const std::array<std::vector<float>, 2> in { noise(total, 1u), noise(total, 2u) };
    const auto withA = expectedOutputs(in, tapsA, 2);
    const auto withB = expectedOutputs(in, tapsB, 2);

    std::array<std::vector<float>, 2> out { std::vector<float>(total), std::vector<float>(total) };
    size_t fadeStart = 0, fadeEnd = 0;
    // Each block also checks whether the kernel changed and whether a retired kernel came back.
    for (size_t start = 0; start < total; start += 37)
    {
        const int n = static_cast<int>(std::min<size_t>(37, total - start));
        if (start >= 6000 && start < 6037)
            convolver.offerKernel(kernelB);

        // The kernel is compared before and after process to find the block in which B became
        // current.
        const auto* before = convolver.getKernel();
        const float* inputs[] = { in[0].data() + start, in[1].data() + start };
        float* outputs[] = { out[0].data() + start, out[1].data() + start };
        convolver.process(inputs, outputs, 2, n);

        if (before == kernelA && convolver.getKernel() == kernelB)
            fadeStart = start;
        // A's return marks the end of the fade. fadeEnd is taken as the end of that block.
        if (const auto* retired = convolver.takeRetired())
        {
            EXPECT_EQ(retired, kernelA);
            fadeEnd = start + static_cast<size_t>(n);
        }
    }

    ASSERT_GT(fadeStart, 0u) << "the new kernel never came in";
    ASSERT_GT(fadeEnd, fadeStart) << "the old kernel was never handed back";
    // The bound is 128 + 37 = 165 samples after 6000, which covers the offer landing at 6031.
    EXPECT_LE(fadeStart - 6000, static_cast<size_t>(2 * 64 + 37)) << "starts within two 64-sample steps";
    // For a fade of 1000 samples, the fade may last at most 1000 + 74 + 64 = 1138 samples.
    EXPECT_LE(fadeEnd - fadeStart, static_cast<size_t>(fade + 2 * 37 + 64));

    for (size_t o = 0; o < 2; ++o)
    {
        // Before the fade starts, the output must be A alone. The slice is copied because
        // worstError walks the actual vector's length.
        EXPECT_LT(worstError(std::vector<float>(out[o].begin(), out[o].begin() + static_cast<long>(fadeStart)),
                             withA[o]), 2e-4);
        // During the fade every sample lies between the two responses' outputs.
        for (size_t n = fadeStart; n < fadeEnd; ++n)
        {
            if (std::isnan(withA[o][n]))
                continue;
            const double lo = std::min(withA[o][n], withB[o][n]) - 2e-4, hi = std::max(withA[o][n], withB[o][n]) + 2e-4;
            ASSERT_TRUE(out[o][n] >= lo && out[o][n] <= hi) << "output " << o << ", sample " << n;
        }
        // After the fade, B must include the input from before the switch, which shows that B's
        // state covers the whole history.
        EXPECT_LT(worstError(out[o], withB[o], fadeEnd), 2e-4) << "output " << o;
    }
}

TEST(MatrixConvolver, KernelOfferedAtOnceTakesOverWithoutAFadeAndWithTheWholeHistory)
{
    constexpr int length = 4096;
    KernelSource source(length);
    const auto tapsA = makeTaps(length, 31u), tapsB = makeTaps(length, 41u);
    const auto* kernelA = source.make(tapsA, length);
    const auto* kernelB = source.make(tapsB, length);

    rd::MatrixConvolver convolver;
    // The fade length of 1000 is set but must not be used, because the offer below passes
    // Entry::atOnce.
    convolver.prepare(length, 2, 1000);
    convolver.offerKernel(kernelA);

    const size_t total = 14000;
    const std::array<std::vector<float>, 2> in { noise(total, 3u), noise(total, 4u) };
    const auto withA = expectedOutputs(in, tapsA, 2);
    const auto withB = expectedOutputs(in, tapsB, 2);

    std::array<std::vector<float>, 2> out { std::vector<float>(total), std::vector<float>(total) };
    size_t takenOver = 0;
    for (size_t start = 0; start < total; start += 37)
    {
        const int n = static_cast<int>(std::min<size_t>(37, total - start));
        if (start >= 6000 && start < 6037)
            convolver.offerKernel(kernelB, rd::MatrixConvolver::Entry::atOnce);

        const float* inputs[] = { in[0].data() + start, in[1].data() + start };
        float* outputs[] = { out[0].data() + start, out[1].data() + start };
        convolver.process(inputs, outputs, 2, n);

        if (const auto* retired = convolver.takeRetired())
        {
            EXPECT_EQ(retired, kernelA);
            EXPECT_EQ(convolver.getKernel(), kernelB);
            takenOver = start + static_cast<size_t>(n); // the step boundary lies inside this block
        }
    }

    ASSERT_GT(takenOver, 0u) << "the new kernel never took over";
    // The limit is 2 × 64 + 2 × 37 = 202 samples. Output between 6000 and takenOver is not
    // checked, since the switch falls somewhere inside it.
    EXPECT_LE(takenOver - 6000, static_cast<size_t>(2 * 64 + 2 * 37)) << "takes over within two 64-sample steps";
    for (size_t o = 0; o < 2; ++o)
    {
        const std::vector<float> before(out[o].begin(), out[o].begin() + 6000);
        EXPECT_LT(worstError(before, withA[o]), 2e-4) << "output " << o;
        // From takenOver on, B must match with the full history, with no fade.
        EXPECT_LT(worstError(out[o], withB[o], takenOver), 2e-4) << "output " << o;
    }
}

TEST(MatrixConvolver, NewLengthOrResetStartsFromSilence)
{
    KernelSource source(4096);
    const auto tapsA = makeTaps(4096, 50u), tapsB = makeTaps(2048, 60u);
    const auto* kernelA = source.make(tapsA, 4096);
    const auto* kernelB = source.make(tapsB, 2048);

    rd::MatrixConvolver convolver;
    convolver.prepare(4096, 2, 500);
    convolver.offerKernel(kernelA);

    const size_t total = 9000;
    const std::array<std::vector<float>, 2> first { noise(total, 3u), noise(total, 4u) };
    run(convolver, first, 2, 5u);
    // No second kernel has been offered yet, so nothing is retired.
    EXPECT_EQ(convolver.takeRetired(), nullptr);

    // Another length replaces the kernel at once, without the old history.
    convolver.offerKernel(kernelB);
    const std::array<std::vector<float>, 2> second { noise(total, 6u), noise(total, 7u) };
    const auto afterSwitch = run(convolver, second, 2, 8u);
    EXPECT_EQ(convolver.takeRetired(), kernelA);
    EXPECT_EQ(convolver.getKernel(), kernelB);
    // The check runs from sample 0 against `second` alone, so none of `first` may sound through B.
    expectDirectConvolution(afterSwitch, second, tapsB, 2);

    // reset() forgets the input but keeps the kernel.
    convolver.reset();
    const std::array<std::vector<float>, 2> third { noise(total, 9u), noise(total, 10u) };
    const auto afterReset = run(convolver, third, 2, 11u);
    expectDirectConvolution(afterReset, third, tapsB, 2);
}

TEST(MatrixConvolver, NewLengthDuringACrossfadeReplacesBothFadingKernels)
{
    KernelSource source(4096);
    const auto tapsA = makeTaps(2048, 110u), tapsB = makeTaps(2048, 111u), tapsC = makeTaps(4096, 112u);
    const auto* kernelA = source.make(tapsA, 2048);
    const auto* kernelB = source.make(tapsB, 2048);
    const auto* kernelC = source.make(tapsC, 4096);

    rd::MatrixConvolver convolver;
    convolver.prepare(4096, 2, 2000);
    convolver.offerKernel(kernelA);
    // 3000 samples of A, then 500 samples into a 2000-sample fade, so the fade from A into B is
    // still running when C arrives.
    run(convolver, { noise(3000, 20u), noise(3000, 21u) }, 2, 22u);
    convolver.offerKernel(kernelB);
    run(convolver, { noise(500, 23u), noise(500, 24u) }, 2, 25u); // A fading into B

    convolver.offerKernel(kernelC);
    const std::array<std::vector<float>, 2> in { noise(6000, 26u), noise(6000, 27u) };
    const auto out = run(convolver, in, 2, 28u);
    EXPECT_EQ(convolver.getKernel(), kernelC);
    std::vector<const rd::ConvolutionKernel*> retired;
    // Retired kernels are drained until nullptr. Their order is not part of the rule, so both
    // lists are sorted before comparing.
    while (const auto* k = convolver.takeRetired())
        retired.push_back(k);
    std::sort(retired.begin(), retired.end());
    std::vector<const rd::ConvolutionKernel*> expectedRetired { kernelA, kernelB };
    std::sort(expectedRetired.begin(), expectedRetired.end());
    EXPECT_EQ(retired, expectedRetired);
    // C's output must equal a plain convolution of `in`, with nothing left of A or B.
    expectDirectConvolution(out, in, tapsC, 2);
}

TEST(MatrixConvolver, KernelLongerThanPreparedForGoesBackUnplayed)
{
    KernelSource source(4096);
    const auto taps = makeTaps(2048, 70u);
    const auto longTaps = makeTaps(4096, 80u);
    const auto* fitting = source.make(taps, 2048);
    const auto* tooLong = source.make(longTaps, 4096);

    rd::MatrixConvolver convolver;
    // Prepared for only 2048 taps. The 4096-tap kernel comes back through takeRetired at once,
    // before any process call.
    convolver.prepare(2048, 2, 100);
    convolver.offerKernel(fitting);
    convolver.offerKernel(tooLong);
    EXPECT_EQ(convolver.takeRetired(), tooLong);

    const size_t total = 5000;
    const std::array<std::vector<float>, 2> in { noise(total, 12u), noise(total, 13u) };
    const auto out = run(convolver, in, 2, 14u);
    EXPECT_EQ(convolver.getKernel(), fitting);
    expectDirectConvolution(out, in, taps, 2);
}

TEST(MatrixConvolver, AWaitingKernelIsReplacedByANewerOne)
{
    KernelSource source(2048);
    const auto tapsA = makeTaps(2048, 90u), tapsB = makeTaps(2048, 91u), tapsC = makeTaps(2048, 92u);
    const auto* kernelA = source.make(tapsA, 2048);
    const auto* kernelB = source.make(tapsB, 2048);
    const auto* kernelC = source.make(tapsC, 2048);

    rd::MatrixConvolver convolver;
    convolver.prepare(2048, 2, 200);
    convolver.offerKernel(kernelA);
    const size_t total = 6000;
    const std::array<std::vector<float>, 2> in { noise(total, 15u), noise(total, 16u) };
    run(convolver, { std::vector<float>(100), std::vector<float>(100) }, 2, 17u); // A plays, mid-block

    // B and C are offered with no process call between them, so B is replaced while it is still
    // waiting.
    convolver.offerKernel(kernelB);
    convolver.offerKernel(kernelC);
    EXPECT_EQ(convolver.takeRetired(), kernelB) << "B never got to play";

    const auto out = run(convolver, in, 2, 18u);
    EXPECT_EQ(convolver.getKernel(), kernelC);
    // After C takes over, A is handed back too, and then the retired queue is empty.
    EXPECT_EQ(convolver.takeRetired(), kernelA);
    EXPECT_EQ(convolver.takeRetired(), nullptr);

    // Long after the fade only C is heard (the history before `in` was silence).
    expectDirectConvolution(out, in, tapsC, 2, 2048);
}
