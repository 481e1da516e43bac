#include "BenchSupport.h"

#include "parameters/ParamIds.h"
#include "processor/ResonidaProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

// The whole processBlock of the processor, at 48 kHz stereo, in each
// equaliser mode (Linear Phase at each resolution) with the peers' 24 bands
// (30 Hz..16 kHz log-spaced, +4/-4 dB alternating, Q 1), with those bands
// moved by an LFO (Linear Phase then redesigns on every poll and its convolver
// keeps crossfading), and with the 24 bands spectral-dynamic.
//
// cpu_s_per_s: CPU seconds of the audio thread per second of audio (1.0 = one
// core exactly real time). designs_per_s: Linear Phase designs finished per
// second of audio, done on the designer thread and not counted above.
namespace
{
constexpr double sampleRate = 48000.0;

enum class Mode
{
    zeroLatency,
    naturalPhase,
    linearLow,
    linearMedium,
    linearHigh,
    linearVeryHigh
};

enum class Bands
{
    static24,
    modulated24,
    spectral24
};

int firLength(Mode mode)
{
    return rd::LinearPhaseEq::firLengthForResolution(static_cast<int>(mode) - static_cast<int>(Mode::linearLow));
}

bool isLinear(Mode mode)
{
    return mode >= Mode::linearLow;
}

void setPlain(ResonidaProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    jassert(parameter != nullptr);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

float peerBandFrequency(int band)
{
    return 30.0f * std::pow(16000.0f / 30.0f, static_cast<float>(band) / 23.0f);
}

void configure(ResonidaProcessor& p, Mode mode, Bands bands)
{
    for (int band = 0; band < rd::numBands; ++band)
    {
        setPlain(p, rd::bandParamID(band, "used"), 1.0f);
        setPlain(p, rd::bandParamID(band, "freq"), peerBandFrequency(band));
        setPlain(p, rd::bandParamID(band, "gain"), band % 2 == 0 ? 4.0f : -4.0f);
        setPlain(p, rd::bandParamID(band, "q"), 1.0f);

        if (bands == Bands::spectral24)
        {
            // Thresholds under the noise, so that most bins are worked on.
            setPlain(p, rd::bandParamID(band, "dyn"), 1.0f);
            setPlain(p, rd::bandParamID(band, "spec"), 1.0f);
            setPlain(p, rd::bandParamID(band, "thresh"), -50.0f);
            setPlain(p, rd::bandParamID(band, "range"), band % 2 == 0 ? -9.0f : 4.0f);
        }
    }

    if (bands == Bands::modulated24)
    {
        // Mod 1 is an LFO (1 Hz sine) by default; every route moves one band's
        // frequency (target 3 x band).
        for (int route = 0; route < 8; ++route)
        {
            setPlain(p, rd::routeParamID(route, "src"), 1.0f);
            setPlain(p, rd::routeParamID(route, "dst"), static_cast<float>(3 * (3 * route + 1)));
            setPlain(p, rd::routeParamID(route, "amt"), 10.0f);
        }
    }

    const int modeIndex = isLinear(mode) ? 2 : static_cast<int>(mode);
    setPlain(p, "eq_mode", static_cast<float>(modeIndex));
    if (isLinear(mode))
        setPlain(p, "lp_res", static_cast<float>(static_cast<int>(mode) - static_cast<int>(Mode::linearLow)));
}

struct ProcessorRig
{
    juce::ScopedJuceInitialiser_GUI juce;
    ResonidaProcessor processor;
    juce::AudioBuffer<float> noise = benchsupport::makeNoise(2, 1 << 16);
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int blockSize;
    int position = 0;

    explicit ProcessorRig(int hostBlock) : buffer(2, hostBlock), blockSize(hostBlock)
    {
        processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor.prepareToPlay(sampleRate, blockSize);
    }

    void processNext()
    {
        if (position + blockSize > noise.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, noise, ch, position, blockSize);
        processor.processBlock(buffer, midi);
        position += blockSize;
    }

    void play(double seconds)
    {
        for (int done = 0; done < static_cast<int>(seconds * sampleRate); done += blockSize)
            processNext();
    }

    // Plays until the designed responses run in both direct paths, then past
    // the convolver's crossfade. False if no design arrived in time.
    bool settleLinearPhase(int length)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto& eq = processor.linearPhaseEq;
        while (eq.getDesignCount() == 0 || eq.getActiveResponseLength(0) != length
               || eq.getActiveResponseLength(3) != length)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            processNext();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        play(0.2);
        return true;
    }
};

void BM_EqModeProcessBlock(benchmark::State& state)
{
    const auto mode = static_cast<Mode>(state.range(0));
    const auto bands = static_cast<Bands>(state.range(1));
    const int blockSize = static_cast<int>(state.range(2));

    ProcessorRig rig(blockSize);
    configure(rig.processor, mode, bands);
    rig.play(0.5); // ramps and detectors settle

    if (isLinear(mode) && ! rig.settleLinearPhase(firLength(mode)))
    {
        state.SkipWithError("the linear-phase design never arrived");
        return;
    }

    const int designsBefore = rig.processor.linearPhaseEq.getDesignCount();
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        rig.processNext();
        benchmark::DoNotOptimize(rig.buffer.getReadPointer(0));
        samples += blockSize;
    }
    benchsupport::reportRealtimeCost(state, sampleRate, blockSize);
    state.counters["designs_per_s"] =
        static_cast<double>(rig.processor.linearPhaseEq.getDesignCount() - designsBefore)
        / (static_cast<double>(samples) / sampleRate);
}
BENCHMARK(BM_EqModeProcessBlock)
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5 }, { 0, 1, 2 }, { 64, 256, 512, 2048 } })
    ->ArgNames({ "mode", "bands", "block" })
    ->Unit(benchmark::kMicrosecond);

double threadCpuSeconds();

// The same processBlock paced at real time (each block waits for the wall
// clock to reach its own end), so that the designer delivers new responses at
// the rate a host would see and Linear Phase keeps crossfading between them
// while an LFO moves eight band frequencies. Three seconds of audio at
// 512-sample blocks; cpu_s_per_s is this thread's CPU time per second of audio.
void BM_EqModeRealTime(benchmark::State& state)
{
    constexpr int blockSize = 512;
    const auto mode = static_cast<Mode>(state.range(0));
    const auto bands = static_cast<Bands>(state.range(1));

    ProcessorRig rig(blockSize);
    configure(rig.processor, mode, bands);
    rig.play(0.5);
    if (isLinear(mode) && ! rig.settleLinearPhase(firLength(mode)))
    {
        state.SkipWithError("the linear-phase design never arrived");
        return;
    }

    const int designsBefore = rig.processor.linearPhaseEq.getDesignCount();
    const auto blockDuration = std::chrono::duration<double>(blockSize / sampleRate);
    double cpu = 0.0;
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        rig.processNext();
        cpu += threadCpuSeconds() - cpuStart;
        samples += blockSize;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockDuration));
    }
    const double audioSeconds = static_cast<double>(samples) / sampleRate;
    state.counters["cpu_s_per_s"] = cpu / audioSeconds;
    state.counters["designs_per_s"] =
        static_cast<double>(rig.processor.linearPhaseEq.getDesignCount() - designsBefore) / audioSeconds;
}
BENCHMARK(BM_EqModeRealTime)
    ->ArgsProduct({ { 0, 3 }, { 0, 1 } })
    ->ArgNames({ "mode", "bands" })
    ->UseManualTime()
    ->Iterations(281) // 3 s of audio
    ->Unit(benchmark::kMicrosecond);

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1.0e-9 * static_cast<double>(t.tv_nsec);
}

// The worst single processBlock at 32-sample host blocks with the 24 bands
// spectral: one block in 16 completes a 512-sample hop and carries a whole
// spectral frame, and it must still fit in the 0.667 ms the block lasts.
// Arguments: equaliser mode (0 Zero Latency; 3 Linear Phase Medium, whose
// convolver also transforms its 512-tap partitions every 512 samples; 5 Very
// High, which adds the 4096-tap ones every 4096 samples) and the bands: 0
// the 24 static bands (no frames: Linear Phase's partitions alone), 1 the 24
// spectral, 2 the 24 spectral with every frequency automated each block (so
// the frame redesigns every band's weighting).
//
// Times are this thread's CPU time per call. On a shared virtual machine a
// few calls also carry time the host took from the guest, so besides the
// max the counters give frame_ms (the 1 - 1/32 quantile: a typical block
// that carries a frame) and p999_ms (the 99.9th percentile, the 48 slowest of
// 48000 calls left out), each also as a share of the deadline.
void BM_WorstBlock32(benchmark::State& state)
{
    constexpr int blockSize = 32;
    const auto mode = static_cast<Mode>(state.range(0));
    const bool spectral = state.range(1) > 0;
    const bool moving = state.range(1) > 1;

    ProcessorRig rig(blockSize);
    configure(rig.processor, mode, spectral ? Bands::spectral24 : Bands::static24);
    rig.play(0.5);
    if (isLinear(mode) && ! rig.settleLinearPhase(firLength(mode)))
    {
        state.SkipWithError("the linear-phase design never arrived");
        return;
    }

    std::array<juce::RangedAudioParameter*, rd::numBands> freqParams {};
    for (int band = 0; band < rd::numBands; ++band)
        freqParams[static_cast<size_t>(band)] = rig.processor.apvts.getParameter(rd::bandParamID(band, "freq"));

    std::vector<double> cpuTimes;
    cpuTimes.reserve(static_cast<size_t>(state.max_iterations));
    double maxWall = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state)
    {
        if (moving)
        {
            // A slow sweep of +-3 % around each band's frequency, like automation.
            const float sweep = 1.0f + 0.03f * std::sin(0.002f * static_cast<float>(calls));
            for (int band = 0; band < rd::numBands; ++band)
            {
                auto* p = freqParams[static_cast<size_t>(band)];
                p->setValueNotifyingHost(p->convertTo0to1(sweep * peerBandFrequency(band)));
            }
        }
        if (rig.position + blockSize > rig.noise.getNumSamples())
            rig.position = 0;
        for (int ch = 0; ch < 2; ++ch)
            rig.buffer.copyFrom(ch, 0, rig.noise, ch, rig.position, blockSize);
        rig.position += blockSize;

        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        rig.processor.processBlock(rig.buffer, rig.midi);
        const double cpu = threadCpuSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

        state.SetIterationTime(wall);
        cpuTimes.push_back(cpu);
        maxWall = std::max(maxWall, wall);
        ++calls;
    }
    if (cpuTimes.empty())
        return;

    std::sort(cpuTimes.begin(), cpuTimes.end());
    const auto quantile = [&](double q) {
        return cpuTimes[std::min(cpuTimes.size() - 1, static_cast<size_t>(q * static_cast<double>(cpuTimes.size())))];
    };
    const double deadline = blockSize / sampleRate;
    const double frame = quantile(1.0 - 1.0 / 32.0), p999 = quantile(0.999), worst = cpuTimes.back();
    double total = 0.0;
    for (const double t : cpuTimes)
        total += t;

    state.counters["frame_ms"] = 1000.0 * frame;
    state.counters["frame_share"] = frame / deadline;
    state.counters["p999_ms"] = 1000.0 * p999;
    state.counters["p999_share"] = p999 / deadline;
    state.counters["max_ms"] = 1000.0 * worst;
    state.counters["max_share"] = worst / deadline;
    state.counters["max_wall_ms"] = 1000.0 * maxWall;
    state.counters["cpu_s_per_s"] = total / (static_cast<double>(calls) * deadline);
}
BENCHMARK(BM_WorstBlock32)
    ->ArgsProduct({ { 0, 3, 5 }, { 0, 1, 2 } })
    ->ArgNames({ "mode", "bands" })
    ->UseManualTime()
    ->Iterations(48000) // 32 s of audio: 3000 spectral frames
    ->Unit(benchmark::kMicrosecond);
} // namespace
