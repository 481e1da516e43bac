#include <benchmark/benchmark.h>

#include "PageBenchSupport.h"
#include "editor/pages/ModulationPage.h"

#include <cmath>

// Cost of the modulation page at the size it has in the default window, with
// the four sources as LFO, Envelope Follower, Random and LFO and every route
// in use; each tick brings each scope a new value.
//   ModulationPageTickAndPaint  one timer tick and the repaint it asks for (the four scopes)
//   ModulationPagePaintWhole    a whole repaint, as when the page is shown or resized
namespace
{
struct ModulationScene : pagebench::PageScene<ModulationPage>
{
    int tick = 0;

    ModulationScene()
    {
        const float types[] = { 0.0f, 1.0f, 2.0f, 0.0f };
        for (int n = 0; n < 4; ++n)
            pagebench::setPlain(processor, "m" + juce::String(n + 1) + "_type", types[n]);
        for (int r = 0; r < 8; ++r)
        {
            pagebench::setPlain(processor, "r" + juce::String(r + 1) + "_src", (float) (r % 4 + 1));
            pagebench::setPlain(processor, "r" + juce::String(r + 1) + "_dst", (float) (r * 25));
        }
        open();
        for (int i = 0; i < ModulationPage::historySize; ++i)
            step();
    }

    void step()
    {
        for (int n = 0; n < 4; ++n)
            processor.modSourceValues[(size_t) n].store(std::sin(0.05f * (float) (tick * (n + 1))));
        ++tick;
        page->timerCallback();
    }

    juce::RectangleList<int> liveAreas() const
    {
        juce::RectangleList<int> areas;
        for (int n = 0; n < ModulationPage::numSources; ++n)
            areas.addWithoutMerging(page->tickArea(n).getIntersection(page->getLocalBounds()));
        return areas;
    }
};

ModulationScene& scene()
{
    static ModulationScene s;
    return s;
}

void ModulationPageTickAndPaint(benchmark::State& state)
{
    auto& s = scene();
    const auto areas = s.liveAreas();
    for (auto _ : state)
    {
        s.step();
        s.paint(areas);
        benchmark::DoNotOptimize(s.image.getPixelAt(pagebench::width / 4, pagebench::height / 8));
    }
}

void ModulationPagePaintWhole(benchmark::State& state)
{
    pagebench::measurePaintWhole(state, scene());
}
} // namespace

BENCHMARK(ModulationPageTickAndPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(ModulationPagePaintWhole)->Unit(benchmark::kMillisecond);
