#include <benchmark/benchmark.h>

#include "PageBenchSupport.h"
#include "editor/DemoMode.h"
#include "editor/EditorPage.h"
#include "editor/pages/SaturationPage.h"
#include "parameters/ParamIds.h"

// Cost of the saturation page's 20 Hz refresh at 1280 x 740 in the editor's
// look: one timer tick followed by the repaint it asks for (the display and
// the curve preview), and for comparison a repaint of the whole page.
// Argument 0 is the demonstration scene (four bands); argument 1 six bands
// with drives from 0 to 36 dB, one soloed and one off, every style in use.
namespace
{
constexpr int width = 1280;
constexpr int height = 740;

struct Scene : pagebench::PageScene<SaturationPage>
{
    explicit Scene(bool busy) : PageScene(width, height)
    {
        demo::writeScene(processor.apvts, pageSaturation);
        if (busy)
        {
            pagebench::setPlain(processor, "sat_bands", 5.0f);
            for (int b = 0; b < rd::numSatBands; ++b)
            {
                pagebench::setPlain(processor, rd::satBandParamID(b, "style"), (float) (b * 3 % 17));
                pagebench::setPlain(processor, rd::satBandParamID(b, "drive"), (float) b * 7.2f);
            }
            pagebench::setPlain(processor, "s2_solo", 1.0f);
            pagebench::setPlain(processor, "s5_on", 0.0f);
        }
        open();
        page->selectBand(busy ? 1 : 2);
    }
};

Scene& scene(const benchmark::State& state)
{
    static Scene demoScene(false);
    static Scene busyScene(true);
    return state.range(0) == 0 ? demoScene : busyScene;
}

void SaturationPageTickAndPaint(benchmark::State& state)
{
    pagebench::measureTickAndLiveRegion(state, scene(state));
}

void SaturationPagePaintWhole(benchmark::State& state)
{
    pagebench::measurePaintWhole(state, scene(state));
}
} // namespace

BENCHMARK(SaturationPageTickAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SaturationPagePaintWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
