#include <benchmark/benchmark.h>

#include "dsp/RealFft.h"
#include "dsp/SpectralDynamics.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

// Spectral band dynamics at 48 kHz, stereo, with all 24 bands spectral, their
// thresholds under the test signal so that most bins are compressed (the
// expensive path), and four bands keyed from a stereo sidechain.
//
// cpu_s_per_audio_s: CPU seconds spent per second of audio (1.0 = one core
// exactly real time). share_of_32_sample_deadline: one frame's CPU time over
// the 0.667 ms a 32-sample host block lasts, since a frame lands whole in the
// block that completes its hop.
namespace
{
using rd::SpectralDynamics;

constexpr double rate = 48000.0;
constexpr int subBlock = 64;

SpectralDynamics::Bands makeBands(double freqScale = 1.0)
{
    SpectralDynamics::Bands bands;
    for (int i = 0; i < rd::numBands; ++i)
    {
        auto& b = bands[static_cast<size_t>(i)];
        b.enabled = true;
        b.shape = static_cast<int>(i == 0 ? rd::Shape::lowShelf
                                  : i == rd::numBands - 1 ? rd::Shape::highShelf
                                  : i == 12 ? rd::Shape::tiltShelf
                                  : rd::Shape::bell);
        b.freq = freqScale * 40.0 * std::pow(400.0, i / double(rd::numBands - 1));
        b.q = 1.0;
        b.thresholdDb = -50.0;
        b.rangeDb = (i % 2 == 0) ? -9.0 : 4.0;
        b.ratio = 3.0;
        b.useSidechain = (i % 6 == 5);
    }
    return bands;
}

struct Rig
{
    static constexpr int sourceLength = 1 << 16;

    std::unique_ptr<SpectralDynamics> engine = std::make_unique<SpectralDynamics>();
    SpectralDynamics::Bands bands = makeBands();
    std::vector<std::vector<float>> source, sidechain, work;
    int position = 0;

    explicit Rig(int blockSize)
    {
        engine->prepare(rate);
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> dist(-0.3f, 0.3f);
        for (int c = 0; c < 2; ++c)
        {
            source.emplace_back(static_cast<size_t>(sourceLength));
            sidechain.emplace_back(static_cast<size_t>(sourceLength));
            work.emplace_back(static_cast<size_t>(blockSize));
            for (auto& v : source.back()) v = dist(rng);
            for (auto& v : sidechain.back()) v = dist(rng);
        }
        // Settle the detectors.
        for (int n = 0; n < 48000; n += blockSize)
            processHostBlock(blockSize);
    }

    // The next stretch of the (looping) test signal, in the block function's
    // sub-blocks of at most 64 samples.
    void processHostBlock(int blockSize)
    {
        if (position + blockSize > sourceLength)
            position = 0;
        for (int c = 0; c < 2; ++c)
            std::copy_n(source[static_cast<size_t>(c)].data() + position, blockSize, work[static_cast<size_t>(c)].data());

        juce::ScopedNoDenormals noDenormals;
        for (int start = 0; start < blockSize; start += subBlock)
        {
            const int n = std::min(subBlock, blockSize - start);
            float* io[2] = { work[0].data() + start, work[1].data() + start };
            const float* sc[2] = { sidechain[0].data() + position + start, sidechain[1].data() + position + start };
            engine->process(io, 2, sc, 2, n, bands);
        }
        position += blockSize;
    }
};

void perAudioSecond(benchmark::State& state, int samplesPerIteration)
{
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter(samplesPerIteration / rate,
                                                             benchmark::Counter::kIsIterationInvariantRate
                                                                 | benchmark::Counter::kInvert);
}

void BM_SpectralStream(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    Rig rig(blockSize);
    for (auto _ : state)
    {
        rig.processHostBlock(blockSize);
        benchmark::ClobberMemory();
    }
    perAudioSecond(state, blockSize);
}
BENCHMARK(BM_SpectralStream)->Arg(64)->Arg(512)->Arg(2048);

// One whole frame, as it lands in the host block that completes a hop.
void BM_SpectralFrame(benchmark::State& state)
{
    const bool moving = state.range(0) != 0; // frequencies modulated: weights redesigned every frame
    Rig rig(512);
    int frame = 0;
    for (auto _ : state)
    {
        if (moving)
            rig.bands = makeBands(1.0 + 0.001 * (++frame % 16));
        juce::ScopedNoDenormals noDenormals;
        benchmark::DoNotOptimize(rig.engine->processFrame(2, rig.bands));
    }
    state.counters["share_of_32_sample_deadline"] = benchmark::Counter(
        32.0 / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    perAudioSecond(state, SpectralDynamics::hopSize);
}
BENCHMARK(BM_SpectralFrame)->ArgName("moving")->Arg(0)->Arg(1);

// One 2048-point transform; a frame does three forward (two channels and the
// sidechain) and two inverse transforms. backend 0 is the framework's
// transform (interleaved, its inverse scaled), 1 is rd::RealFft, which the
// engine runs (split spectra, labelled with the library behind it). The
// framework's transform works in place, so its input is copied back in every
// iteration; rd::RealFft's forward input is refilled the same way, as the
// engine's windowing does.
void BM_Fft2048(benchmark::State& state)
{
    const bool inverse = state.range(0) != 0;
    const bool ownTransform = state.range(1) != 0;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);

    if (ownTransform)
    {
        rd::RealFft fft(SpectralDynamics::fftOrder);
        std::vector<float> source(SpectralDynamics::frameSize), real(SpectralDynamics::numBins),
            imag(SpectralDynamics::numBins);
        for (auto& v : source) v = dist(rng);
        std::copy(source.begin(), source.end(), fft.time());
        fft.forward(real.data(), imag.data());

        for (auto _ : state)
        {
            if (inverse)
            {
                fft.inverse(real.data(), imag.data());
                benchmark::DoNotOptimize(fft.time());
            }
            else
            {
                std::copy(source.begin(), source.end(), fft.time());
                fft.forward(real.data(), imag.data());
                benchmark::DoNotOptimize(real.data());
                benchmark::DoNotOptimize(imag.data());
            }
            benchmark::ClobberMemory();
        }
        state.SetLabel(rd::RealFft::backendName());
        return;
    }

    juce::dsp::FFT fft(SpectralDynamics::fftOrder);
    std::vector<float> data(2 * SpectralDynamics::frameSize), source(data.size());
    for (auto& v : source) v = dist(rng);
    if (inverse)
        fft.performRealOnlyForwardTransform(source.data(), true);

    for (auto _ : state)
    {
        std::copy(source.begin(), source.end(), data.begin());
        if (inverse)
            fft.performRealOnlyInverseTransform(data.data());
        else
            fft.performRealOnlyForwardTransform(data.data(), true);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetLabel("juce::dsp::FFT");
}
BENCHMARK(BM_Fft2048)->ArgNames({ "inverse", "backend" })->ArgsProduct({ { 0, 1 }, { 0, 1 } });
} // namespace
