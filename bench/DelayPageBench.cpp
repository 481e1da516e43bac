#include <benchmark/benchmark.h>

#include "PageBenchSupport.h"
#include "editor/DemoMode.h"
#include "editor/EditorPage.h"
#include "editor/pages/DelayPage.h"
#include "parameters/ParamIds.h"

#include <cmath>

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

struct Scene : pagebench::PageScene<DelayPage>
{
    explicit Scene(bool busy) : PageScene(width, height)
    {
        demo::writeScene(processor.apvts, pageDelay);
        if (busy)
        {
            pagebench::setPlain(processor, "dlf_on", 1.0f);
            for (int b = 0; b < rd::numBands; ++b)
            {
                pagebench::setPlain(processor, rd::bandParamID(b, "used"), 1.0f);
                pagebench::setPlain(processor, rd::bandParamID(b, "shape"), (float) (b % 8));
                pagebench::setPlain(processor, rd::bandParamID(b, "freq"),
                                    (float) (25.0 * std::pow(700.0, b / 23.0)));
                pagebench::setPlain(processor, rd::bandParamID(b, "gain"), (float) ((b % 5) * 3 - 6));
                pagebench::setPlain(processor, rd::delaySlotParamID(b + 1, "on"), 1.0f);
                pagebench::setPlain(processor, rd::delaySlotParamID(b + 1, "sync"), (float) (b % 14));
                pagebench::setPlain(processor, rd::delaySlotParamID(b + 1, "pp"), (float) (b % 2));
            }
        }
        open(); // its tick makes the strips for the bands above
        page->setSelectedBand(4);
    }
};

Scene& scene(const benchmark::State& state)
{
    static Scene demoScene(false);
    static Scene busyScene(true);
    return state.range(0) == 0 ? demoScene : busyScene;
}

void DelayPageTickAndPaint(benchmark::State& state)
{
    pagebench::measureTickAndLiveRegion(state, scene(state));
}

void DelayPagePaintWhole(benchmark::State& state)
{
    pagebench::measurePaintWhole(state, scene(state));
}
} // namespace

BENCHMARK(DelayPageTickAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DelayPagePaintWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
