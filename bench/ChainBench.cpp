#include "ProcessorBenchSupport.h"

#include "dsp/Saturate.h"

#include <juce_events/juce_events.h>

// The whole chain, to set beside the peers' chain figure (the sum of their
// 24-bell equaliser, saturator, tape, delay, rotary and compressor with 5 ms
// lookahead), at host blocks of 64 and 512 samples.
namespace
{
using processorbench::setPlain;

// Every module on: 24 bells, Character Warm, six saturation bands at 2x, the
// full-mix echo, tape, the double tracker with the rotary, and the compressor
// at -24 dB, 4:1 with 5 ms lookahead.
void setEveryModuleOn(ResonidaProcessor& p)
{
    processorbench::setTwentyFourBells(p);
    setPlain(p, "character", 2.0f);

    // The saturation benchmarks' typical bands: a style each, 12 dB of drive.
    constexpr int styles[] = { rd::Style::warmTube,    rd::Style::tape,     rd::Style::overdrive,
                               rd::Style::britConsole, rd::Style::softClip, rd::Style::fuzz };
    setPlain(p, "sat_on", 1.0f);
    setPlain(p, "sat_bands", 5.0f);
    setPlain(p, "sat_os", 1.0f);
    for (int band = 0; band < 6; ++band)
    {
        setPlain(p, rd::satBandParamID(band, "style"), (float) styles[band]);
        setPlain(p, rd::satBandParamID(band, "drive"), 12.0f);
        setPlain(p, rd::satBandParamID(band, "tone"), 20.0f);
        setPlain(p, rd::satBandParamID(band, "level"), -3.0f);
    }

    setPlain(p, rd::delaySlotParamID(0, "on"), 1.0f);
    setPlain(p, "tape_on", 1.0f);
    setPlain(p, "adt_on", 1.0f);
    setPlain(p, "adt_rot", 1.0f);

    setPlain(p, "comp_on", 1.0f);
    setPlain(p, "comp_thresh", -24.0f);
    setPlain(p, "comp_ratio", 4.0f);
    setPlain(p, "comp_look", 5.0f);
}

void BM_ChainEveryModuleOn(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range(0);
    ResonidaProcessor processor;
    processorbench::prepare(processor, blockSize);
    setEveryModuleOn(processor);
    processorbench::run(state, processor, blockSize);
}
BENCHMARK(BM_ChainEveryModuleOn)->ArgName("block")->Arg(64)->Arg(512);

// Each factory program as the host would select it.
void BM_FactoryProgram(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto program = (int) state.range(0);
    const auto blockSize = (int) state.range(1);
    ResonidaProcessor processor;
    processorbench::prepare(processor, blockSize);
    if (processor.getCurrentProgram() == program)  // selecting the current program is ignored
        processor.setCurrentProgram((program + 1) % processor.getNumPrograms());
    processor.setCurrentProgram(program);
    state.SetLabel(processor.getProgramName(program).toStdString());
    processorbench::run(state, processor, blockSize);
}
BENCHMARK(BM_FactoryProgram)->ArgNames({ "program", "block" })->ArgsProduct({ benchmark::CreateDenseRange(0, 36, 1), { 64, 512 } });
} // namespace
