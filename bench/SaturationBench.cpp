/*
 * Measures the saturation stage across oversampling and band counts, the character stage, and the
 * six-band Linkwitz-Riley crossover tree. Each runs on benchaudio's stereo blocks. The tree is
 * timed twice with one shared body, once with the project's filter and once with JUCE's, so the
 * two results differ only in the filter type.
 */
#include "bench/BenchAudio.h"

#include "dsp/CharacterStage.h"
#include "dsp/Saturate.h"
#include "dsp/SaturationProcessor.h"

namespace
{
// A typical multiband setting: every band shaping with its own style.
rd::SatSettings benchSettings(int bands, int oversampling, bool allFeatures)
{
    // There is one style per band, indexed by band number, and the loop below reads one entry for
    // each band in s.band.
    constexpr int styles[] = { rd::Style::warmTube, rd::Style::tape,     rd::Style::overdrive,
                               rd::Style::britConsole, rd::Style::softClip, rd::Style::fuzz };
    rd::SatSettings s;
    s.on = true;
    s.bands = bands;
    s.oversampling = oversampling;
    s.mix = 1.0f;
    // These are the five split points between six bands, the same cutoffs the crossover tree below
    // uses.
    s.crossover = { 120.0f, 600.0f, 2500.0f, 6000.0f, 12000.0f };
    for (size_t k = 0; k < s.band.size(); ++k)
    {
        auto& b = s.band[k];
        b.style = styles[k];
        b.driveDb = 12.0f;
        b.tone = 0.2f;
        // Dynamics and feedback stay at zero unless allFeatures is set, so BM_Saturation measures
        // plain shaping only.
        b.dynamics = allFeatures ? 0.5f : 0.0f;
        b.feedback = allFeatures ? 0.3f : 0.0f;
        b.mix = 1.0f;
        b.levelDb = -3.0f;
    }
    return s;
}

void runSaturation(benchmark::State& state, bool allFeatures)
{
    const auto oversampling = (int) state.range(0);
    const auto bands = (int) state.range(1);
    rd::SaturationProcessor saturation;
    saturation.prepare(benchaudio::sampleRate, 2, benchaudio::hostBlock);
    const auto settings = benchSettings(bands, oversampling, allFeatures);
    benchaudio::runAudio(state, [&](juce::dsp::AudioBlock<float> block) { saturation.process(block, settings); });
}

// Arguments: oversampling index (0 Off .. 3 8x), band count.
void BM_Saturation(benchmark::State& state) { runSaturation(state, false); }
// The product gives eight runs: four oversampling settings, each with one band and with six.
BENCHMARK(BM_Saturation)->ArgsProduct({ { 0, 1, 2, 3 }, { 1, 6 } })->ArgNames({ "os", "bands" });

// Dynamics and feedback on as well (one powf per band sample).
void BM_SaturationAllFeatures(benchmark::State& state) { runSaturation(state, true); }
BENCHMARK(BM_SaturationAllFeatures)->ArgsProduct({ { 0, 3 }, { 6 } })->ArgNames({ "os", "bands" });

void BM_CharacterWarm(benchmark::State& state)
{
    rd::CharacterStage character;
    benchaudio::runAudio(state, [&](juce::dsp::AudioBlock<float> block) {
        // The lambda takes only the first two channel pointers, so it relies on runAudio handing
        // it a stereo block.
        float* channels[] = { block.getChannelPointer(0), block.getChannelPointer(1) };
        character.process(channels, 2, (int) block.getNumSamples(), 2, benchaudio::sampleRate);
    });
}
BENCHMARK(BM_CharacterWarm);

//==============================================================================
// The six-band crossover tree (5 splits, 10 all-passes) per stereo sub-block:
// our inline filter against the framework's class it reproduces.
template <typename Filter, typename Split, typename Allpass>
void runCrossoverTree(benchmark::State& state, Split split, Allpass allpass)
{
    std::array<Filter, 5> crossovers;
    // Each band gets its own row of all-passes because every filter keeps per-channel state. A
    // band can never share an all-pass with another band, even at the same cutoff. Only 10 of
    // these 30 filters are used.
    std::array<std::array<Filter, 5>, 6> allpasses;
    const float cutoffs[] = { 120.0f, 600.0f, 2500.0f, 6000.0f, 12000.0f };
    auto setUp = [&](Filter& f, float hz) {
        // The project's filter is prepared with the rate alone. JUCE's filter needs a process
        // spec, here with 64-sample blocks and two channels. Its type is set to allpass because
        // that type decides what the one-output processSample returns.
        if constexpr (std::is_same_v<Filter, rd::LinkwitzRiley>)
            f.prepare(benchaudio::sampleRate);
        else
        {
            f.prepare({ benchaudio::sampleRate, 64, 2 });
            f.setType(juce::dsp::LinkwitzRileyFilterType::allpass);
        }
        f.setCutoffFrequency(hz);
    };
    for (int m = 0; m < 5; ++m)
    {
        setUp(crossovers[(size_t) m], cutoffs[m]);
        for (auto& row : allpasses)
            setUp(row[(size_t) m], cutoffs[m]);
    }

    benchaudio::runAudio(state, [&](juce::dsp::AudioBlock<float> block) {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            float* data = block.getChannelPointer(ch);
            for (size_t i = 0; i < block.getNumSamples(); ++i)
            {
                std::array<float, 6> band;
                float rest = data[i];
                // Each split writes the part below cutoff m into band[m] and passes the rest up to
                // the next split. Whatever remains above 12 kHz becomes band 5.
                for (size_t m = 0; m < 5; ++m)
                    split(crossovers[m], (int) ch, rest, band[m], rest);
                band[5] = rest;
                // Band j goes through an all-pass at every crossover above its own, so its phase
                // lines up with the bands split later. That is 4 + 3 + 2 + 1 = 10 all-passes;
                // bands 4 and 5 need none.
                for (size_t j = 0; j < 4; ++j)
                    for (size_t m = j + 1; m < 5; ++m)
                        band[j] = allpass(allpasses[j][m], (int) ch, band[j]);
                float sum = 0.0f;
                for (float b : band)
                    sum += b;
                // The six bands are summed back into the sample, so the tree's output is a
                // full-band signal and the work cannot be skipped.
                data[i] = sum;
            }
        }
    });
}

void BM_CrossoverTree(benchmark::State& state)
{
    runCrossoverTree<rd::LinkwitzRiley>(
        state, [](rd::LinkwitzRiley& f, int ch, float x, float& lo, float& hi) { f.split(ch, x, lo, hi); },
        [](rd::LinkwitzRiley& f, int ch, float x) { return f.allpass(ch, x); });
}
BENCHMARK(BM_CrossoverTree);

void BM_CrossoverTreeFrameworkBaseline(benchmark::State& state)
{
    using Filter = juce::dsp::LinkwitzRileyFilter<float>;
    // The two-output processSample gives low and high, whatever the filter's type is set to.
    runCrossoverTree<Filter>(
        state, [](Filter& f, int ch, float x, float& lo, float& hi) { f.processSample(ch, x, lo, hi); },
        [](Filter& f, int ch, float x) { return f.processSample(ch, x); });
}
BENCHMARK(BM_CrossoverTreeFrameworkBaseline);
} // namespace

