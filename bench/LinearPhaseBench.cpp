#include "BenchSupport.h"

#include "dsp/LinearPhaseEq.h"
#include "parameters/ChoiceLists.h"

#include <chrono>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;

// Six stereo bells and one Mid band, so all four paths of the matrix run.
rd::EqSnapshot makeSnapshot()
{
    rd::EqSnapshot snapshot;
    snapshot.sampleRate = sampleRate;
    snapshot.numChannels = 2;
    for (int b = 0; b < 7; ++b)
    {
        snapshot.active[b] = true;
        snapshot.bands[b].shape = static_cast<int>(rd::Shape::bell);
        snapshot.bands[b].freq = 60.0 * std::pow(2.0, b * 1.3);
        snapshot.bands[b].gain = b % 2 == 0 ? 4.0 : -4.0;
        snapshot.bands[b].place = static_cast<int>(b == 6 ? rd::Placement::mid : rd::Placement::stereo);
    }
    return snapshot;
}

// Worst case for the designer: 24 bands, the outer two 96 dB/oct cuts.
rd::EqSnapshot makeHeavySnapshot()
{
    rd::EqSnapshot snapshot;
    snapshot.sampleRate = sampleRate;
    for (int b = 0; b < rd::numBands; ++b)
    {
        snapshot.active[b] = true;
        snapshot.bands[b].freq = 30.0 * std::pow(16000.0 / 30.0, b / 23.0);
        snapshot.bands[b].gain = b % 2 == 0 ? 4.0 : -4.0;
        snapshot.bands[b].place = static_cast<int>(b % 5 == 3 ? rd::Placement::mid : rd::Placement::stereo);
    }
    snapshot.bands[0].shape = static_cast<int>(rd::Shape::lowCut);
    snapshot.bands[23].shape = static_cast<int>(rd::Shape::highCut);
    snapshot.bands[0].slope = snapshot.bands[23].slope = 7;
    return snapshot;
}

// CPU per second of audio on the audio thread, once the designed responses
// are running. Arguments: resolution index, host block size.
void BM_LinearPhaseProcess(benchmark::State& state)
{
    const int resolution = static_cast<int>(state.range(0));
    const int blockSize = static_cast<int>(state.range(1));
    const int firLength = rd::LinearPhaseEq::firLengthForResolution(resolution);

    rd::LinearPhaseEq eq;
    eq.setResolution(resolution);
    eq.setSnapshotProvider([] { return makeSnapshot(); });
    eq.prepare(sampleRate, 2);
    eq.setEnabled(true);

    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();

    // Play silence until the designed responses are installed in every path,
    // then past the convolver's crossfade.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (eq.getActiveResponseLength(1) != firLength || eq.getActiveResponseLength(0) != firLength)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            state.SkipWithError("the design never arrived");
            return;
        }
        eq.process(buffer.getArrayOfWritePointers(), 2, blockSize);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int done = 0; done < static_cast<int>(0.2 * sampleRate); done += blockSize)
        eq.process(buffer.getArrayOfWritePointers(), 2, blockSize);

    const int totalSamples = 48000;
    const auto noise = benchsupport::makeNoise(2, totalSamples + blockSize);
    int position = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, noise, ch, position, blockSize);
        eq.process(buffer.getArrayOfWritePointers(), 2, blockSize);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        position = (position + blockSize) % totalSamples;
    }
    benchsupport::reportRealtimeCost(state, sampleRate, blockSize);
    eq.stop();
}
BENCHMARK(BM_LinearPhaseProcess)
    ->ArgsProduct({ { 0, 1, 2, 3 }, { 64, 512, 2048 } })
    ->ArgNames({ "res", "block" })
    ->Unit(benchmark::kMicrosecond);

// One full design on the designer thread (four responses) at each resolution.
void BM_LinearPhaseDesign(benchmark::State& state)
{
    const int firLength = rd::LinearPhaseEq::firLengthForResolution(static_cast<int>(state.range(0)));
    const auto snapshot = makeHeavySnapshot();
    for (auto _ : state)
    {
        const auto matrix = rd::designLinearPhaseMatrix(snapshot, firLength);
        for (const auto& path : matrix)
            benchmark::DoNotOptimize(rd::designLinearPhaseFir(path, firLength).data());
    }
}
BENCHMARK(BM_LinearPhaseDesign)->DenseRange(0, 3)->ArgName("res")->Unit(benchmark::kMillisecond);
} // namespace
