/*
 * Builds the ADT, tape and compressor settings records from their parameter tables. Each reader is
 * a template over a modulation functor, so the plain and modulated overloads share one body. Plain
 * returns each value unchanged, while Modulated shifts it through applyModAmount using that
 * target's amount and range. Percent fields are divided by 100 after any modulation, so modulation
 * works in the parameter's own units.
 */
#include "dsp/SettingsReaders.h"

#include <algorithm>

namespace rd
{
namespace
{
// Ignores the target number and returns the value as given.
struct Plain
{
    float operator()(int, float value) const noexcept { return value; }
};

// Holds references only, so the amounts and ranges must outlive the read. The target number
// indexes both.
struct Modulated
{
    const ModAmounts& amounts;
    const ModRanges& ranges;

    float operator()(int target, float value) const noexcept
    {
        // ranges is a vector and may be shorter than numModTargets. Only debug builds check this.
        jassert(target >= 0 && (size_t) target < ranges.size());
        return applyModAmount(amounts[(size_t) target], ranges[(size_t) target], value);
    }
};

template <typename Mod>
AdtSettings readAdt(const AdtParamTable& p, Mod mod) noexcept
{
    AdtSettings s;
    s.on = isOn(p[AdtCol::on]);
    s.bandOnly = isOn(p[AdtCol::band]);
    s.flip = isOn(p[AdtCol::flip]);
    s.lowHz = valueOf(p[AdtCol::lo]);
    s.highHz = valueOf(p[AdtCol::hi]);
    // In this stage only delay, depth and level take modulation; every other field is read plain.
    s.delayMs = mod(ModTargetNum::adtDelay, valueOf(p[AdtCol::delay]));
    // Modulated in percent, then scaled. For example, 50 becomes 0.5.
    s.depth = mod(ModTargetNum::adtDepth, valueOf(p[AdtCol::depth])) / 100.0f;
    s.rateHz = valueOf(p[AdtCol::rate]);
    s.drift = valueOf(p[AdtCol::drift]) / 100.0f;
    s.feedback = valueOf(p[AdtCol::fb]) / 100.0f;
    s.spread = valueOf(p[AdtCol::spread]) / 100.0f;
    s.tone = valueOf(p[AdtCol::tone]) / 100.0f;
    s.levelDb = mod(ModTargetNum::adtLevel, valueOf(p[AdtCol::level]));
    s.rotaryOn = isOn(p[AdtCol::rot]);
    s.rotaryAll = isOn(p[AdtCol::rotAll]);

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

template <typename Mod>
TapeSettings readTape(const TapeParamTable& p, Mod mod) noexcept
{
    TapeSettings s;
    s.on = isOn(p[TapeCol::on]);
    // speed is a choice index, not a scaled value.
    s.speed = choiceIndex(p[TapeCol::speed]);
    // Drive, wow and mix are the modulated fields of this stage.
    s.driveDb = mod(ModTargetNum::tapeDrive, valueOf(p[TapeCol::drive]));
    s.bias = valueOf(p[TapeCol::bias]) / 100.0f;
    s.bump = valueOf(p[TapeCol::bump]) / 100.0f;
    s.hfLoss = valueOf(p[TapeCol::hf]) / 100.0f;
    s.wow = mod(ModTargetNum::tapeWow, valueOf(p[TapeCol::wow])) / 100.0f;
    s.hiss = valueOf(p[TapeCol::hiss]) / 100.0f;
    s.mix = mod(ModTargetNum::tapeMix, valueOf(p[TapeCol::mix])) / 100.0f;
    return s;
}

template <typename Mod>
CompSettings readComp(const CompParamTable& p, Mod mod) noexcept
{
    CompSettings s;
    s.on = isOn(p[CompCol::on]);
    s.thresh = mod(ModTargetNum::compThresh, valueOf(p[CompCol::thresh]));
    s.ratio = valueOf(p[CompCol::ratio]);
    s.knee = valueOf(p[CompCol::knee]);
    s.curve = valueOf(p[CompCol::curve]) / 100.0f;
    s.expThresh = valueOf(p[CompCol::eThresh]);
    s.expRatio = valueOf(p[CompCol::eRatio]);
    s.attackMs = valueOf(p[CompCol::attack]);
    s.releaseMs = valueOf(p[CompCol::release]);
    s.attackShape = choiceIndex(p[CompCol::aShape]);
    s.releaseShape = choiceIndex(p[CompCol::rShape]);
    // Only choice index 1 sets feedback; every other index leaves it false.
    s.feedback = choiceIndex(p[CompCol::mode]) == 1;
    s.sidechain = isOn(p[CompCol::sc]);
    s.scHpfHz = valueOf(p[CompCol::scHpf]);
    s.lookaheadMs = valueOf(p[CompCol::look]);
    s.link = valueOf(p[CompCol::link]) / 100.0f;
    s.driveDb = mod(ModTargetNum::compDrive, valueOf(p[CompCol::drive]));
    s.makeupDb = valueOf(p[CompCol::makeup]);
    s.mix = mod(ModTargetNum::compMix, valueOf(p[CompCol::mix])) / 100.0f;
    return s;
}
} // namespace

// Maps the plain value into 0..1 through the range, adds the amount there, clamps, and maps back,
// so the result stays inside the range. For example, on a linear 0..100 range, value 80 with
// amount 0.3 gives 0.8 + 0.3, clamped to 1, which maps back to 100.
float applyModAmount(float amount, const juce::NormalisableRange<float>& range, float plainValue) noexcept
{
    // An amount of exactly zero returns the input untouched, even a value outside the range, with
    // no conversion round trip.
    if (amount == 0.0f)
        return plainValue;
    const float u = std::clamp(range.convertTo0to1(plainValue), 0.0f, 1.0f);
    return range.convertFrom0to1(std::clamp(u + amount, 0.0f, 1.0f));
}

AdtSettings readAdtSettings(const AdtParamTable& params) noexcept
{
    return readAdt(params, Plain {});
}

AdtSettings readAdtSettings(const AdtParamTable& params, const ModAmounts& amounts, const ModRanges& ranges) noexcept
{
    return readAdt(params, Modulated { amounts, ranges });
}

TapeSettings readTapeSettings(const TapeParamTable& params) noexcept
{
    return readTape(params, Plain {});
}

TapeSettings readTapeSettings(const TapeParamTable& params, const ModAmounts& amounts, const ModRanges& ranges) noexcept
{
    return readTape(params, Modulated { amounts, ranges });
}

CompSettings readCompSettings(const CompParamTable& params) noexcept
{
    return readComp(params, Plain {});
}

CompSettings readCompSettings(const CompParamTable& params, const ModAmounts& amounts, const ModRanges& ranges) noexcept
{
    return readComp(params, Modulated { amounts, ranges });
}
} // namespace rd
