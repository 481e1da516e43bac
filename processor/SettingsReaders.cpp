/*
 * Wraps the free settings readers so that each section's settings come either modulated, through a
 * view over the current modulation amounts and target ranges, or plain, through PlainValues. The
 * modulated form reads modAmounts, which the header gives to the audio thread; the editor asks for
 * the plain form.
 */
#include "processor/ResonidaProcessor.h"

#include "dsp/FinalStageSettings.h"
#include "dsp/ModulationView.h"

rd::SatSettings ResonidaProcessor::readSaturationSettings(bool applyModulation) const noexcept
{
    if (applyModulation)
        return rd::readSaturationSettings(satParams, rd::ModulationView { modAmounts.data(), modTargetRanges.data() });
    return rd::readSaturationSettings(satParams, rd::PlainValues {});
}

rd::DelaySettings ResonidaProcessor::readDelaySettings(bool applyModulation) const noexcept
{
    // The tempo is loaded once, so both branches build the delay's settings from the same value.
    // Band parameters are passed as well, unlike the other readers.
    const double bpm = hostBpm.load();
    if (applyModulation)
        return rd::readDelaySettings(delayParams, bandParams, bpm,
                                     rd::ModulationView { modAmounts.data(), modTargetRanges.data() }, true);
    return rd::readDelaySettings(delayParams, bandParams, bpm, rd::PlainValues {});
}

rd::AdtSettings ResonidaProcessor::readAdtSettings(bool applyModulation) const noexcept
{
    if (applyModulation)
        return rd::readAdtSettings(adtParams, rd::ModulationView { modAmounts.data(), modTargetRanges.data() });
    return rd::readAdtSettings(adtParams, rd::PlainValues {});
}

rd::TapeSettings ResonidaProcessor::readTapeSettings(bool applyModulation) const noexcept
{
    if (applyModulation)
        return rd::readTapeSettings(tapeParams, rd::ModulationView { modAmounts.data(), modTargetRanges.data() });
    return rd::readTapeSettings(tapeParams, rd::PlainValues {});
}

// The test signal is not a parameter: it comes from the compressor page's atomics.
rd::CompSettings ResonidaProcessor::readCompSettings(bool applyModulation) const noexcept
{
    // The test-tone fields are written after either reader returns, so modulation never reaches
    // them.
    auto settings = applyModulation
                        ? rd::readCompSettings(compParams, rd::ModulationView { modAmounts.data(), modTargetRanges.data() })
                        : rd::readCompSettings(compParams, rd::PlainValues {});
    settings.testTone = testToneOn.load();
    settings.testHighDb = testToneHighDb.load();
    settings.testLowDb = testToneLowDb.load();
    settings.testPeriodMs = testTonePeriodMs.load();
    return settings;
}
