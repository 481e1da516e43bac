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
        juce::dsp::Oversampling<float> framework((size_t) numChannels, 1,
                                                 juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        framework.initProcessing(maxBlock);
        rd::HalfBandFirOversampler ours;
        ours.prepare(numChannels, maxBlock);
        ASSERT_EQ(ours.getLatencyInSamples(), framework.getLatencyInSamples());

        std::mt19937 gen(21);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> a[2], b[2];
        int blockNo = 0;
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
            float* pa[2] = { a[0].data(), numChannels > 1 ? a[1].data() : nullptr };
            float* pb[2] = { b[0].data(), numChannels > 1 ? b[1].data() : nullptr };

            juce::dsp::AudioBlock<float> block(pa, (size_t) numChannels, (size_t) n);
            auto up = framework.processSamplesUp(block);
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

            framework.processSamplesDown(block);
            ours.processDown(pb, n);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(pb[ch][i], pa[ch][i]) << "down, block " << blockNo << ", channel " << ch << ", " << i;
            ++blockNo;
        }
    }
}
