#include <benchmark/benchmark.h>

#include "PageBenchSupport.h"
#include "editor/eq/BandPanel.h"
#include "editor/eq/EqGraph.h"
#include "editor/eq/MatchPanel.h"
#include "parameters/ParamIds.h"

#include <cmath>
#include <memory>

// One timer tick plus the repaint of the EQ page's two panels at the editor's
// default window (1280 x 740), painted with their children as the window
// would:
//   BandPanelTickAndPaint   the band panel (1280 x 130) on a dynamic bell whose
//                           echo is on; its 10 Hz tick re-reads the shape,
//                           solo and echo settings
//   BandPanelRebindAndPaint the focus moving between that bell and a low cut,
//                           and the repaint: every control bound and drawn afresh
//   MatchPanelTickAndPaint  the match panel (860 x 64) with both curves learned;
//                           its 5 Hz tick builds the seconds read-out
namespace
{
using pagebench::setPlain;

struct Panels : pagebench::PreparedProcessor
{
    EqLookAndFeel look;
    std::unique_ptr<EqGraph> graph;
    std::unique_ptr<BandPanel> bandPanel;
    std::unique_ptr<MatchPanel> matchPanel;
    juce::Image bandImage { juce::Image::ARGB, 1280, 130, true };
    juce::Image matchImage { juce::Image::ARGB, 860, 64, true };

    Panels()
    {
        setPlain(processor, "b4_shape", 0.0f);
        setPlain(processor, "b4_dyn", 1.0f);
        setPlain(processor, "b4_used", 1.0f);
        setPlain(processor, "b4_dlon", 1.0f);
        setPlain(processor, "b5_shape", 2.0f); // a low cut: gain and dynamics disabled
        setPlain(processor, "b5_used", 1.0f);

        graph = std::make_unique<EqGraph>(processor);
        graph->stopTimer();
        graph->timerCallback();

        bandPanel = std::make_unique<BandPanel>(processor);
        bandPanel->stopTimer();
        bandPanel->setLookAndFeel(&look);
        bandPanel->setBounds(0, 610, 1280, 130);
        bandPanel->setVisible(true);
        bandPanel->showBand(3);

        matchPanel = std::make_unique<MatchPanel>(*graph);
        matchPanel->setLookAndFeel(&look);
        matchPanel->setBounds(12, 520, 860, 64);
        matchPanel->setVisible(true);
        matchPanel->stopTimer();
        for (auto* curve : { &graph->inputCurve, &graph->referenceCurve })
        {
            curve->learnedFrames = 100;
            curve->learnedSamples = 4.0 * curve->sampleRate;
            for (size_t k = 0; k < curve->learnedPower.size(); ++k)
                curve->learnedPower[k] = 100.0 / (1.0 + (double) k);
        }
        matchPanel->status = "Added 8 bands";
    }

    ~Panels()
    {
        matchPanel->setLookAndFeel(nullptr);
        bandPanel->setLookAndFeel(nullptr);
        matchPanel.reset();
        bandPanel.reset();
        graph.reset();
    }
};

Panels& panels()
{
    static Panels p;
    return p;
}

void BandPanelTickAndPaint(benchmark::State& state)
{
    auto& p = panels();
    for (auto _ : state)
    {
        p.bandPanel->timerCallback();
        juce::Graphics g(p.bandImage);
        p.bandPanel->paintEntireComponent(g, false);
        benchmark::DoNotOptimize(p.bandImage.getPixelAt(640, 65));
    }
}

void BandPanelRebindAndPaint(benchmark::State& state)
{
    auto& p = panels();
    int band = 3;
    for (auto _ : state)
    {
        band = band == 3 ? 4 : 3;
        p.bandPanel->showBand(band);
        juce::Graphics g(p.bandImage);
        p.bandPanel->paintEntireComponent(g, false);
        benchmark::DoNotOptimize(p.bandImage.getPixelAt(640, 65));
    }
    p.bandPanel->showBand(3);
}

void MatchPanelTickAndPaint(benchmark::State& state)
{
    auto& p = panels();
    for (auto _ : state)
    {
        p.matchPanel->timerCallback();
        juce::Graphics g(p.matchImage);
        p.matchPanel->paintEntireComponent(g, false);
        benchmark::DoNotOptimize(p.matchImage.getPixelAt(430, 32));
    }
}
} // namespace

BENCHMARK(BandPanelTickAndPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BandPanelRebindAndPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(MatchPanelTickAndPaint)->Unit(benchmark::kMillisecond);
