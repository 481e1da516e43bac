#include "processor/ResonidaProcessor.h"

#include "dsp/ModulationView.h"

rd::SatSettings ResonidaProcessor::readSaturationSettings(bool applyModulation) const noexcept
{
    if (applyModulation)
        return rd::readSaturationSettings(satParams, rd::ModulationView { modAmounts.data(), modTargetRanges.data() });
    return rd::readSaturationSettings(satParams, rd::PlainValues {});
}

rd::DelaySettings ResonidaProcessor::readDelaySettings(bool applyModulation) const noexcept
{
    const double bpm = hostBpm.load();
    if (applyModulation)
        return rd::readDelaySettings(delayParams, bandParams, bpm,
                                     rd::ModulationView { modAmounts.data(), modTargetRanges.data() });
    return rd::readDelaySettings(delayParams, bandParams, bpm, rd::PlainValues {});
}
