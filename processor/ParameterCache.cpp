/*
 * Builds the processor's tables of raw parameter pointers from identifier strings. Each table
 * column, indexed by the rd column constants, points at the parameter named by the entry in the
 * same position. Suffix lists supply the per-band, per-slot, per-source and per-route columns,
 * while flat lists name the parameters of single-instance sections. Static asserts tie each list's
 * length to its column count. Each modulation target gets both a value pointer and a copy of its
 * parameter's range, filled in target order so that both arrays share one index.
 */
#include "parameters/ParamIds.h"
#include "parameters/ModulationTargets.h"
#include "processor/ResonidaProcessor.h"

namespace
{
// Each suffix's position is its column index, so reordering a list without its column constants
// would read the wrong parameter.
constexpr const char* bandSuffixes[] = { "used", "bypass", "freq", "gain", "q", "shape", "slope", "place",
                                         "dyn", "thresh", "range", "ratio", "attack", "release", "sc", "spec" };
// Per-band saturation columns, in the order each band's block of SatCol::perBand entries is laid
// out.
constexpr const char* satBandSuffixes[] = { "style", "drive", "dyn", "tone", "fb", "mix", "level", "on", "solo" };
constexpr const char* delaySlotSuffixes[] = { "on", "sync", "time", "fb", "tone", "pp", "spread", "duck", "mix" };
constexpr const char* tapeIds[] = { "tape_on", "tape_speed", "tape_drive", "tape_bias", "tape_bump",
                                    "tape_hf", "tape_wow", "tape_hiss", "tape_mix" };
constexpr const char* adtIds[] = { "adt_on", "adt_band", "adt_lo", "adt_hi", "adt_delay", "adt_depth", "adt_rate",
                                   "adt_drift", "adt_fb", "adt_spread", "adt_tone", "adt_level", "adt_flip",
                                   "adt_rot", "adt_rotfast", "adt_rotdepth", "adt_rotspeed", "adt_rotwobble",
                                   "adt_rotstop", "adt_rotall", "adt_rotdrive", "adt_rothorn", "adt_rotdist",
                                   "adt_rotbal", "adt_rotspread" };
constexpr const char* compIds[] = { "comp_on", "comp_thresh", "comp_ratio", "comp_knee", "comp_curve",
                                    "comp_ethresh", "comp_eratio", "comp_attack", "comp_release", "comp_ashape",
                                    "comp_rshape", "comp_mode", "comp_sc", "comp_schpf", "comp_look",
                                    "comp_link", "comp_drive", "comp_makeup", "comp_mix" };
constexpr const char* modSuffixes[] = { "type", "shape", "rate", "sync", "phase",
                                        "attack", "release", "sens", "input", "smooth" };
constexpr const char* routeSuffixes[] = { "src", "dst", "amt" };

// A list out of step with its column count fails to compile, instead of indexing past or short of
// its table.
static_assert(std::size(bandSuffixes) == rd::BandCol::count);
static_assert(std::size(tapeIds) == rd::TapeCol::count);
static_assert(std::size(adtIds) == rd::AdtCol::count);
static_assert(std::size(compIds) == rd::CompCol::count);
static_assert(std::size(modSuffixes) == rd::ModCol::count);
static_assert(std::size(routeSuffixes) == rd::RouteCol::count);
// Saturation and delay tables hold shared columns, then one block per band or slot; these checks
// confirm the last block ends exactly at count.
static_assert(rd::SatCol::bandBase + rd::numSatBands * rd::SatCol::perBand == rd::SatCol::count);
static_assert(rd::DelayCol::slotBase + rd::numDelaySlots * rd::DelayCol::perSlot == rd::DelayCol::count);
} // namespace

// Looks every identifier up once; afterwards the audio path and the pages read
// parameters with one dereference and never search by name.
void ResonidaProcessor::cacheParameterPointers()
{
    // getRawParameterValue returns null for an unknown identifier, so a misspelt one leaves a null
    // entry in the table.
    auto raw = [this](const juce::String& id) { return apvts.getRawParameterValue(id); };

    for (int band = 0; band < rd::numBands; ++band)
        for (int col = 0; col < rd::BandCol::count; ++col)
            bandParams[(size_t) band][(size_t) col] = raw(rd::bandParamID(band, bandSuffixes[col]));

    satParams[rd::SatCol::on] = raw("sat_on");
    satParams[rd::SatCol::bands] = raw("sat_bands");
    satParams[rd::SatCol::oversampling] = raw("sat_os");
    satParams[rd::SatCol::mix] = raw("sat_mix");
    // sat_x1 to sat_x5 fill five consecutive columns starting at crossover1.
    for (int x = 0; x < 5; ++x)
        satParams[(size_t) (rd::SatCol::crossover1 + x)] = raw("sat_x" + juce::String(x + 1));
    for (int band = 0; band < rd::numSatBands; ++band)
        for (int col = 0; col < rd::SatCol::perBand; ++col)
            satParams[(size_t) (rd::SatCol::bandBase + rd::SatCol::perBand * band + col)] =
                raw(rd::satBandParamID(band, satBandSuffixes[col]));

    delayParams[rd::DelayCol::on] = raw("dly_on");
    delayParams[rd::DelayCol::mix] = raw("dly_mix");
    for (int slot = 0; slot < rd::numDelaySlots; ++slot)
        for (int col = 0; col < rd::DelayCol::perSlot; ++col)
            delayParams[(size_t) (rd::DelayCol::slotBase + rd::DelayCol::perSlot * slot + col)] =
                raw(rd::delaySlotParamID(slot, delaySlotSuffixes[col]));

    for (size_t i = 0; i < tapeParams.size(); ++i)
        tapeParams[i] = raw(tapeIds[i]);
    for (size_t i = 0; i < adtParams.size(); ++i)
        adtParams[i] = raw(adtIds[i]);
    for (size_t i = 0; i < compParams.size(); ++i)
        compParams[i] = raw(compIds[i]);

    for (int source = 0; source < rd::numModSources; ++source)
        for (int col = 0; col < rd::ModCol::count; ++col)
            modSourceParams[(size_t) source][(size_t) col] = raw(rd::modParamID(source, modSuffixes[col]));
    for (int route = 0; route < rd::numModRoutes; ++route)
        for (int col = 0; col < rd::RouteCol::count; ++col)
            modRouteParams[(size_t) route][(size_t) col] = raw(rd::routeParamID(route, routeSuffixes[col]));

    // Full copies, conversion functions included, so that modulation in
    // normalised space follows the same curve as the parameter's control.
    modTargetRanges.clear();
    // Cleared first so that a repeated call starts over; reserve avoids reallocating while the
    // ranges are pushed.
    modTargetRanges.reserve(rd::numModTargets);
    for (const auto& target : rd::modulationTargets())
    {
        // The vector's current size is the index of the target being filled, which keeps
        // modTargetParams and modTargetRanges aligned.
        modTargetParams[modTargetRanges.size()] = raw(target.paramID);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(apvts.getParameter(target.paramID));
        jassert(parameter != nullptr);
        // A target that is not a ranged parameter still gets a default range so the indexes stay
        // aligned; debug builds stop on the assertion first.
        modTargetRanges.push_back(parameter != nullptr ? parameter->getNormalisableRange()
                                                       : juce::NormalisableRange<float>());
    }

    // Single controls that belong to no table, each looked up by its own identifier.
    outputParam = raw("output");
    analyzerParam = raw("analyzer");
    eqModeParam = raw("eq_mode");
    lpResParam = raw("lp_res");
    soloBandParam = raw("solo_band");
    autoGainParam = raw("auto_gain");
    gainScaleParam = raw("gain_scale");
    characterParam = raw("character");
}
