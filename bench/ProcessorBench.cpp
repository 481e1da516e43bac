#include "BenchSupport.h"

#include "parameters/ParamIds.h"
#include "processor/ResonidaProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

void setPlain(ResonidaProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

enum class EqSetup
{
    allOff,
    bells,
    bellsWithSteepCuts,
    dynamicBells
};

// 24 bands log-spaced from 30 Hz to 16 kHz, alternating +4/-4 dB, Q 1.
void configure(ResonidaProcessor& p, EqSetup setup)
{
    if (setup == EqSetup::allOff)
        return;

    for (int band = 0; band < 24; ++band)
    {
        const float freq = 30.0f * std::pow(16000.0f / 30.0f, band / 23.0f);
        setPlain(p, rd::bandParamID(band, "used"), 1.0f);
        setPlain(p, rd::bandParamID(band, "freq"), freq);
        setPlain(p, rd::bandParamID(band, "gain"), band % 2 == 0 ? 4.0f : -4.0f);
        setPlain(p, rd::bandParamID(band, "q"), 1.0f);
        setPlain(p, rd::bandParamID(band, "shape"), 0.0f);
        if (setup == EqSetup::dynamicBells)
            setPlain(p, rd::bandParamID(band, "dyn"), 1.0f);
    }

    if (setup == EqSetup::bellsWithSteepCuts)
    {
        setPlain(p, rd::bandParamID(0, "shape"), 2.0f);
        setPlain(p, rd::bandParamID(23, "shape"), 4.0f);
        setPlain(p, rd::bandParamID(0, "slope"), 7.0f);
        setPlain(p, rd::bandParamID(23, "slope"), 7.0f);
    }
}

void BM_ProcessBlock(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ResonidaProcessor processor;
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    configure(processor, static_cast<EqSetup>(state.range(0)));

    const int totalSamples = 48000;
    const auto noise = benchsupport::makeNoise(2, totalSamples);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    // Let ramps settle so the steady state is what gets measured.
    for (int i = 0; i < 50; ++i)
        processor.processBlock(buffer, midi);

    int position = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, noise, ch, position, blockSize);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        position = (position + blockSize) % (totalSamples - blockSize);
    }
    benchsupport::reportRealtimeCost(state, sampleRate, blockSize);
}
} // namespace

BENCHMARK(BM_ProcessBlock)
    ->ArgName("setup")
    ->Arg(static_cast<int>(EqSetup::allOff))
    ->Arg(static_cast<int>(EqSetup::bells))
    ->Arg(static_cast<int>(EqSetup::bellsWithSteepCuts))
    ->Arg(static_cast<int>(EqSetup::dynamicBells));
