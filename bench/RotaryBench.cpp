#include "bench/StageBenchSupport.h"
#include "dsp/DoubleTracker.h"

namespace
{
// The cabinet alone on the whole signal (doubler off), rotors fast.
void BM_Rotary(benchmark::State& state)
{
    rd::DoubleTracker adt;
    adt.prepare(stagebench::sampleRate, 2);
    rd::AdtSettings settings;
    settings.rotaryOn = true;
    settings.rotary.fast = true;
    stagebench::runStage(state, [&](float* const* ch, int nc, const float* const*, int n) {
        adt.process(settings, ch, nc, n);
    });
}
BENCHMARK(BM_Rotary)->Apply(stagebench::blockSizes);

// The doubler alone, band-limited copy with feedback and tone.
void BM_DoubleTracker(benchmark::State& state)
{
    rd::DoubleTracker adt;
    adt.prepare(stagebench::sampleRate, 2);
    rd::AdtSettings settings;
    settings.on = true;
    settings.bandOnly = true;
    settings.feedback = 0.3f;
    stagebench::runStage(state, [&](float* const* ch, int nc, const float* const*, int n) {
        adt.process(settings, ch, nc, n);
    });
}
BENCHMARK(BM_DoubleTracker)->Apply(stagebench::blockSizes);

// Doubler with the cabinet on its whole output.
void BM_DoubleTrackerWithRotary(benchmark::State& state)
{
    rd::DoubleTracker adt;
    adt.prepare(stagebench::sampleRate, 2);
    rd::AdtSettings settings;
    settings.on = true;
    settings.rotaryOn = true;
    settings.rotaryAll = true;
    settings.rotary.fast = true;
    stagebench::runStage(state, [&](float* const* ch, int nc, const float* const*, int n) {
        adt.process(settings, ch, nc, n);
    });
}
BENCHMARK(BM_DoubleTrackerWithRotary)->Apply(stagebench::blockSizes);
} // namespace
