/*
 * Times the compressor stage through stagebench::runStage at its block sizes with one fixed
 * setting: threshold -24 dB, ratio 4 and 5 ms lookahead, first on the main input alone, then with
 * a two-channel external sidechain, a 120 Hz sidechain high-pass and the S-curve attack.
 */
#include "bench/StageBenchSupport.h"
#include "dsp/Compressor.h"

#include <memory>

namespace
{
// Threshold -24 dB, ratio 4, 5 ms lookahead, feed-forward, linked stereo.
rd::CompSettings benchSettings()
{
    rd::CompSettings s;
    s.on = true;
    s.thresh = -24.0f;
    s.ratio = 4.0f;
    s.lookaheadMs = 5.0f;
    return s;
}

void BM_Compressor(benchmark::State& state)
{
    rd::Compressor comp;
    comp.prepare(stagebench::sampleRate, 2);
    auto meters = std::make_unique<rd::CompressorMeters>();
    const auto settings = benchSettings();
    // The sidechain pointers runStage hands over are ignored here and nullptr with zero channels
    // is passed, so no sidechain reaches the compressor.
    stagebench::runStage(state, [&](float* const* ch, int nc, const float* const*, int n) {
        comp.process(settings, ch, nc, nullptr, 0, n, *meters);
    });
}
BENCHMARK(BM_Compressor)->Apply(stagebench::blockSizes);

// Same with an S-curve attack, the external sidechain and its high-pass.
void BM_CompressorSidechain(benchmark::State& state)
{
    rd::Compressor comp;
    comp.prepare(stagebench::sampleRate, 2);
    auto meters = std::make_unique<rd::CompressorMeters>();
    auto settings = benchSettings();
    settings.sidechain = true;
    settings.scHpfHz = 120.0f;
    settings.attackShape = (int) rd::CompShape::SCurve;
    stagebench::runStage(state, [&](float* const* ch, int nc, const float* const* sc, int n) {
        // Here the two sidechain channels from runStage are passed through, matching
        // settings.sidechain.
        comp.process(settings, ch, nc, sc, 2, n, *meters);
    });
}
BENCHMARK(BM_CompressorSidechain)->Apply(stagebench::blockSizes);
} // namespace
