#include <benchmark/benchmark.h>

#include "editor/DemoMode.h"
#include "editor/EditorPage.h"
#include "editor/EqLookAndFeel.h"
#include "editor/pages/SaturationPage.h"
#include "parameters/ParamIds.h"
#include "processor/ResonidaProcessor.h"

#include <memory>

// Cost of the saturation page's 20 Hz refresh at 1280 x 740 in the editor's
// look: one timer tick followed by the repaint it asks for (the display and
// the curve preview), and for comparison a repaint of the whole page.
// Argument 0 is the demonstration scene (four bands); argument 1 six bands
// with drives from 0 to 36 dB, one soloed and one off, every style in use.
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
    std::unique_ptr<SaturationPage> page;
    juce::Image image { juce::Image::ARGB, width, height, true };

    explicit Scene(bool busy)
    {
        processor.setRateAndBufferSizeDetails(48000.0, 512);
        processor.prepareToPlay(48000.0, 512);

        demo::writeScene(processor.apvts, pageSaturation);
        if (busy)
        {
            setPlain(processor, "sat_bands", 5.0f);
            for (int b = 0; b < rd::numSatBands; ++b)
            {
                setPlain(processor, rd::satBandParamID(b, "style"), (float) (b * 3 % 17));
                setPlain(processor, rd::satBandParamID(b, "drive"), (float) b * 7.2f);
            }
            setPlain(processor, "s2_solo", 1.0f);
            setPlain(processor, "s5_on", 0.0f);
        }

        page = std::make_unique<SaturationPage>(processor);
        page->stopTimer(); // the benchmark runs the ticks
        page->setLookAndFeel(look.get());
        page->setSize(width, height);
        page->setVisible(true);
        page->selectBand(busy ? 1 : 2);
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
void SaturationPageTickAndPaint(benchmark::State& state)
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
void SaturationPagePaintWhole(benchmark::State& state)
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

BENCHMARK(SaturationPageTickAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SaturationPagePaintWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
