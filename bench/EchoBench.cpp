#include "bench/BenchAudio.h"

#include "dsp/EchoProcessor.h"

#include <algorithm>

namespace
{
// Every slot on, with a mix of what the slots can do: band filters, tone,
// ping-pong, spread and ducking, times from 120 ms to 2.4 s.
rd::DelaySettings allSlots()
{
    rd::DelaySettings s;
    s.on = true;
    s.level = 0.8f;
    s.bpm = 120.0;
    for (size_t k = 0; k < s.slot.size(); ++k)
    {
        auto& slot = s.slot[k];
        slot.on = true;
        slot.sync = k % 3 == 0 ? 9 : 0;
        slot.timeMs = 120.0f + 95.0f * (float) k;
        slot.feedback = 0.5f;
        slot.tone = k % 2 == 0 ? -0.2f : 0.3f;
        slot.pingPong = k % 4 == 1;
        slot.spread = k % 4 == 2 ? 0.5f : 0.0f;
        slot.duck = k % 5 == 0 ? 0.3f : 0.0f;
        slot.mix = 0.3f;
        slot.filterType = k == 0 ? rd::EchoFilter::none : (int) (1 + k % 3);
        slot.freq = 100.0f * (float) (k + 1);
        slot.q = 1.5f;
    }
    return s;
}

void BM_EchoAllSlots(benchmark::State& state)
{
    rd::EchoProcessor echo;
    echo.prepare(benchaudio::sampleRate, 2);
    const auto settings = allSlots();
    benchaudio::runAudio(state, [&](juce::dsp::AudioBlock<float> block) { echo.process(block, settings); });
}
BENCHMARK(BM_EchoAllSlots);

// The full-mix echo alone: one stereo ping-pong line with feedback and tone.
void BM_EchoFullMixSlot(benchmark::State& state)
{
    rd::EchoProcessor echo;
    echo.prepare(benchaudio::sampleRate, 2);
    auto settings = allSlots();
    for (auto& slot : settings.slot)
        slot.on = false;
    settings.slot[0].on = true;
    settings.slot[0].pingPong = true;
    settings.slot[0].spread = 1.0f;
    settings.slot[0].sync = 0;
    settings.slot[0].timeMs = 375.0f;
    benchaudio::runAudio(state, [&](juce::dsp::AudioBlock<float> block) { echo.process(block, settings); });
}
BENCHMARK(BM_EchoFullMixSlot);

//==============================================================================
// The worst sub-block for the echo: the master switched on with all 25 slots,
// at the given rate. Each iteration stops everything (which costs nothing)
// and times the first 64-sample sub-block after the start.
void BM_EchoStartAllSlots(benchmark::State& state)
{
    const auto rate = (double) state.range(0);
    rd::EchoProcessor echo;
    echo.prepare(rate, 2);
    auto on = allSlots();
    auto off = on;
    off.on = false;

    benchaudio::NoiseSource source;
    auto block = source.next().getSubBlock(0, benchaudio::subBlock);
    for (auto _ : state)
    {
        state.PauseTiming();
        echo.process(block, off);
        state.ResumeTiming();
        echo.process(block, on);
    }
    state.counters["ring_MB"] = (double) echo.bufferLength * 50.0 * sizeof(float) / 1.0e6;
}
BENCHMARK(BM_EchoStartAllSlots)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMicrosecond);

// What the same start would cost if it zeroed all 50 rings, as the baseline.
void BM_EchoClearAllRingsBaseline(benchmark::State& state)
{
    const auto rate = (double) state.range(0);
    rd::EchoProcessor echo;
    echo.prepare(rate, 2);
    for (auto _ : state)
    {
        for (auto& delay : echo.bandDelays)
            for (auto& channel : delay.channels)
                std::fill(channel.buffer.begin(), channel.buffer.end(), 0.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EchoClearAllRingsBaseline)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMicrosecond);
} // namespace
