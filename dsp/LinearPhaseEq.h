#pragma once

#include "dsp/EqSnapshot.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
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
// bands into four FIR filters, and four convolution engines apply them on the
// audio thread.
//
// Threads:
//  - host thread (while no audio runs): setSnapshotProvider, prepare, stop;
//  - audio thread: setEnabled, setResolution, reset, process, getLatency;
//  - designer thread: run.
// A finished design travels from the designer to the audio thread through a
// single-slot mailbox; the audio thread alone hands responses to the
// convolution engines, because their loading call is not safe to make while
// another thread is inside process().
class LinearPhaseEq : public juce::Thread
{
public:
    using SnapshotProvider = std::function<EqSnapshot()>;

    // The engines always run in pieces of at most this many samples: their
    // cost per sample then stays flat whatever the host's block size.
    static constexpr int subBlockSize = 64;

    // The engines add no latency of their own, so the reported latency is
    // exactly half the FIR length. Buffering them (Convolution::Latency)
    // would cost about a third as much but delay every track further; the
    // engines with a short head and a long tail allocate while processing.
    static constexpr int convolutionLatency = 0;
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

    // Stops the designer, prepares the engines for this rate, starts every
    // path as a pure delay of the current resolution's latency (so the
    // reported latency holds from the first block), forgets the last design
    // and restarts the designer at low priority. Call while no audio runs.
    // The engines work in slices of subBlockSize whatever maxBlockSize is.
    void prepare(double sampleRate, int maxBlockSize, int numChannels);

    // Stops the designer (waiting at most stopTimeoutMs).
    void stop();

    // Written by the audio thread every block.
    void setEnabled(bool shouldBeEnabled) noexcept { enabled.exchange(shouldBeEnabled); }
    void setResolution(int resolutionIndex) noexcept { resolution.exchange(resolutionIndex); }
    bool isEnabled() const noexcept { return enabled.load(); }
    int getResolution() const noexcept { return resolution.load(); }

    // Audio thread. Clears the engines' signal history; the loaded responses stay.
    void reset() noexcept;

    // Audio thread. Filters 1 or 2 channels in place (any length; a third
    // channel and beyond are not touched). Picks up a finished design first.
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

    // Audio thread. The engines' own latency plus half the current FIR length.
    int getLatency() const noexcept;

    // Number of designs the designer has finished since construction.
    int getDesignCount() const noexcept { return designCount.load(); }

    // Audio thread: length of the response path 0..3 is running now (1 for a
    // silent path); a new design shows here once its engine is installed.
    int getActiveResponseLength(int path) const noexcept;

    void run() override;

private:
    enum class PathState
    {
        live,        // processed
        fading,      // silent response handed over; processed until it has taken over
        silent       // known to output zeros: skipped
    };

    struct Mailbox
    {
        std::array<juce::AudioBuffer<float>, 4> responses;
        std::array<bool, 4> silent {};
        double sampleRate = 0.0;
    };

    void pollOnce();
    bool designInto(const EqSnapshot& snapshot, int firLength, Mailbox& destination);
    void collectNewResponses() noexcept;
    void runPath(int path, const float* input, float* output, int numSamples) noexcept;
    void advanceFades(int numSamples) noexcept;

    static juce::dsp::Convolution makeConvolution()
    {
        return juce::dsp::Convolution { juce::dsp::Convolution::Latency { convolutionLatency } };
    }

    std::array<juce::dsp::Convolution, 4> convolutions { makeConvolution(), makeConvolution(), makeConvolution(),
                                                         makeConvolution() };
    juce::AudioBuffer<float> workBuffer;
    SnapshotProvider snapshotProvider;
    std::atomic<bool> enabled { false };
    std::atomic<int> resolution { 1 };
    std::vector<double> signature;

    // Designer to audio thread. The designer fills the slot only while
    // mailboxFull is false and publishes it by a release store; the audio
    // thread empties it and hands it back the same way.
    Mailbox mailbox;
    std::atomic<bool> mailboxFull { false };

    std::atomic<int> designCount { 0 };

    // Audio thread only (set up by prepare).
    std::array<PathState, 4> pathStates { PathState::live, PathState::silent, PathState::silent, PathState::live };
    std::array<int, 4> fadeRemaining { -1, -1, -1, -1 };
    int crossfadeSamples = 0;
    int preparedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LinearPhaseEq)
};
} // namespace rd
