#pragma once

#include "BenchSupport.h"

#include "parameters/ParamIds.h"
#include "processor/ResonidaProcessor.h"

#include <cmath>

// Shared by the whole-processor benchmarks: parameter setting, the peers'
// 24-bell equaliser setting and the timed loop over host blocks of 48 kHz
// stereo noise.
namespace processorbench
{
constexpr double sampleRate = 48000.0;

inline void setPlain(ResonidaProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    jassert(parameter != nullptr);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// 24 bands log-spaced from 30 Hz to 16 kHz, alternating +4/-4 dB, Q 1.
inline void setTwentyFourBells(ResonidaProcessor& p)
{
    for (int band = 0; band < 24; ++band)
    {
        const float freq = 30.0f * std::pow(16000.0f / 30.0f, (float) band / 23.0f);
        setPlain(p, rd::bandParamID(band, "used"), 1.0f);
        setPlain(p, rd::bandParamID(band, "freq"), freq);
        setPlain(p, rd::bandParamID(band, "gain"), band % 2 == 0 ? 4.0f : -4.0f);
        setPlain(p, rd::bandParamID(band, "q"), 1.0f);
        setPlain(p, rd::bandParamID(band, "shape"), 0.0f);
    }
}

inline void prepare(ResonidaProcessor& p, int blockSize)
{
    p.setRateAndBufferSizeDetails(sampleRate, blockSize);
    p.prepareToPlay(sampleRate, blockSize);
}

// Times processBlock on host blocks of blockSize samples, after a second of
// audio has let the ramps settle and the delay lines fill.
inline void run(benchmark::State& state, ResonidaProcessor& processor, int blockSize)
{
    const int totalSamples = 48000;
    const auto noise = benchsupport::makeNoise(2, totalSamples);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    int position = 0;
    const auto nextBlock = [&] {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, noise, ch, position, blockSize);
        position = (position + blockSize) % (totalSamples - blockSize);
    };
    for (int done = 0; done < totalSamples; done += blockSize)
    {
        nextBlock();
        processor.processBlock(buffer, midi);
    }

    for (auto _ : state)
    {
        nextBlock();
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    benchsupport::reportRealtimeCost(state, sampleRate, blockSize);
}
} // namespace processorbench
