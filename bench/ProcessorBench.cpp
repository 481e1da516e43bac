/*
 * Times the whole processor's processBlock on 256-sample blocks of stereo noise at 48 kHz, under
 * four equaliser setups chosen by the benchmark argument. configure applies a setup after
 * prepareToPlay, then 50 warm-up blocks run before timing starts.
 */
#include "ProcessorBenchSupport.h"

#include <juce_events/juce_events.h>

namespace
{
constexpr double sampleRate = processorbench::sampleRate;
constexpr int blockSize = 256;
using processorbench::setPlain;

// The order matters: the benchmark argument is cast straight to this enum, so reordering the
// enumerators changes what each registered argument measures.
enum class EqSetup
{
    allOff,
    bells,
    bellsWithSteepCuts,
    dynamicBells
};

// The peers' 24 bells, alone or with steep cuts or dynamics.
void configure(ResonidaProcessor& p, EqSetup setup)
{
    if (setup == EqSetup::allOff)
        return;

    processorbench::setTwentyFourBells(p);
    // Dynamics go on after setTwentyFourBells has made every band a bell, so all 24 bells are
    // dynamic.
    if (setup == EqSetup::dynamicBells)
        for (int band = 0; band < 24; ++band)
            setPlain(p, rd::bandParamID(band, "dyn"), 1.0f);

    if (setup == EqSetup::bellsWithSteepCuts)
    {
        // Shape 2 is the value EqPanelsBench marks as a low cut. Slope 7 is the value
        // LinearPhaseBench uses for its 96 dB/oct cuts.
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
        // Wrapping at 47744 rather than 48000 keeps each 256-sample copy inside the noise. After
        // 186 blocks the position is 47616, and the next one is 47872 - 47744 = 128.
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
