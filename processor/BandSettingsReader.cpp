/*
 * Copies one band's row of cached parameter values into a settings record, with no modulation or
 * gain scaling applied.
 */
#include "processor/ResonidaProcessor.h"

#include "parameters/ChoiceLists.h"

rd::BandSettings ResonidaProcessor::getBandSettings(int band) const
{
    const auto& row = bandParams[(size_t) band];

    rd::BandSettings s;
    s.shape = rd::choiceIndex(row[rd::BandCol::shape]);
    s.place = rd::choiceIndex(row[rd::BandCol::place]);
    s.slope = rd::choiceIndex(row[rd::BandCol::slope]);
    s.freq = rd::valueOf(row[rd::BandCol::freq]);
    s.gain = rd::valueOf(row[rd::BandCol::gain]);
    s.q = rd::valueOf(row[rd::BandCol::q]);
    // Dynamics counts only for gain-carrying shapes, and spectral only when dynamics counts, so
    // either switch alone can leave a band static.
    s.dynamic = rd::isOn(row[rd::BandCol::dyn]) && rd::isGainCarrying(s.shape);
    s.sidechain = rd::isOn(row[rd::BandCol::sc]);
    s.spectral = s.dynamic && rd::isOn(row[rd::BandCol::spec]);
    s.thresh = rd::valueOf(row[rd::BandCol::thresh]);
    s.range = rd::valueOf(row[rd::BandCol::range]);
    return s;
}
