#include <benchmark/benchmark.h>

#include "editor/DemoMode.h"
#include "editor/EditorPage.h"
#include "editor/EqLookAndFeel.h"
#include "editor/pages/DelayPage.h"
#include "parameters/ParamIds.h"
#include "processor/ResonidaProcessor.h"

#include <cmath>
#include <memory>

// Cost of the delay page's 20 Hz refresh at 1280 x 740 in the editor's look:
// one timer tick followed by the repaint it asks for (the map, and the header
// and echo picture of every strip in view), and for comparison a repaint of
// the whole page. The page is not on screen here, so the tick skips enabling
// the TIME knobs, which costs nothing next to the painting.
// Argument 0 is the demonstration scene (five bands, two echoing); argument 1
// all 24 bands in use with every echo on (every shape, so band-pass, low-pass,
// high-pass and flat regions), the full-mix echo on too.
namespace
{
constexpr int width = 1280;
constexpr int height = 740;

void setPlain(ResonidaProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

struct Scene
{
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    ResonidaProcessor processor;
    std::unique_ptr<EqLookAndFeel> look = std::make_unique<EqLookAndFeel>();
    std::unique_ptr<DelayPage> page;
    juce::Image image { juce::Image::ARGB, width, height, true };

    explicit Scene(bool busy)
    {
        processor.setRateAndBufferSizeDetails(48000.0, 512);
        processor.prepareToPlay(48000.0, 512);

        demo::writeScene(processor.apvts, pageDelay);
        if (busy)
        {
            setPlain(processor, "dlf_on", 1.0f);
            for (int b = 0; b < rd::numBands; ++b)
            {
                setPlain(processor, rd::bandParamID(b, "used"), 1.0f);
                setPlain(processor, rd::bandParamID(b, "shape"), (float) (b % 8));
                setPlain(processor, rd::bandParamID(b, "freq"), (float) (25.0 * std::pow(700.0, b / 23.0)));
                setPlain(processor, rd::bandParamID(b, "gain"), (float) ((b % 5) * 3 - 6));
                setPlain(processor, rd::delaySlotParamID(b + 1, "on"), 1.0f);
                setPlain(processor, rd::delaySlotParamID(b + 1, "sync"), (float) (b % 14));
                setPlain(processor, rd::delaySlotParamID(b + 1, "pp"), (float) (b % 2));
            }
        }

        page = std::make_unique<DelayPage>(processor);
        page->stopTimer(); // the benchmark runs the ticks
        page->setLookAndFeel(look.get());
        page->setSize(width, height);
        page->setVisible(true);
        page->timerCallback(); // the strips for the bands above
        page->setSelectedBand(4);
    }

    ~Scene()
    {
        page->setLookAndFeel(nullptr);
        page.reset();
    }
};

Scene& scene(const benchmark::State& state)
{
    static Scene demoScene(false);
    static Scene busyScene(true);
    return state.range(0) == 0 ? demoScene : busyScene;
}

// One tick and the repaint of what it invalidates (liveRegion), as the
// window would paint it: the page and the children inside that region.
void DelayPageTickAndPaint(benchmark::State& state)
{
    auto& s = scene(state);
    for (auto _ : state)
    {
        s.page->timerCallback();
        juce::Graphics g(s.image);
        g.reduceClipRegion(s.page->liveRegion());
        s.page->paintEntireComponent(g, false);
        benchmark::DoNotOptimize(s.image.getPixelAt(width / 2, height / 2));
    }
}

// The whole page with every control, as when it is first shown or resized.
void DelayPagePaintWhole(benchmark::State& state)
{
    auto& s = scene(state);
    for (auto _ : state)
    {
        juce::Graphics g(s.image);
        s.page->paintEntireComponent(g, false);
        benchmark::DoNotOptimize(s.image.getPixelAt(width / 2, height / 2));
    }
}
} // namespace

BENCHMARK(DelayPageTickAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DelayPagePaintWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
