#pragma once

#include "dsp/BandDesign.h"
#include "parameters/ChoiceLists.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace rd
{
// Attack and release curve shapes; the value is the "comp_ashape"/"comp_rshape" index.
enum class CompShape : int
{
    Smooth = 0,
    Linear,
    Punchy,
    SCurve
};

// Compressor settings for one sub-block; fractions are the parameter / 100.
struct CompSettings
{
    bool on = false;
    float thresh = -18.0f;      // dB
    float ratio = 4.0f;
    float knee = 6.0f;          // dB
    float curve = 0.0f;         // -1..1
    float expThresh = -90.0f;   // dB
    float expRatio = 1.0f;
    float attackMs = 10.0f;
    float releaseMs = 150.0f;
    int attackShape = 0;        // CompShape
    int releaseShape = 0;       // CompShape
    bool feedback = false;      // detect from the gain-applied output instead of the input
    bool sidechain = false;     // detect from the external sidechain
    float scHpfHz = 20.0f;      // sidechain high-pass; none at 21 Hz and below
    float lookaheadMs = 0.0f;
    float link = 1.0f;          // stereo link 0..1
    float driveDb = 0.0f;       // detector drive
    float makeupDb = 0.0f;
    float mix = 1.0f;           // wet share 0..1
    bool testTone = false;      // test signal replaces the input
    float testHighDb = -6.0f;   // level of the first half period, dBFS
    float testLowDb = -30.0f;   // level of the second half period, dBFS
    float testPeriodMs = 600.0f;
};

// Static gain in dB (<= 0) for a detector level in dB that already includes
// the drive. Shared by the stage and the transfer-curve display.
float compressorGainDb(const CompSettings& settings, float levelDb) noexcept;

// The compressor's display values: three scrolling rings of one entry per 16
// samples and two meters. Written only by the audio thread; every element is
// an atomic so the editor may read it at any time with relaxed loads.
struct CompressorMeters
{
    static constexpr int historySize = 16384;
    static constexpr int samplesPerEntry = 16;

    std::array<std::atomic<float>, historySize> historyInputDb {};         // dBFS, -100 below 1e-5
    std::array<std::atomic<float>, historySize> historyOutputDb {};        // dBFS, -100 below 1e-5
    std::array<std::atomic<float>, historySize> historyGainReductionDb {}; // dB, <= 0
    std::atomic<std::int64_t> historyWriteCount { 0 };  // entry k lives at k % historySize
    std::atomic<float> inputLevelDb { -100.0f };        // highest detector level + drive of the last sub-block
    std::atomic<float> gainReductionDb { 0.0f };        // current gain, the lower of the two channels

    // Running values of the current group of 16 samples (audio thread only).
    float historyPeakIn = 0.0f;
    float historyPeakOut = 0.0f;
    float historyMinGainReductionDb = 0.0f;
    int historySamples = 0;
};

// Stereo-linkable peak compressor with soft knee, curvature, downward expander,
// feed-forward or feedback detection, external sidechain with high-pass,
// lookahead, drive, makeup and mix, plus the 1 kHz test signal.
class Compressor
{
public:
    void prepare(double newSampleRate, int newNumChannels);

    // One sub-block in place. sidechain/sidechainChannels (0..2) is the block's
    // external sidechain, 0 channels when none is usable.
    void process(const CompSettings& settings, float* const* channelData, int numChannels,
                 const float* const* sidechain, int sidechainChannels, int numSamples,
                 CompressorMeters& meters) noexcept;

    // Delay the stage adds while on: 0 with the feedback detector, otherwise the
    // lookahead in samples (limited to the line).
    int lookaheadSamples(const CompSettings& settings) const noexcept;
    static int lookaheadSamples(float lookaheadMs, bool feedback, double sampleRate, int lineSize) noexcept;

    double sampleRate = 44100.0;
    int numChannels = 2;
    int lineSize = 0;
    int writePos = 0;
    std::vector<float> lines[2];
    float gainDb[2] {};
    float segmentDb[2] {};
    float feedbackSample[2] {};
    float envelope[2] {};
    int holdCount[2] {};
    int holdSamples = 0;
    float releaseCoeff = 0.0f;
    BiquadCoeffs scHighPass {};
    double scHighPassState[2][2] {};
    float lastScHpfHz = -1.0f;
    double tonePhase = 0.0;
    double toneTimeMs = 0.0;
    bool wasOn = false;

private:
    void clearState() noexcept;
};
} // namespace rd
