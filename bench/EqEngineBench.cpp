/*
 * Measures rd::EqEngine on its own, wired to a hand-built band parameter table rather than to a
 * processor. Rig owns every value the engine reads through pointers (band atomics, mod amounts,
 * target ranges and gain scale), and run streams stereo noise through it. Each host block gets one
 * updateBands call followed by four 64-sample process calls. The four benchmarks differ only in
 * the band values Rig sets before run.
 */
#include <benchmark/benchmark.h>

#include "dsp/EqEngine.h"
#include "parameters/ChoiceLists.h"

#include <cmath>
#include <random>

// Cost of the zero-latency equaliser as the block function drives it: 48 kHz
// stereo, host blocks of 256 samples, one band update per block and one
// process call per 64-sample sub-block. The counter cpu_s_per_audio_s is the
// CPU time spent per second of audio.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int subBlock = 64;
constexpr int noiseLength = 1 << 15;

struct Rig
{
    std::array<std::array<std::atomic<float>, rd::BandCol::count>, rd::numBands> values;
    rd::BandParamTable table {};
    std::array<float, rd::numModTargets> amounts {};
    std::vector<juce::NormalisableRange<float>> ranges;
    std::atomic<float> gainScale { 100.0f };
    rd::EqEngine engine;

    Rig()
    {
        // One value per BandCol column, in column order; every band starts from the same row.
        constexpr float defaults[rd::BandCol::count] = { 0, 0, 1000, 0, 1, 0, 1, 0, 0, -24, -6, 3, 10, 120, 0, 0 };
        for (size_t b = 0; b < values.size(); ++b)
            for (size_t c = 0; c < values[b].size(); ++c)
            {
                values[b][c].store(defaults[c]);
                table[b][c] = &values[b][c];
            }

        ranges.assign(rd::numModTargets, juce::NormalisableRange<float>(0.0f, 1.0f));
        // The engine keeps pointers into Rig, and Rig's atomics make it neither copyable nor
        // movable, so these pointers stay valid for Rig's lifetime.
        engine.bandParams = &table;
        engine.modAmounts = &amounts;
        engine.modTargetRanges = &ranges;
        engine.gainScale = &gainScale;
        engine.prepare(sampleRate);
    }

    void set(int band, int col, float v) { values[(size_t) band][(size_t) col].store(v); }

    void bells()
    {
        // Frequencies are log-spaced from 30 Hz to 16 kHz: b = 0 gives 30 and b = 23 gives 30 *
        // (16000 / 30) = 16000. Gains alternate +4 and -4 dB.
        for (int b = 0; b < rd::numBands; ++b)
        {
            set(b, rd::BandCol::used, 1.0f);
            set(b, rd::BandCol::freq, (float) (30.0 * std::pow(16000.0 / 30.0, b / 23.0)));
            set(b, rd::BandCol::gain, (b % 2) == 0 ? 4.0f : -4.0f);
            set(b, rd::BandCol::q, 1.0f);
        }
    }
};

void run(benchmark::State& state, Rig& rig)
{
    // Both channels sit back to back in one vector, with left at 0 and right at noiseLength.
    std::vector<float> noise(noiseLength * 2);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> dist(-0.25f, 0.25f);
    for (auto& x : noise)
        x = dist(rng);

    std::vector<float> left(blockSize), right(blockSize);
    int readPos = 0;
    double audioSeconds = 0.0;

    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        std::copy_n(noise.data() + readPos, blockSize, left.data());
        std::copy_n(noise.data() + noiseLength + readPos, blockSize, right.data());
        // 32768 is a multiple of 256, so the wrap lands exactly at 0 and a copy never reads past a
        // channel's end.
        readPos = (readPos + blockSize) % noiseLength;

        rig.engine.updateBands();
        for (int start = 0; start < blockSize; start += subBlock)
        {
            float* channels[2] = { left.data() + start, right.data() + start };
            const float* sidechain[2] = { nullptr, nullptr };
            // Each sub-block is a pointer offset into the host block, with no sidechain channels.
            rig.engine.process(channels, 2, sidechain, 0, subBlock, true);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
        audioSeconds += blockSize / sampleRate;
    }

    // kIsRate divides the total by elapsed CPU time and kInvert flips the result, giving CPU
    // seconds per audio second; 0.01 means 1 % of one core.
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void EqAllBandsOff(benchmark::State& state)
{
    Rig rig;
    run(state, rig);
}

void EqBells24(benchmark::State& state)
{
    Rig rig;
    rig.bells();
    run(state, rig);
}

void EqBells24WithSteepCuts(benchmark::State& state)
{
    Rig rig;
    rig.bells();
    rig.set(0, rd::BandCol::shape, (float) rd::Shape::lowCut);
    rig.set(0, rd::BandCol::slope, 7.0f);
    rig.set(23, rd::BandCol::shape, (float) rd::Shape::highCut);
    rig.set(23, rd::BandCol::slope, 7.0f);
    run(state, rig);
}

void EqDynamicBells24(benchmark::State& state)
{
    Rig rig;
    rig.bells();
    for (int b = 0; b < rd::numBands; ++b)
    {
        // A -40 dB threshold is far below the noise, which is about -16.8 dBFS RMS.
        rig.set(b, rd::BandCol::dyn, 1.0f);
        rig.set(b, rd::BandCol::thresh, -40.0f);
    }
    run(state, rig);
}
} // namespace

BENCHMARK(EqAllBandsOff);
BENCHMARK(EqBells24);
BENCHMARK(EqBells24WithSteepCuts);
BENCHMARK(EqDynamicBells24);
