#pragma once

#include "editor/EqLookAndFeel.h"
#include "processor/ResonidaProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <random>

// A module page on its own at the size it has in the editor's default window
// (1280 x 740 less the 40-px header) unless a scene asks for another, drawn
// with the editor's look, over a processor that has run noise so the engines'
// live values are set. The page's timer is stopped: the benchmarks call
// timerCallback themselves.
namespace pagebench
{
constexpr int width = 1280;
constexpr int height = 700;
constexpr double sampleRate = 48000.0;

inline void setPlain(ResonidaProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline void runNoise(ResonidaProcessor& processor, int blocks, unsigned seed = 11)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.25f, 0.25f);
    for (int block = 0; block < blocks; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(ch, i, dist(rng));
        processor.processBlock(buffer, midi);
    }
}

// The GUI runtime and a processor prepared for 512-sample blocks.
struct PreparedProcessor
{
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    ResonidaProcessor processor;

    PreparedProcessor()
    {
        processor.setRateAndBufferSizeDetails(sampleRate, 512);
        processor.prepareToPlay(sampleRate, 512);
    }
};

template <typename Page>
struct PageScene : PreparedProcessor
{
    EqLookAndFeel lookAndFeel;
    std::unique_ptr<Page> page;
    juce::Image image;

    explicit PageScene(int imageWidth = width, int imageHeight = height)
        : image(juce::Image::ARGB, imageWidth, imageHeight, true)
    {
    }

    // After the scene's parameters are set, so the first tick sees them.
    void open()
    {
        page = std::make_unique<Page>(processor);
        page->stopTimer();
        page->setLookAndFeel(&lookAndFeel);
        page->sendLookAndFeelChange();
        page->setSize(image.getWidth(), image.getHeight());
        page->setVisible(true);
        page->timerCallback();
    }

    ~PageScene()
    {
        if (page != nullptr)
            page->setLookAndFeel(nullptr);
        page.reset();
    }

    // Draws what a repaint of these areas draws: the page and every child
    // that meets them.
    void paint(const juce::RectangleList<int>& areas)
    {
        juce::Graphics g(image);
        g.reduceClipRegion(areas);
        page->paintEntireComponent(g, false);
    }

    void paintWhole() { paint(juce::RectangleList<int>(page->getLocalBounds())); }

    // Keeps the compiler from dropping the drawing.
    void keepImage() { benchmark::DoNotOptimize(image.getPixelAt(image.getWidth() / 2, image.getHeight() / 2)); }
};

// The loop of a whole-page repaint, as when the page is first shown or resized.
template <typename Scene>
void measurePaintWhole(benchmark::State& state, Scene& scene)
{
    for (auto _ : state)
    {
        scene.paintWhole();
        scene.keepImage();
    }
}

// The loop of one tick and the repaint of what it invalidates (the page's
// liveRegion), as the window would paint it.
template <typename Scene>
void measureTickAndLiveRegion(benchmark::State& state, Scene& scene)
{
    for (auto _ : state)
    {
        scene.page->timerCallback();
        scene.paint(scene.page->liveRegion());
        scene.keepImage();
    }
}
} // namespace pagebench
