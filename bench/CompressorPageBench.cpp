#include <benchmark/benchmark.h>

#include "PageBenchSupport.h"
#include "editor/pages/CompressorPage.h"

#include <random>

// Cost of the compressor page's 30 Hz frame at 1280 x 740: one timer tick and
// the repaint it asks for (the transfer curve and the scope below its row of
// controls). The compressor runs its test signal, so every trace moves
// and the reduction is live; between frames one block of audio advances the
// history, outside the timing. A frame must stay under 3 ms.
//   CompressorPageTickAndPaint/0   scrolling 1 s of history, a handle's label shown
//   CompressorPageTickAndPaint/1   TRIGGER on and frozen on a hit, 4 s of history
//                                  (the longest window: 16320 entries per trace)
//   CompressorPagePaintAll/0       the whole page, as on a page switch or a
//                                  switch of the compressor
namespace
{
constexpr int blockSize = 512;
constexpr int width = 1280;
constexpr int height = 740;

struct Scene : pagebench::PageScene<CompressorPage>
{
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    std::mt19937 rng { 11 };

    explicit Scene(bool triggered) : PageScene(width, height)
    {
        pagebench::setPlain(processor, "comp_on", 1.0f);
        pagebench::setPlain(processor, "comp_curve", 40.0f);
        pagebench::setPlain(processor, "comp_ethresh", -50.0f);
        pagebench::setPlain(processor, "comp_eratio", 2.0f);
        pagebench::setPlain(processor, "comp_ashape", 3.0f);
        processor.testToneOn.store(true);
        open();

        if (triggered)
        {
            page->scopeLengthBox.setSelectedItemIndex(4, juce::dontSendNotification);
            page->triggerButton.setToggleState(true, juce::sendNotificationSync);
        }
        else
        {
            page->hoverHandle = CompressorPage::Handle::knee;
        }

        // Five seconds of the stepping tone fill the ring; the trigger
        // catches its steps on the way.
        for (int i = 0; i < (int) (5.0 * pagebench::sampleRate) / blockSize; ++i)
        {
            advance();
            if (i % 8 == 0)
                page->timerCallback();
        }
    }

    void advance()
    {
        std::uniform_real_distribution<float> dist(-0.1f, 0.1f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(ch, i, dist(rng));
        processor.processBlock(buffer, midi);
    }

    // What the timer asks to repaint on an ordinary tick.
    juce::RectangleList<int> liveArea() const
    {
        auto areas = page->curveTickArea();
        areas.add(page->scopeTraceArea());
        return areas;
    }
};

Scene& scene(const benchmark::State& state)
{
    static Scene scrolling(false);
    static Scene triggered(true);
    return state.range(0) == 0 ? scrolling : triggered;
}

void CompressorPageTickAndPaint(benchmark::State& state)
{
    auto& s = scene(state);
    for (auto _ : state)
    {
        state.PauseTiming();
        s.advance();
        state.ResumeTiming();
        s.page->timerCallback();
        s.paint(s.liveArea());
        benchmark::DoNotOptimize(s.image.getPixelAt(width / 2, height / 2));
    }
    state.counters["triggered"] = s.page->triggerIndex >= 0 ? 1.0 : 0.0;
}

void CompressorPagePaintAll(benchmark::State& state)
{
    pagebench::measurePaintWhole(state, scene(state));
}
} // namespace

BENCHMARK(CompressorPageTickAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CompressorPagePaintAll)->Arg(0)->Unit(benchmark::kMillisecond);
