#include "BenchSupport.h"

#include "dsp/AnalyzerFifo.h"
#include "dsp/SpectrumCurve.h"

#include <vector>

// The analyzer's share of the FFT work, for comparing the FFT back ends
// (bench/README.md): one SpectrumCurve update that drains 1024 new stereo
// samples from its FIFO and so runs one 4096-point transform, as the EQ
// graph's timer does. The convolution and spectral-dynamics figures come from
// BM_LinearPhaseProcess, BM_SpectralFrame and BM_Fft2048.
namespace
{
void BM_SpectrumCurveUpdate(benchmark::State& state)
{
    const auto noise = benchsupport::makeNoise(2, 48000);
    AnalyzerFifo fifo;
    SpectrumCurve curve;
    curve.sampleRate = 48000.0;
    int position = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (position + SpectrumCurve::transformInterval > noise.getNumSamples())
            position = 0;
        const float* channels[] = { noise.getReadPointer(0, position), noise.getReadPointer(1, position) };
        fifo.push(channels, 2, SpectrumCurve::transformInterval);
        position += SpectrumCurve::transformInterval;
        state.ResumeTiming();

        curve.update(fifo);
        benchmark::DoNotOptimize(curve.curveDb.data());
    }
}
BENCHMARK(BM_SpectrumCurveUpdate)->Unit(benchmark::kMicrosecond);
} // namespace
