#include "bench/StageBenchSupport.h"
#include "dsp/TapeProcessor.h"

namespace
{
// Default tape settings (15 ips, head bump, HF loss, wow and flutter) with hiss on.
void BM_Tape(benchmark::State& state)
{
    rd::TapeProcessor tape;
    tape.prepare(stagebench::sampleRate, 2);
    rd::TapeSettings settings;
    settings.on = true;
    settings.hiss = 0.3f;
    stagebench::runStage(state, [&](float* const* ch, int nc, const float* const*, int n) {
        tape.process(settings, ch, nc, n);
    });
}
BENCHMARK(BM_Tape)->Apply(stagebench::blockSizes);
} // namespace
