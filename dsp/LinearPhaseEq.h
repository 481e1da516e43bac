#pragma once

#include "dsp/ConvolutionKernel.h"
#include "dsp/EqSnapshot.h"
#include "dsp/MatrixConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace rd
{
// The four zero-phase responses of the 2 x 2 matrix, N/2 + 1 bins each, in
// path order: left to left, right to left, left to right, right to right.
// The cross paths may be negative: they are real gains, not magnitudes.
using LinearPhaseMatrix = std::array<std::vector<double>, 4>;

// Bin k of every response is taken at k x sampleRate / fftLength. Bands that
// are not active, or whose frequency, gain or Q is not finite, are left out;
// every value is limited to +100 dB so that no setting can blow the filters up.
LinearPhaseMatrix designLinearPhaseMatrix(const EqSnapshot& snapshot, int fftLength);

// A symmetric FIR of `length` taps (a power of two) whose response is the
// given zero-phase magnitude (bins 0..length/2) delayed by length/2 samples,
// Blackman-windowed. Pure.
std::vector<float> designLinearPhaseFir(const std::vector<double>& magnitude, int length);

// The linear-phase equaliser: a background thread turns snapshots of the
// bands into four FIR filters, and a zero-latency matrix convolver applies
// them on the audio thread.
//
// Threads:
//  - host thread (while no audio runs): setSnapshotProvider, prepare, stop;
//  - audio thread: setEnabled, setResolution, reset, process, getLatency,
//    and bringUpToDate while the host renders offline;
//  - designer thread: run.
// A finished design travels from the designer to the audio thread as a
// transformed kernel from a fixed pool (see KernelPool below), so in real
// time the audio thread never allocates, frees, transforms or waits.
class LinearPhaseEq : public juce::Thread
{
public:
    using SnapshotProvider = std::function<EqSnapshot()>;

    // Input is screened for garbage in pieces of this many samples.
    static constexpr int subBlockSize = 64;

    // The convolver adds no latency of its own, so the reported latency is
    // exactly half the FIR length.
    static constexpr int convolutionLatency = 0;
    static constexpr int maxFirLength = 16384;
    static constexpr double crossfadeSeconds = 0.05;
    static constexpr int pollIntervalMs = 15;
    static constexpr int stopTimeoutMs = 2000;

    LinearPhaseEq();
    ~LinearPhaseEq() override;

    // 2048, 4096, 8192 or 16384 for the "lp_res" index 0..3; others clamp.
    static int firLengthForResolution(int resolutionIndex) noexcept;

    // Installs the function the designer calls for each snapshot. Safe while
    // the designer runs: it is stopped for the swap and restarted if it was
    // running.
    void setSnapshotProvider(SnapshotProvider provider);

    // Stops the designer, prepares the convolver, starts every direct path
    // as a pure delay of the current resolution's latency (so the reported
    // latency holds from the first block), forgets the last design and
    // restarts the designer at low priority. Call while no audio runs.
    // Any block size works, so none is asked for.
    void prepare(double sampleRate, int numChannels);

    // Stops the designer (waiting at most stopTimeoutMs).
    void stop();

    // Written by the audio thread every block.
    void setEnabled(bool shouldBeEnabled) noexcept { enabled.exchange(shouldBeEnabled); }
    void setResolution(int resolutionIndex) noexcept { resolution.exchange(resolutionIndex); }

    // Audio thread. Clears the signal history; the responses stay.
    void reset() noexcept;

    // Audio thread. Filters 1 or 2 channels in place (any length; a third
    // channel and beyond are not touched). Picks up a finished design first.
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

    // Audio thread, only while the host renders offline: a render runs faster
    // than the designer polls, so before each block the responses are made to
    // match the current settings here, waiting for a design the designer has
    // begun or designing on the calling thread. It may lock, wait and
    // allocate, so it is never called in real time. While nothing designed has
    // played yet, the design takes over from the start-up delay at once;
    // later ones crossfade as in real time. It designs at most once per poll
    // interval of rendered audio, the designer's own pace, so bands that move
    // all the time (modulation, dynamics) cost no more than in real time.
    void bringUpToDate();

    // Audio thread. Half the current FIR length.
    int getLatency() const noexcept;

    // Number of designs the designer has finished since construction.
    int getDesignCount() const noexcept { return designCount.load(); }

    // Audio thread: length of the response path 0..3 is running now (1 for a
    // silent path); a new design shows here once it starts fading in.
    int getActiveResponseLength(int path) const noexcept;

    void run() override;

private:
    // Kernels travel between the designer and the audio thread through a
    // fixed pool. Each slot's state says who may touch it: the designer fills
    // only free kernels and publishes one at a time; the audio thread takes
    // the published one, plays it, and frees it once the convolver hands it
    // back. The audio thread holds at most three (one fading out, one fading
    // in, one waiting), so with one published a fifth is always free.
    enum KernelState : int
    {
        kernelFree,
        kernelPublished,
        kernelPlaying
    };
    static constexpr int poolSize = 5;

    void pollOnce();
    // Publishes a design when the snapshot differs from the last one designed;
    // true when it did. Call with designLock held.
    bool designIfChanged(bool onDesignerThread);
    bool designInto(const EqSnapshot& snapshot, int firLength, ConvolutionKernel& destination, bool onDesignerThread);
    void collectNewDesign(MatrixConvolver::Entry entry = MatrixConvolver::Entry::crossfade) noexcept;
    void releaseRetiredKernels() noexcept;
    int indexOf(const ConvolutionKernel* kernel) const noexcept;

    MatrixConvolver convolver;
    std::array<std::unique_ptr<ConvolutionKernel>, poolSize> kernels;
    std::array<std::atomic<int>, poolSize> kernelStates {};
    std::unique_ptr<KernelBuilder> builder; // prepare() makes it before the designer starts
    // Held by whoever designs (the designer, or the audio thread while
    // rendering offline): it guards the builder and the signature.
    std::mutex designLock;
    juce::AudioBuffer<float> workBuffer;
    SnapshotProvider snapshotProvider;
    std::atomic<bool> enabled { false };
    std::atomic<int> resolution { 1 };
    std::vector<double> signature;
    std::atomic<int> designCount { 0 };
    int preparedChannels = 0;

    // Audio thread only.
    bool startupDelayPlaying = false;
    int offlinePaceSamples = 1;
    int samplesSinceOfflineDesign = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LinearPhaseEq)
};
} // namespace rd
