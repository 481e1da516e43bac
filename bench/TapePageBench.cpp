#include <benchmark/benchmark.h>

#include "PageBenchSupport.h"
#include "editor/pages/TapePage.h"

// Cost of the tape page at the size it has in the default window, showing the
// demonstration scene (tape on and playing, double tracker on a band, cabinet
// spinning fast), so the reels, the head's glow, the copy's delay and the rotor
// all move on every tick.
//   TapePageTickAndPaint  one timer tick and the repaint it asks for while the
//                         settings stay put (reels, band display and rotor icon)
//   TapePageTickAndPaintToneChanged  the same when the tone curve changed too (a tape
//                         knob being turned): the curve is evaluated and drawn afresh
//   TapePagePaintWhole    a whole repaint, as when the page is shown or resized
namespace
{
struct TapeScene : pagebench::PageScene<TapePage>
{
    TapeScene()
    {
        for (const auto& [id, value] : { std::pair { "tape_on", 1.0f }, { "tape_drive", 6.0f }, { "tape_bump", 70.0f },
                                         { "adt_on", 1.0f }, { "adt_band", 1.0f }, { "adt_rot", 1.0f },
                                         { "adt_rotfast", 1.0f } })
            pagebench::setPlain(processor, id, value);
        pagebench::runNoise(processor, 16);
        open();
    }
};

TapeScene& scene()
{
    static TapeScene s;
    return s;
}

void TapePageTickAndPaint(benchmark::State& state)
{
    auto& s = scene();
    const auto areas = s.page->liveAreas(false, false);
    for (auto _ : state)
    {
        s.page->timerCallback();
        s.paint(areas);
        benchmark::DoNotOptimize(s.image.getPixelAt(pagebench::width / 4, pagebench::height / 4));
    }
}

void TapePageTickAndPaintToneChanged(benchmark::State& state)
{
    auto& s = scene();
    const auto areas = s.page->liveAreas(true, false);
    float bump = 70.0f;
    for (auto _ : state)
    {
        bump = bump == 70.0f ? 71.0f : 70.0f;
        pagebench::setPlain(s.processor, "tape_bump", bump);
        s.page->timerCallback();
        s.paint(areas);
        benchmark::DoNotOptimize(s.image.getPixelAt(pagebench::width / 4, pagebench::height / 4));
    }
    pagebench::setPlain(s.processor, "tape_bump", 70.0f);
}

void TapePagePaintWhole(benchmark::State& state)
{
    pagebench::measurePaintWhole(state, scene());
}
} // namespace

BENCHMARK(TapePageTickAndPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(TapePageTickAndPaintToneChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(TapePagePaintWhole)->Unit(benchmark::kMillisecond);
