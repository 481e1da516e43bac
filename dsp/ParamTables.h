#pragma once

#include <array>
#include <atomic>

#include "parameters/ModulationTargets.h"

// Cached raw-value pointers of the parameters the audio path reads, looked up
// once by the processor's constructor and constant afterwards. Engines index
// them with the column constants below instead of searching by identifier.
namespace rd
{
using RawValue = std::atomic<float>*;

constexpr int numBands = 24;
constexpr int numSatBands = 6;
constexpr int numDelaySlots = 25;
constexpr int numModSources = 4;
constexpr int numModRoutes = 8;

// Columns of one band's row, in the order the processor looks them up.
namespace BandCol
{
    enum : int { used, bypass, freq, gain, q, shape, slope, place, dyn, thresh, range, ratio, attack, release, sc, spec, count };
}

// satParams: four globals, five crossovers, then nine entries per band.
namespace SatCol
{
    enum : int { on, bands, oversampling, mix, crossover1, count = 63 };
    constexpr int bandBase = 9;
    constexpr int perBand = 9;
    enum : int { style, drive, dyn, tone, fb, bandMix, level, bandOn, solo };
}

// delayParams: master switch and level, then nine entries per slot.
namespace DelayCol
{
    enum : int { on, mix, count = 227 };
    constexpr int slotBase = 2;
    constexpr int perSlot = 9;
    enum : int { slotOn, sync, time, fb, tone, pingPong, spread, duck, slotMix };
}

namespace TapeCol
{
    enum : int { on, speed, drive, bias, bump, hf, wow, hiss, mix, count };
}

namespace AdtCol
{
    enum : int { on, band, lo, hi, delay, depth, rate, drift, fb, spread, tone, level, flip,
                 rot, rotFast, rotDepth, rotSpeed, rotWobble, rotStop, rotAll, rotDrive, rotHorn, rotDist, rotBal, rotSpread,
                 count };
}

namespace CompCol
{
    enum : int { on, thresh, ratio, knee, curve, eThresh, eRatio, attack, release, aShape, rShape, mode, sc, scHpf,
                 look, link, drive, makeup, mix, count };
}

namespace ModCol
{
    enum : int { type, shape, rate, sync, phase, attack, release, sens, input, smooth, count };
}

namespace RouteCol
{
    enum : int { src, dst, amt, count };
}

using BandParamTable = std::array<std::array<RawValue, BandCol::count>, numBands>;
using SatParamTable = std::array<RawValue, SatCol::count>;
using DelayParamTable = std::array<RawValue, DelayCol::count>;
using TapeParamTable = std::array<RawValue, TapeCol::count>;
using AdtParamTable = std::array<RawValue, AdtCol::count>;
using CompParamTable = std::array<RawValue, CompCol::count>;
using ModSourceParamTable = std::array<std::array<RawValue, ModCol::count>, numModSources>;
using ModRouteParamTable = std::array<std::array<RawValue, RouteCol::count>, numModRoutes>;

// A switch is on above 0.5; a choice becomes its item index by truncation.
inline bool isOn(const RawValue p) noexcept { return p->load(std::memory_order_relaxed) > 0.5f; }
inline int choiceIndex(const RawValue p) noexcept { return static_cast<int>(p->load(std::memory_order_relaxed)); }
inline float valueOf(const RawValue p) noexcept { return p->load(std::memory_order_relaxed); }
} // namespace rd
