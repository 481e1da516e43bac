/*
 * Runs the modulation sources and routes on the audio thread. readModSourceSettings copies the
 * source parameters once per block. Then, for each sub-block, runModulation advances every source,
 * sums the route amounts into per-target totals and smooths those totals into modAmounts. At the
 * end of a block, publishModulation copies the amounts and source values into atomics.
 * displayModulated reads those atomics, while modulated reads the live amounts.
 */
#include "processor/ResonidaProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Time constant of the amount smoothing: short enough to follow an LFO, long
// enough to hide the 64-sample steps of the sub-blocks.
constexpr double amountSmoothingSeconds = 0.004;
} // namespace

void ResonidaProcessor::prepareModulation(double sampleRate) noexcept
{
    // A zero or negative rate falls back to 44.1 kHz, so the smoothing coefficient never divides
    // by zero.
    modSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    modSourceStates.fill(ModSourceState {});
    modTargetSums.fill(0.0f);
    modAmounts.fill(0.0f);
    // The published copies keep their values until the next block ends.
}

void ResonidaProcessor::readModSourceSettings() noexcept
{
    for (size_t k = 0; k < modSourceSettings.size(); ++k)
    {
        const auto& p = modSourceParams[k];
        auto& s = modSourceSettings[k];
        s.type = rd::choiceIndex(p[rd::ModCol::type]);
        s.shape = rd::choiceIndex(p[rd::ModCol::shape]);
        s.sync = rd::choiceIndex(p[rd::ModCol::sync]);
        s.input = rd::choiceIndex(p[rd::ModCol::input]);
        s.rateHz = rd::valueOf(p[rd::ModCol::rate]);
        // Phase in degrees becomes a fraction of a cycle, so 90 gives 0.25; smooth turns a
        // percentage into 0 to 1.
        s.phase = rd::valueOf(p[rd::ModCol::phase]) / 360.0;
        s.attackMs = rd::valueOf(p[rd::ModCol::attack]);
        s.releaseMs = rd::valueOf(p[rd::ModCol::release]);
        s.sensitivityDb = rd::valueOf(p[rd::ModCol::sens]);
        s.smooth = rd::valueOf(p[rd::ModCol::smooth]) * 0.01;
    }
}

void ResonidaProcessor::runModulation(const rd::ModSubBlock& subBlock) noexcept
{
    for (size_t k = 0; k < modSourceStates.size(); ++k)
        rd::advanceModSource(modSourceSettings[k], modSourceStates[k], subBlock, modSampleRate, modRandom);

    // The sums restart on each sub-block, and several routes to one target add together. Source 0
    // and out-of-range sources are skipped, while targets are clamped into range.
    modTargetSums.fill(0.0f);
    for (const auto& route : modRouteParams)
    {
        const int source = rd::choiceIndex(route[rd::RouteCol::src]);
        if (source < 1 || source > rd::numModSources)
            continue;
        const int target = std::clamp(rd::choiceIndex(route[rd::RouteCol::dst]), 0, rd::numModTargets - 1);
        // An amount of 50 with a source value of 0.8 adds 0.5 * 0.8 = 0.4 to the target.
        modTargetSums[(size_t) target] +=
            rd::valueOf(route[rd::RouteCol::amt]) * 0.01f * modSourceStates[(size_t) (source - 1)].value;
    }

    // One-pole coefficient scaled to the sub-block length. For 64 samples at 48 kHz, 64 / 192
    // gives 1 - exp(-1/3) ≈ 0.283, so a shorter final sub-block moves the amounts proportionally
    // less.
    const auto k = static_cast<float>(1.0 - std::exp(-subBlock.numSamples / (amountSmoothingSeconds * modSampleRate)));
    rd::smoothModAmounts(modAmounts.data(), modTargetSums.data(), rd::numModTargets, k);
}

void ResonidaProcessor::runModulation(const BlockContext& block, const SubBlock& sub) noexcept
{
    // Both pointers are copied even for mono; numMainChannels tells the sources which of them are
    // valid.
    const std::array<const float*, 2> main { sub.main[0], sub.main[1] };

    rd::ModSubBlock m;
    m.numSamples = sub.numSamples;
    m.tempoBpm = block.bpm;
    m.hasSongPosition = sub.hasSongPosition;
    m.songPositionQuarters = sub.songPositionQn;
    m.mainChannels = main.data();
    m.numMainChannels = sub.numMain;
    m.sidechainChannels = sub.sidechain.data();
    m.numSidechainChannels = sub.numSidechain;
    runModulation(m);
}

void ResonidaProcessor::publishModulation() noexcept
{
    for (size_t i = 0; i < modAmounts.size(); ++i)
        modAmountsDisplay[i].store(modAmounts[i], std::memory_order_relaxed);
    for (size_t k = 0; k < modSourceStates.size(); ++k)
        modSourceValues[k].store(modSourceStates[k].value, std::memory_order_relaxed);
}

float ResonidaProcessor::modulated(int target, float plain) const noexcept
{
    // Reads the live amounts written by runModulation, not the published copy.
    jassert(target >= 0 && target < rd::numModTargets && (size_t) target < modTargetRanges.size());
    return rd::applyModAmount(modTargetRanges[(size_t) target], modAmounts[(size_t) target], plain);
}

float ResonidaProcessor::displayModulated(int target, float plain) const noexcept
{
    jassert(target >= 0 && target < rd::numModTargets && (size_t) target < modTargetRanges.size());
    return rd::applyModAmount(modTargetRanges[(size_t) target],
                              modAmountsDisplay[(size_t) target].load(std::memory_order_relaxed), plain);
}

float ResonidaProcessor::targetValue(int target, bool applyModulation) const noexcept
{
    // Reads the target's own cached parameter and applies modulation only when asked.
    const float plain = rd::valueOf(modTargetParams[(size_t) target]);
    return applyModulation ? modulated(target, plain) : plain;
}
