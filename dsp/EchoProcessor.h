#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/DelaySettings.h"

#include <array>
#include <vector>

namespace rd
{
// State of one echo slot.
struct BandDelay
{
    struct Channel
    {
        std::vector<float> buffer;            // circular delay line, shared length and write position
        std::array<double, 4> bandState {};   // two states of each of the two band filter sections
        float toneLp = 0.0f;
        float toneHp = 0.0f;
        float duckEnvelope = 0.0f;
    };

    std::array<Channel, 2> channels;
    float delaySamples = -1.0f;  // smoothed delay; -1 until the slot starts
    bool active = false;         // the slot ran in the previous sub-block

    // Samples written since the slot started. Ring entries older than that
    // still hold audio from before the start and read as silence, which is
    // what clearing the rings on start would give, without touching up to
    // 2 x 2.5 s of memory per slot inside one sub-block.
    int written = 0;
};

// Band filter of a band slot: two of these sections in cascade.
struct EchoFilterCoeffs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Constant-peak band-pass (Q limited to 0.3..8), or a Q 0.707 low- or
// high-pass, at a frequency held within 20 Hz .. 0.45 x rate; normalised by a0.
EchoFilterCoeffs designEchoFilter(int filterType, float freq, float q, double sampleRate) noexcept;

// Echo time in seconds: the synced length at the tempo (at least 20 BPM) or
// the free time, held within 1 ms .. 2487 ms so reads stay inside the ring.
double echoDelaySeconds(const DelaySlotSettings& slot, double bpm) noexcept;

// The echo stage: up to 25 echoes running in parallel on the same input and
// added to it. No latency; every ring is sized in prepare() and nothing is
// allocated, locked or cleared in bulk in process().
class EchoProcessor
{
public:
    static constexpr double maxDelaySeconds = 2.487;
    static constexpr double spreadSeconds = 0.012;

    // Sizes every ring for 2.5 s at the rate and clears all state. Not
    // real-time safe (about 50 MB at 96 kHz).
    void prepare(double sampleRate, int numChannels);

    // Stops every slot, so each starts silent when next switched on.
    void reset() noexcept;

    // One sub-block in place, on the block's first min(channels, 2) channels.
    // A slot that is off, or all slots while the master is off, costs nothing
    // and leaves the audio alone; a slot that was off starts silent.
    void process(juce::dsp::AudioBlock<float> block, const DelaySettings& settings) noexcept;

    //==============================================================================
    double sampleRate = 44100.0;
    int channels = 2;
    int bufferLength = 0;  // 0 until prepared: the stage does nothing
    int writePos = 0;      // shared by all rings; moves only while a slot runs
    std::array<BandDelay, numDelaySlots> bandDelays;
    float timeCoef = 0.0f;
    float duckAttackCoef = 0.0f;
    float duckReleaseCoef = 0.0f;

private:
    // Slots run over chunks of at most this many samples, one slot after another.
    static constexpr int chunkSize = 64;

    // Everything a running slot needs for one sub-block.
    struct SlotRun
    {
        BandDelay* delay = nullptr;
        bool filtered = false;
        EchoFilterCoeffs filter;
        bool dark = false, bright = false;
        float lowpassCoef = 0.0f, highpassCoef = 0.0f;
        bool pingPong = false;
        float spread = 0.0f;         // 0..1, the stereo width of ping-pong
        float spreadSamples = 0.0f;  // extra delay of the right channel
        float gain = 0.0f;
        float target = 0.0f;         // delay in samples
        float feedback = 0.0f;
        float duck = 0.0f;
    };

    // Coefficients are only recomputed when a slot's inputs change.
    struct CoeffCache
    {
        int filterType = -1;
        float freq = 0.0f, q = 0.0f;
        EchoFilterCoeffs filter;
        bool toneValid = false;
        float tone = 0.0f, lowpassCoef = 0.0f, highpassCoef = 0.0f;
    };

    static void startSlot(BandDelay& delay) noexcept;
    SlotRun makeRun(BandDelay& delay, CoeffCache& cache, const DelaySlotSettings& slot, const DelaySettings& s,
                    int numChannels) noexcept;
    void runSlot(SlotRun& run, const float* const* in, float* const* out, int numChannels, int numSamples) noexcept;
    static int longestPieceFor(float shortestDelay, int remaining) noexcept;
    template <int numChannels>
    void runSlotPiece(SlotRun& run, const float* const* in, float* const* out, int numSamples,
                      int startWritePos) noexcept;

    std::array<CoeffCache, numDelaySlots> caches;
    std::array<SlotRun, numDelaySlots> runs {};  // this sub-block's running slots, in slot order
};
} // namespace rd
