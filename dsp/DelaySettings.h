#pragma once

#include "dsp/ModulationView.h"
#include "dsp/ParamTables.h"

#include <array>

namespace rd
{
namespace EchoFilter
{
    enum : int { none, bandPass, lowPass, highPass };
}

// One echo slot; percentages as fractions.
struct DelaySlotSettings
{
    bool on = false;         // band slots: also the band is used and not bypassed
    bool pingPong = false;
    int sync = 0;            // index into delaySyncNames; 0 uses timeMs
    float timeMs = 250.0f;
    float feedback = 0.35f;  // 0..0.95
    float tone = -0.2f;      // -1 dark .. +1 bright
    float duck = 0.0f;
    float spread = 0.0f;
    float mix = 0.5f;        // echo level
    int filterType = EchoFilter::none;  // band slots echo only their band's region
    float freq = 1000.0f;    // Hz
    float q = 1.0f;
};

// The echo master and its 25 slots: slot 0 echoes the full mix, slot k the
// region of equaliser band k.
struct DelaySettings
{
    bool on = true;
    float level = 1.0f;  // master level
    double bpm = 120.0;  // host tempo, 120 when the host gives none
    std::array<DelaySlotSettings, numDelaySlots> slot {};
};

// Length in quarter-note beats of each delaySyncNames item (item 0 is free time).
inline constexpr std::array<double, 14> delaySyncBeats { 0.0,       0.125, 1.0 / 6.0, 0.25, 0.375, 1.0 / 3.0, 0.5,
                                                          0.75,      2.0 / 3.0, 1.0,   1.5,  2.0,   3.0,       4.0 };

// Which part of the signal a band slot echoes, by band shape: the band's own
// region for peaks and notches, the side a shelf or cut keeps, and the whole
// signal for a tilt (or an unknown shape).
constexpr int echoFilterForShape(int shape) noexcept
{
    constexpr int table[] = { EchoFilter::bandPass, EchoFilter::lowPass,  EchoFilter::highPass, EchoFilter::highPass,
                              EchoFilter::lowPass,  EchoFilter::bandPass, EchoFilter::bandPass };
    return shape >= 0 && shape < 7 ? table[shape] : EchoFilter::none;
}

// Fills the record from the cached raw values. modulate(target, plain) moves
// each slot's time, feedback and echo level, the master level, and a band
// slot's filter frequency and Q (through the band's own targets).
template <typename Modulate>
DelaySettings readDelaySettings(const DelayParamTable& p, const BandParamTable& bandParams, double hostBpm,
                                Modulate&& modulate)
{
    DelaySettings s;
    s.on = isOn(p[DelayCol::on]);
    s.level = modulate(ModTargetNo::echoMasterLevel, valueOf(p[DelayCol::mix])) / 100.0f;
    s.bpm = hostBpm;

    for (int k = 0; k < numDelaySlots; ++k)
    {
        const auto at = [&](int c) { return p[(size_t) (DelayCol::slotBase + DelayCol::perSlot * k + c)]; };
        auto& slot = s.slot[(size_t) k];
        slot.on = isOn(at(DelayCol::slotOn));
        slot.pingPong = isOn(at(DelayCol::pingPong));
        slot.sync = choiceIndex(at(DelayCol::sync));
        slot.timeMs = modulate(ModTargetNo::echoMember(k, 0), valueOf(at(DelayCol::time)));
        slot.feedback = modulate(ModTargetNo::echoMember(k, 1), valueOf(at(DelayCol::fb))) / 100.0f;
        slot.tone = valueOf(at(DelayCol::tone)) / 100.0f;
        slot.duck = valueOf(at(DelayCol::duck)) / 100.0f;
        slot.spread = valueOf(at(DelayCol::spread)) / 100.0f;
        slot.mix = modulate(ModTargetNo::echoMember(k, 2), valueOf(at(DelayCol::slotMix))) / 100.0f;

        if (k > 0)
        {
            const int band = k - 1;
            const auto& row = bandParams[(size_t) band];
            slot.on = slot.on && isOn(row[BandCol::used]) && ! isOn(row[BandCol::bypass]);
            slot.filterType = echoFilterForShape(choiceIndex(row[BandCol::shape]));
            slot.freq = modulate(ModTargetNo::bandFreq(band), valueOf(row[BandCol::freq]));
            slot.q = modulate(ModTargetNo::bandQ(band), valueOf(row[BandCol::q]));
        }
    }
    return s;
}
} // namespace rd
