#include <gtest/gtest.h>

#include "dsp/EchoProcessor.h"
#include "tests/EchoReference.h"

#include <random>
#include <vector>

// The echo, which reads a whole chunk before writing it when the delay
// allows, against the plain per-sample echo: every output value the same.
namespace
{
constexpr double rate = 8000.0;  // short rings, so the runs outlast them

struct EchoCase
{
    const char* name;
    int channels;
    float timeMs;  // 0: synced to 1/4
    bool pingPong;
    float spread, tone, duck;
    int bandSlots;  // extra band slots with filters
};

rd::DelaySettings settingsFor(const EchoCase& c)
{
    rd::DelaySettings s;
    s.on = true;
    s.level = 0.9f;
    s.bpm = 100.0;
    auto& slot = s.slot[0];
    slot.on = true;
    slot.sync = c.timeMs > 0.0f ? 0 : 9;
    slot.timeMs = c.timeMs;
    slot.feedback = 0.7f;
    slot.tone = c.tone;
    slot.pingPong = c.pingPong;
    slot.spread = c.spread;
    slot.duck = c.duck;
    slot.mix = 0.6f;
    for (int k = 1; k <= c.bandSlots; ++k)
    {
        auto& band = s.slot[(size_t) k];
        band = slot;
        band.sync = 0;
        band.timeMs = 40.0f + 37.0f * (float) k;
        band.tone = -band.tone;
        band.filterType = 1 + k % 3;
        band.freq = 300.0f * (float) k;
        band.q = 2.0f;
    }
    return s;
}

class EchoChunkMatch : public testing::TestWithParam<EchoCase>
{
};
} // namespace

TEST_P(EchoChunkMatch, EqualsThePerSampleEchoValueForValue)
{
    const auto& c = GetParam();
    rd::EchoProcessor chunked, reference;
    chunked.prepare(rate, c.channels);
    reference.prepare(rate, c.channels);

    std::mt19937 gen(3);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    const size_t total = 60000;  // three times the ring
    std::vector<std::vector<float>> a((size_t) c.channels, std::vector<float>(total));
    for (auto& channel : a)
        for (size_t i = 0; i < total; ++i)
            channel[i] = (i / 3000) % 3 == 2 ? 0.0f : dist(gen);  // bursts and gaps, for the ducking
    auto b = a;

    auto s = settingsFor(c);
    size_t start = 0;
    int blockNo = 0;
    while (start < total)
    {
        const auto length = std::min<size_t>(blockNo % 5 == 3 ? 37 : 64, total - start);
        // Now and then a new time (the glide runs across blocks) or a pause (the slots start afresh).
        if (blockNo % 150 == 75)
            s.slot[0].timeMs = c.timeMs > 0.0f ? c.timeMs * 0.5f + 1.0f : 0.0f;
        s.on = blockNo % 400 != 399;

        float* pa[2] = {};
        float* pb[2] = {};
        for (int ch = 0; ch < c.channels; ++ch)
        {
            pa[ch] = a[(size_t) ch].data() + start;
            pb[ch] = b[(size_t) ch].data() + start;
        }
        chunked.process(juce::dsp::AudioBlock<float>(pa, (size_t) c.channels, length), s);
        echoref::process(reference, pb, c.channels, (int) length, s);
        for (int ch = 0; ch < c.channels; ++ch)
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ(pa[ch][i], pb[ch][i]) << c.name << ": block " << blockNo << ", channel " << ch << ", sample " << i;
        start += length;
        ++blockNo;
    }
    EXPECT_EQ(chunked.writePos, reference.writePos);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, EchoChunkMatch,
    testing::Values(EchoCase { "plain", 2, 300.0f, false, 0.0f, 0.0f, 0.0f, 0 },
                    EchoCase { "pingPongDarkDucked", 2, 0.0f, true, 1.0f, -0.4f, 0.3f, 0 },
                    EchoCase { "spreadBright", 2, 120.0f, false, 0.8f, 0.5f, 0.0f, 0 },
                    EchoCase { "shortDelay", 2, 3.0f, false, 0.5f, -0.2f, 0.2f, 0 },  // shorter than a chunk
                    EchoCase { "shortestDelay", 2, 1.0f, true, 0.7f, 0.3f, 0.4f, 0 },  // 8 samples: pieces of 5
                    EchoCase { "mono", 1, 250.0f, true, 0.5f, -0.3f, 0.5f, 0 },
                    EchoCase { "bandSlots", 2, 200.0f, false, 0.0f, 0.3f, 0.1f, 6 }),
    [](const auto& info) { return std::string(info.param.name); });
