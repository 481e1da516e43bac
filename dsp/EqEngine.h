#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/BandDesign.h"
#include "dsp/EqKernels.h"
#include "dsp/ParamTables.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rd
{
// The 24-band minimum-phase equaliser. It follows the band parameters with
// 30 ms ramps, applies each band's frequency, gain and Q modulation, runs the
// dynamics of dynamic bands and filters audio in place with each band's stereo
// placement. A band is redesigned at most once per engine sub-block of 32
// samples, and only while it ramps, is modulated or is dynamic.
//
// Used by the audio thread only (and by the owner's preparation while no block
// runs); nothing here allocates or locks.
class EqEngine
{
public:
    using Lanes = rd::Lanes;
    using SectionLanes = rd::SectionLanes;

    static constexpr int maxSubBlock = 32;
    static constexpr double rampSeconds = 0.03;

    EqEngine() = default;
    // Holds pointers into its own bands.
    EqEngine(const EqEngine&) = delete;
    EqEngine& operator=(const EqEngine&) = delete;

    struct Band
    {
        juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> frequency { 1.0 };
        juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> q { 1.0 };
        juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> gain { 0.0 };
        int shape = -1;
        int slope = -1;
        int place = -1;
        bool active = false;
        bool dynamic = false;
        bool sidechain = false;
        bool wasModulated = false;
        double dynamicGainDb = 0.0;
        BiquadCascade cascade;
        // Filter state lives with the coefficients: lane 0 is the left channel
        // (or mid), lane 1 the right channel (or side).
        SectionLanes lanes[BiquadCascade::maxSections] {};
        BiquadCoeffs detector;
        double detectorZ1 = 0.0;
        double detectorZ2 = 0.0;
        double envelope = 0.0;
        double attackCoeff = 0.0;
        double releaseCoeff = 0.0;

        // Bookkeeping that lets a band skip work whose result would not change.
        int laneMode = -1;
        bool designValid = false;
        BandSettings designed;
        bool detectorValid = false;
        int detectorShape = -1;
        double detectorFreq = 0.0;
        double detectorQ = 0.0;
    };

    // Wired by the owner to its own tables; they must outlive the engine's use.
    const BandParamTable* bandParams = nullptr;
    const std::array<float, numModTargets>* modAmounts = nullptr;
    const std::vector<juce::NormalisableRange<float>>* modTargetRanges = nullptr;
    const std::atomic<float>* gainScale = nullptr; // percent; null means 100 %

    std::array<Band, numBands> bands;
    double sampleRate = 44100.0;
    float detectorBuffer[maxSubBlock] {};

    // Sets the engine's rate, 30 ms ramps snapped to their targets, then reset().
    void prepare(double newSampleRate) noexcept;

    // Every band inactive, its dynamic gain, filter and detector state cleared.
    // Ramps, designs and the wiring stay, so the next band update re-initialises
    // every used band without a ramp.
    void reset() noexcept;

    // Once per block: follows the band parameters (ramps start only when a
    // target changes; shape, slope, placement or dynamic changes redesign at
    // once and clear the filter state).
    void updateBands() noexcept;

    // Additive modulation in normalised space of the given target; a target
    // whose amount is exactly 0 returns the value unchanged.
    float modulated(int target, float value) const noexcept;

    // Designs the band from its current ramp values with modulation, dynamic
    // gain and gain scale applied; clearState also clears its filter state.
    void redesign(std::size_t band, bool clearState) noexcept;

    // Filters the first two main channels in place, in engine sub-blocks of
    // at most 32 samples. With apply false the audio is left alone while ramps,
    // detectors and designs still advance.
    void process(float* const* main, int numChannels, const float* const* sidechain, int numSidechain,
                 int numSamples, bool apply) noexcept;

    // Live dynamic gain of every band in dB, 0 for bands that are inactive or
    // not dynamic.
    void publishDynamicGains(std::array<std::atomic<float>, numBands>& out) const noexcept;

    // Weighting filter of a band's detector (also the solo audition filter):
    // low-pass for Low Shelf and Low Cut, high-pass for High Shelf and High Cut,
    // full range for Tilt Shelf, a band-pass at the band otherwise.
    static BiquadCoeffs designDetector(int shape, double freq, double q, double sampleRate) noexcept;

private:
    // Stretch filtered in one go while no band can change (several engine
    // sub-blocks at once give the same result with less loop overhead).
    static constexpr int maxSteadyRun = 128;

    struct Run
    {
        int firstSection;
        int numSections;
        int firstBand;
        int numBands;
        bool midSide;
    };

    bool anyBandMoving(std::uint32_t modulatedMask) const noexcept;
    void processSubBlock(int offset, int m, int channels, const float* const* sidechain, int sidechainChannels,
                         std::uint32_t modulatedMask, bool filterAudio) noexcept;
    void loadLanes(Band& band) noexcept;
    void runDetector(std::size_t b, const float* const* source, int numSourceChannels, int offset, int m) noexcept;
    void loadWork(int offset, int m) noexcept;
    void storeWork(int offset, int m) noexcept;
    void setDomain(bool midSide, int m) noexcept;
    void flushPending(int offset, int m) noexcept;
    void filterSteady(int offset, int m) noexcept;
    void buildSteadyRuns() noexcept;
    void clearRunawayBands(const int* bandIndices, int count) noexcept;

    // Work of the current call.
    float* const* mainChannels = nullptr;
    bool stereoLanes = true;
    bool workLoaded = false;
    bool workMidSide = false;
    int numPending = 0;
    int pending[numBands] {};
    SectionLanes* sectionList[numBands * BiquadCascade::maxSections] {};
    Lanes work[maxSteadyRun] {};

    // The active bands' sections in order, rebuilt when the set of bands, a
    // shape, slope or placement changes.
    bool layoutDirty = true;
    int numSteadyRuns = 0;
    Run steadyRuns[numBands] {};
    int steadyBands[numBands] {};
    SectionLanes* steadySections[numBands * BiquadCascade::maxSections] {};
};
} // namespace rd
