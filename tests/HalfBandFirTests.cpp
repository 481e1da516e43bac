/*
 * Checks rd::HalfBandFirOversampler against juce::dsp::Oversampling set up for one 2x stage of
 * equiripple half-band FIR. Every up-sampled value and every down-sampled output must be
 * bit-identical, and latencies must agree. Blocks of varying sizes go up through both. Each
 * up-sampled value is compared, bent by the same function on both sides and written back. Both
 * then go down into the original input arrays, which are compared with ASSERT_EQ. The second test
 * prepares two channels but passes one or two per block through the channel-count overloads.
 */
#include <gtest/gtest.h>

#include "dsp/HalfBandFir.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>
#include <vector>

// The block-wise half-band oversampler against the framework's oversampler
// it reproduces: every up-sampled and down-sampled value the same, and the
// same latency.
TEST(HalfBandFirOversampler, EqualsTheFrameworkOversamplerValueForValue)
{
    for (int numChannels : { 1, 2 })
    {
        constexpr int maxBlock = 64;
        // Factor 1 is one doubling stage; the last two flags ask for maximum quality and integer
        // latency.
        juce::dsp::Oversampling<float> framework((size_t) numChannels, 1,
                                                 juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        framework.initProcessing(maxBlock);
        rd::HalfBandFirOversampler ours;
        ours.prepare(numChannels, maxBlock);
        // Latency must agree before any sample is compared.
        ASSERT_EQ(ours.getLatencyInSamples(), framework.getLatencyInSamples());

        std::mt19937 gen(21);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        // a feeds the framework and b feeds ours; each block, b starts as a copy of a.
        std::vector<float> a[2], b[2];
        int blockNo = 0;
        // Sizes from 1 up to maxBlock, mostly unrelated, so state carried across block boundaries
        // of every length is exercised.
        for (int n : { 64, 1, 37, 64, 64, 13, 64, 50, 64, 64, 2, 64 })
        {
            if (blockNo == 7)  // a reset midway starts both from silence
            {
                framework.reset();
                ours.reset();
            }
            for (int ch = 0; ch < numChannels; ++ch)
            {
                a[ch].resize((size_t) n);
                for (auto& v : a[ch])
                    v = (blockNo == 4 ? 0.0f : dist(gen));
                b[ch] = a[ch];
            }
            // In mono, the channel 1 pointer is null.
            float* pa[2] = { a[0].data(), numChannels > 1 ? a[1].data() : nullptr };
            float* pb[2] = { b[0].data(), numChannels > 1 ? b[1].data() : nullptr };

            juce::dsp::AudioBlock<float> block(pa, (size_t) numChannels, (size_t) n);
            auto up = framework.processSamplesUp(block);
            // Ours returns its own up-sampled buffers, 2·n samples per channel; the bent values
            // are written straight into them.
            float* const* ourUp = ours.processUp(pb, n);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int j = 0; j < 2 * n; ++j)
                {
                    ASSERT_EQ(ourUp[ch][j], up.getSample(ch, j)) << "up, block " << blockNo << ", channel " << ch << ", " << j;
                    // The same bend on both, so the down-sampler sees a changed signal.
                    const float bent = std::atan(1.5f * up.getSample(ch, j));
                    up.setSample(ch, j, bent);
                    ourUp[ch][j] = bent;
                }

            // Down-sampling writes n samples back over pa and pb, the original input arrays.
            framework.processSamplesDown(block);
            ours.processDown(pb, n);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(pb[ch][i], pa[ch][i]) << "down, block " << blockNo << ", channel " << ch << ", " << i;
            ++blockNo;
        }
    }
}

// The equaliser's oversamplers are made for two channels and then handed
// whatever the buses carry, one channel or two, block by block: the channel
// left out must keep its history exactly as the framework keeps it.
TEST(HalfBandFirOversampler, FewerChannelsThanPreparedMatchTheFrameworkBlockByBlock)
{
    constexpr int maxBlock = 64;
    juce::dsp::Oversampling<float> framework(2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true,
                                             true);
    framework.initProcessing(maxBlock);
    rd::HalfBandFirOversampler ours;
    ours.prepare(2, maxBlock);

    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    struct Step
    {
        int channels, n;
    };
    // Channel 1 is left out for two blocks in a row and later for one more, with sizes from 3 to
    // 64.
    const Step steps[] = { { 2, 64 }, { 1, 64 }, { 1, 17 }, { 2, 64 }, { 2, 3 }, { 1, 64 }, { 2, 64 }, { 2, 64 } };
    int blockNo = 0;
    for (const auto& step : steps)
    {
        // Fresh vectors each step, so a left-out channel has no data and a null pointer.
        std::vector<float> a[2], b[2];
        for (int ch = 0; ch < step.channels; ++ch)
        {
            a[ch].resize((size_t) step.n);
            for (auto& v : a[ch])
                v = dist(gen);
            b[ch] = a[ch];
        }
        float* pa[2] = { a[0].data(), step.channels > 1 ? a[1].data() : nullptr };
        float* pb[2] = { b[0].data(), step.channels > 1 ? b[1].data() : nullptr };

        juce::dsp::AudioBlock<float> block(pa, (size_t) step.channels, (size_t) step.n);
        auto up = framework.processSamplesUp(block);
        // Only the first step.channels channels are processed.
        float* const* ourUp = ours.processUp(pb, step.channels, step.n);
        for (int ch = 0; ch < step.channels; ++ch)
            for (int j = 0; j < 2 * step.n; ++j)
            {
                ASSERT_EQ(ourUp[ch][j], up.getSample(ch, j)) << "up, block " << blockNo << ", channel " << ch << ", " << j;
                // A different bend from the first test, again applied identically to both results.
                const float bent = 0.5f * up.getSample(ch, j) + 0.1f * std::sin(3.0f * up.getSample(ch, j));
                up.setSample(ch, j, bent);
                ourUp[ch][j] = bent;
            }

        framework.processSamplesDown(block);
        ours.processDown(pb, step.channels, step.n);
        for (int ch = 0; ch < step.channels; ++ch)
            for (int i = 0; i < step.n; ++i)
                ASSERT_EQ(pb[ch][i], pa[ch][i]) << "down, block " << blockNo << ", channel " << ch << ", " << i;
        ++blockNo;
    }
}
