#pragma once

#include "dsp/ModulationView.h"
#include "dsp/ParamTables.h"

#include <array>

namespace rd
{
// Multiband saturation settings for one sub-block; percentages as fractions.
// Initial values are the parameters' defaults.
struct SatSettings
{
    struct Band
    {
        int style = 0;          // index into saturationStyles
        float driveDb = 6.0f;   // 0..36
        float dynamics = 0.0f;  // -1..1
        float tone = 0.0f;      // -1..1
        float feedback = 0.0f;  // 0..0.9
        float mix = 1.0f;       // band dry/wet
        float levelDb = 0.0f;   // -24..24
        bool on = true;
        bool solo = false;
    };

    bool on = false;
    int bands = 1;          // 1..6
    int oversampling = 1;   // 0 Off, 1 2x, 2 4x, 3 8x
    float mix = 1.0f;       // overall dry/wet
    std::array<float, 5> crossover { 120.0f, 600.0f, 2500.0f, 6000.0f, 12000.0f };
    std::array<Band, numSatBands> band {};
};

// Fills the record from the cached raw values. modulate(target, plain) is
// applied to the continuous values only; switches, band count, oversampling
// and styles are never modulated.
template <typename Modulate>
SatSettings readSaturationSettings(const SatParamTable& p, Modulate&& modulate)
{
    SatSettings s;
    s.on = isOn(p[SatCol::on]);
    s.bands = choiceIndex(p[SatCol::bands]) + 1;
    s.oversampling = choiceIndex(p[SatCol::oversampling]);
    s.mix = modulate(ModTargetNo::satMix, valueOf(p[SatCol::mix])) / 100.0f;

    for (int x = 0; x < 5; ++x)
        s.crossover[(size_t) x] = modulate(ModTargetNo::crossover(x), valueOf(p[(size_t) (SatCol::crossover1 + x)]));

    for (int k = 0; k < numSatBands; ++k)
    {
        const auto col = [k](int c) { return (size_t) (SatCol::bandBase + SatCol::perBand * k + c); };
        const auto mod = [&](int member, int c) { return modulate(ModTargetNo::satBandMember(k, member), valueOf(p[col(c)])); };
        auto& b = s.band[(size_t) k];
        b.style = choiceIndex(p[col(SatCol::style)]);
        b.driveDb = mod(0, SatCol::drive);
        b.dynamics = mod(1, SatCol::dyn) / 100.0f;
        b.tone = mod(2, SatCol::tone) / 100.0f;
        b.feedback = mod(3, SatCol::fb) / 100.0f;
        b.mix = mod(4, SatCol::bandMix) / 100.0f;
        b.levelDb = mod(5, SatCol::level);
        b.on = isOn(p[col(SatCol::bandOn)]);
        b.solo = isOn(p[col(SatCol::solo)]);
    }
    return s;
}
} // namespace rd
