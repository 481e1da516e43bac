/*
 * Converts the cached raw parameter tables of three final stages into their settings records, one
 * function per stage. Switches come through isOn, choice parameters through choiceIndex, and
 * continuous values through valueOf, many of them divided by 100 to become fractions. Where a
 * field can be modulated, the callable gets the target and the plain value in the parameter's own
 * units, and any scaling is applied to what it returns. The three readers share no state and can
 * be called in any order.
 */
#pragma once

#include "dsp/Compressor.h"
#include "dsp/DoubleTracker.h"
#include "dsp/ModulationView.h"
#include "dsp/ParamTables.h"
#include "dsp/TapeProcessor.h"

// Settings records of the tape, double tracker and compressor, read from the
// cached raw-value tables. modulate(target, plain) is rd::PlainValues for the
// editor pages and rd::ModulationView for the audio thread; only the
// ModTargetNo targets go through it. Nothing here locks or allocates.
namespace rd
{
template <typename Modulate>
TapeSettings readTapeSettings(const TapeParamTable& p, Modulate&& modulate)
{
    TapeSettings s;
    s.on = isOn(p[TapeCol::on]);
    // speed holds the choice index itself, not a rate.
    s.speed = choiceIndex(p[TapeCol::speed]);
    s.driveDb = modulate(ModTargetNo::tapeDrive, valueOf(p[TapeCol::drive]));
    // A stored 50 becomes 0.5; every field divided by 100.0f below is scaled the same way.
    s.bias = valueOf(p[TapeCol::bias]) / 100.0f;
    s.bump = valueOf(p[TapeCol::bump]) / 100.0f;
    s.hfLoss = valueOf(p[TapeCol::hf]) / 100.0f;
    // Modulation runs before the division, so a plain 40 that modulation lifts to 60 gives a wow
    // of 0.6.
    s.wow = modulate(ModTargetNo::tapeWow, valueOf(p[TapeCol::wow])) / 100.0f;
    s.hiss = valueOf(p[TapeCol::hiss]) / 100.0f;
    s.mix = modulate(ModTargetNo::tapeMix, valueOf(p[TapeCol::mix])) / 100.0f;
    return s;
}

template <typename Modulate>
AdtSettings readAdtSettings(const AdtParamTable& p, Modulate&& modulate)
{
    AdtSettings s;
    s.on = isOn(p[AdtCol::on]);
    s.bandOnly = isOn(p[AdtCol::band]);
    s.flip = isOn(p[AdtCol::flip]);
    // The corner frequencies are copied as stored, with no scaling or clamping.
    s.lowHz = valueOf(p[AdtCol::lo]);
    s.highHz = valueOf(p[AdtCol::hi]);
    s.delayMs = modulate(ModTargetNo::adtDelay, valueOf(p[AdtCol::delay]));
    s.depth = modulate(ModTargetNo::adtDepth, valueOf(p[AdtCol::depth])) / 100.0f;
    s.rateHz = valueOf(p[AdtCol::rate]);
    s.drift = valueOf(p[AdtCol::drift]) / 100.0f;
    s.feedback = valueOf(p[AdtCol::fb]) / 100.0f;
    s.spread = valueOf(p[AdtCol::spread]) / 100.0f;
    s.tone = valueOf(p[AdtCol::tone]) / 100.0f;
    s.levelDb = modulate(ModTargetNo::adtLevel, valueOf(p[AdtCol::level])); // a level, not a percentage
    s.rotaryOn = isOn(p[AdtCol::rot]);
    s.rotaryAll = isOn(p[AdtCol::rotAll]);

    // r refers to s.rotary, so these writes land in the record returned below.
    auto& r = s.rotary;
    r.fast = isOn(p[AdtCol::rotFast]);
    r.brake = isOn(p[AdtCol::rotStop]);
    r.depth = valueOf(p[AdtCol::rotDepth]) / 100.0f;
    r.speed = valueOf(p[AdtCol::rotSpeed]) / 100.0f;
    r.wobble = valueOf(p[AdtCol::rotWobble]) / 100.0f;
    r.drive = valueOf(p[AdtCol::rotDrive]) / 100.0f;
    r.hornPeak = valueOf(p[AdtCol::rotHorn]) / 100.0f;
    r.distance = valueOf(p[AdtCol::rotDist]) / 100.0f;
    r.balance = valueOf(p[AdtCol::rotBal]) / 100.0f;
    r.spread = valueOf(p[AdtCol::rotSpread]) / 100.0f;
    return s;
}

// The test-signal fields keep their defaults: they come from the processor's
// atomics, not from parameters.
template <typename Modulate>
CompSettings readCompSettings(const CompParamTable& p, Modulate&& modulate)
{
    CompSettings s;
    s.on = isOn(p[CompCol::on]);
    s.thresh = modulate(ModTargetNo::compThreshold, valueOf(p[CompCol::thresh]));
    // Ratio, knee and the other unmodulated reads keep the table's units unchanged.
    s.ratio = valueOf(p[CompCol::ratio]);
    s.knee = valueOf(p[CompCol::knee]);
    s.curve = valueOf(p[CompCol::curve]) / 100.0f;
    s.expThresh = valueOf(p[CompCol::eThresh]);
    s.expRatio = valueOf(p[CompCol::eRatio]);
    s.attackMs = valueOf(p[CompCol::attack]);
    s.releaseMs = valueOf(p[CompCol::release]);
    s.attackShape = choiceIndex(p[CompCol::aShape]);
    s.releaseShape = choiceIndex(p[CompCol::rShape]);
    // Feedback is set only for choice index 1; every other index of the mode choice leaves it
    // false.
    s.feedback = choiceIndex(p[CompCol::mode]) == 1;
    s.sidechain = isOn(p[CompCol::sc]);
    s.scHpfHz = valueOf(p[CompCol::scHpf]);
    s.lookaheadMs = valueOf(p[CompCol::look]);
    s.link = valueOf(p[CompCol::link]) / 100.0f;
    s.driveDb = modulate(ModTargetNo::compDrive, valueOf(p[CompCol::drive]));
    s.makeupDb = valueOf(p[CompCol::makeup]);
    s.mix = modulate(ModTargetNo::compMix, valueOf(p[CompCol::mix])) / 100.0f;
    return s;
}
} // namespace rd
