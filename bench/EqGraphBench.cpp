#include <benchmark/benchmark.h>

#include "PageBenchSupport.h"
#include "editor/eq/EqGraph.h"
#include "parameters/ParamIds.h"

#include <cmath>
#include <memory>

// Cost of drawing the EQ graph at the editor's default graph size (1280 x 570)
// with all 24 bands in use (every third one dynamic, one echoing, one
// bypassed) and both analyzer spectra live. The graph repaints 30 times a
// second, so a frame must stay well under 33 ms. Argument 0 is a full mixing
// session (bells and shelves, cuts at the ends of the range, a notch); argument
// 1 cycles through all eight shapes across the range, so band passes and cuts
// in the middle fill most of the lower half several times over (the worst case).
//   EqGraphPaint               one full repaint into an image while the bands stay put
//                              (band curves, composite and orbs come from their layers)
//   EqGraphPaintBandsChanged   one full repaint after every band changed (all drawn afresh,
//                              as while "gain_scale" is dragged)
//   EqGraphPaintNewRange       one full repaint after a range change (grid layer drawn too)
//   EqGraphPrepare             rebuilding every path the repaint draws (the timer's share) on a
//                              tick where no band changed (the band responses come from their rows)
//   EqGraphPrepareBandsChanged the same after every band changed (every response evaluated afresh)
//   EqGraphTickAndPaint        one timer tick followed by its repaint
namespace
{
constexpr int width = 1280;
constexpr int height = 570;

using pagebench::setPlain;

struct Scene : pagebench::PreparedProcessor
{
    std::unique_ptr<EqGraph> graph;
    juce::Image image { juce::Image::ARGB, width, height, true };

    explicit Scene(bool everyShape)
    {
        for (int b = 0; b < rd::numBands; ++b)
        {
            int shape = b % 8;
            if (!everyShape)
                shape = b == 0 ? 2 : b == 23 ? 4 : b == 1 ? 1 : b == 22 ? 3 : b == 12 ? 5 : 0;
            setPlain(processor, rd::bandParamID(b, "used"), 1.0f);
            setPlain(processor, rd::bandParamID(b, "shape"), (float) shape);
            setPlain(processor, rd::bandParamID(b, "slope"), (float) (b % 8));
            setPlain(processor, rd::bandParamID(b, "freq"), (float) (25.0 * std::pow(700.0, b / 23.0)));
            setPlain(processor, rd::bandParamID(b, "gain"), (float) ((b % 5) * 3 - 6));
            setPlain(processor, rd::bandParamID(b, "q"), b % 2 == 0 ? 1.5f : 4.0f);
            setPlain(processor, rd::bandParamID(b, "dyn"), b % 3 == 0 ? 1.0f : 0.0f);
        }
        setPlain(processor, "b5_bypass", 1.0f);
        setPlain(processor, "b9_dlon", 1.0f);
        setPlain(processor, "analyzer", 1.0f);

        // Noise through the processor fills the analyzer feeds.
        pagebench::runNoise(processor, 16, 7);

        graph = std::make_unique<EqGraph>(processor);
        graph->stopTimer();
        graph->setSize(width, height);
        graph->setVisible(true);
        graph->timerCallback();
        graph->setSelection({ 2, 4 }, 2);
        graph->hoveredBand = 2;
        graph->prepareScene();
    }

    ~Scene() { graph.reset(); }

    void paint()
    {
        juce::Graphics g(image);
        graph->paintEntireComponent(g, false);
    }
};

Scene& scene(const benchmark::State& state)
{
    static Scene session(false);
    static Scene everyShape(true);
    return state.range(0) == 0 ? session : everyShape;
}

void EqGraphPaint(benchmark::State& state)
{
    auto& s = scene(state);
    for (auto _ : state)
    {
        s.paint();
        benchmark::DoNotOptimize(s.image.getPixelAt(width / 2, height / 2));
    }
}

// Gain scale moves every band's response; the benchmarks that change the
// bands toggle it between 100 % and 99 % and put it back when done.
void toggleGainScale(Scene& s)
{
    const bool atFull = s.processor.apvts.getRawParameterValue("gain_scale")->load() == 100.0f;
    setPlain(s.processor, "gain_scale", atFull ? 99.0f : 100.0f);
}

void restoreGainScale(Scene& s)
{
    setPlain(s.processor, "gain_scale", 100.0f);
    s.graph->prepareScene();
}

void EqGraphPaintBandsChanged(benchmark::State& state)
{
    auto& s = scene(state);
    for (auto _ : state)
    {
        state.PauseTiming();
        toggleGainScale(s);
        s.graph->prepareScene();
        state.ResumeTiming();
        s.paint();
        benchmark::DoNotOptimize(s.image.getPixelAt(width / 2, height / 2));
    }
    restoreGainScale(s);
}

void EqGraphPaintNewRange(benchmark::State& state)
{
    auto& s = scene(state);
    for (auto _ : state)
    {
        state.PauseTiming();
        s.graph->displayRangeDb = s.graph->displayRangeDb == 12.0f ? 30.0f : 12.0f;
        s.graph->prepareScene();
        state.ResumeTiming();
        s.paint();
        benchmark::DoNotOptimize(s.image.getPixelAt(width / 2, height / 2));
    }
    s.graph->displayRangeDb = 12.0f;
    s.graph->prepareScene();
}

void EqGraphPrepare(benchmark::State& state)
{
    auto& s = scene(state);
    for (auto _ : state)
    {
        s.graph->prepareScene();
        benchmark::DoNotOptimize(s.graph->preparedScene().numBandCurves);
    }
}

void EqGraphPrepareBandsChanged(benchmark::State& state)
{
    auto& s = scene(state);
    for (auto _ : state)
    {
        state.PauseTiming();
        toggleGainScale(s);
        state.ResumeTiming();
        s.graph->prepareScene();
        benchmark::DoNotOptimize(s.graph->preparedScene().numBandCurves);
    }
    restoreGainScale(s);
}

void EqGraphTickAndPaint(benchmark::State& state)
{
    auto& s = scene(state);
    for (auto _ : state)
    {
        s.graph->timerCallback();
        s.paint();
        benchmark::DoNotOptimize(s.image.getPixelAt(width / 2, height / 2));
    }
}
} // namespace

BENCHMARK(EqGraphPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EqGraphPaintBandsChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EqGraphPaintNewRange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EqGraphPrepare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EqGraphPrepareBandsChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EqGraphTickAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
