/*
 * A per-sample reference for the saturation engine that the block engine's results are compared
 * against. For each sample, runEngine first advances the overall mix smoother and each band's
 * drive, mix and level smoothers once. It then takes each channel in turn: the input is split into
 * bands through the crossover cascade and the bands are phase-aligned with allpasses. Each band
 * goes through bandChain and the results are summed and blended with the dry input. bandChain
 * updates one channel's state of one band in a fixed order: envelope, dynamics gain, saturation
 * with feedback, DC blocker, tone split, optional colour shelves, then level and mix.
 */
#pragma once

#include "dsp/Saturate.h"
#include "dsp/SaturationProcessor.h"

// The plain per-sample saturation engine, sample after sample and channel
// after channel, kept as the reference that the block engine must match.
namespace satref
{
using Engine = rd::SaturationProcessor::Engine;

// Worked dynamics gain: with envelope 1.0 and dynamics 1 it is (1.00001 / 0.1)^-0.5 ≈ 0.3162. The
// jlimit holds the gain between 0.1x and 10x, however small the envelope gets.
inline float bandChain(const Engine& e, const rd::SaturationProcessor::BandState& bs,
                       rd::SaturationProcessor::ChannelState& st, const rd::SatSettings::Band& set, float b,
                       float drive, float mix, float level, float comp)
{
    const float a = std::abs(b);
    // The attack coefficient applies while the rectified input is above the envelope and the
    // release coefficient otherwise. Each step moves the envelope a fraction (1 - coef) of the way
    // toward the input.
    const float envCoef = a > st.envelope ? e.attackCoef : e.releaseCoef;
    st.envelope = a + (st.envelope - a) * envCoef;

    float dg = 1.0f;
    // A dynamics of exactly 0 skips the pow call, so the gain stays exactly 1.
    if (set.dynamics != 0.0f)
        dg = juce::jlimit(0.1f, 10.0f, std::pow((st.envelope + 0.00001f) / 0.1f, -0.5f * set.dynamics));

    // The feedback term is the previous sample's DC-blocked output of this band and channel.
    const float u = b * drive * dg + set.feedback * st.feedback;
    const float y = rd::saturate(set.style, u);

    // A one-pole DC blocker: the difference of successive curve outputs plus dcCoef times the
    // previous output.
    const float d = y - st.dcIn + e.dcCoef * st.dcOut;
    st.dcIn = y;
    st.dcOut = d;
    // Feedback is taken after the DC blocker, so no DC offset builds up around the loop.
    st.feedback = d;

    // comp is the square root of the drive, floored at 1. A drive of 4 is divided back by 2, and
    // drives below 1 are left unscaled.
    const float v = d / comp;
    // A one-pole low-pass splits v into its low part and the residue v - toneLp, and each part
    // gets its own gain.
    st.toneLp += (v - st.toneLp) * e.toneCoef;
    float o = st.toneLp * bs.toneLowGain + (v - st.toneLp) * bs.toneHighGain;

    // The colour stage adds (gain - 1) times a low-passed copy and (gain - 1) times a high
    // residue, so gains of 1 leave o unchanged.
    if (bs.colourOn)
    {
        st.colourLowLp += (o - st.colourLowLp) * bs.colourLowCoef;
        st.colourHighLp += (o - st.colourHighLp) * bs.colourHighCoef;
        o = o + (bs.colourLowGain - 1.0f) * st.colourLowLp + (bs.colourHighGain - 1.0f) * (o - st.colourHighLp);
    }

    // A band mix of 0 returns b exactly, and a mix of 1 returns o * level.
    return b + (o * level - b) * mix;
}

inline void runEngine(Engine& e, float* const* data, int numChannels, int numSamples, const rd::SatSettings& s)
{
    // The band count is clamped to 1..numSatBands, so a setting of 0 still runs one band.
    const int numBands = juce::jlimit(1, rd::numSatBands, s.bands);
    // Only bands below the count are scanned, so a solo flag on an unused band never mutes the
    // others.
    bool anySolo = false;
    for (int k = 0; k < numBands; ++k)
        anySolo = anySolo || s.band[(size_t) k].solo;

    for (int i = 0; i < numSamples; ++i)
    {
        // Smoothers advance once per sample before the channel loop, so every channel sees the
        // same ramp values.
        const float g = e.mix.getNextValue();
        std::array<float, rd::numSatBands> drive {}, mix {}, level {}, comp {};
        for (int k = 0; k < numBands; ++k)
        {
            auto& bs = e.bands[(size_t) k];
            drive[(size_t) k] = bs.drive.getNextValue();
            mix[(size_t) k] = bs.mix.getNextValue();
            level[(size_t) k] = bs.level.getNextValue();
            comp[(size_t) k] = std::sqrt(std::max(drive[(size_t) k], 1.0f));
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float x = data[ch][i];
            std::array<float, rd::numSatBands> band;
            float rest = x;
            // Each crossover splits the remainder: its low output becomes band m and its high
            // output feeds the next split. The last remainder is the top band.
            for (int m = 0; m < numBands - 1; ++m)
                e.crossovers[(size_t) m].split(ch, rest, band[(size_t) m], rest);
            band[(size_t) (numBands - 1)] = rest;
            // Band j also passes through the allpass of each later crossover that the higher bands
            // went through, so all bands carry the same phase before summing. With one or two
            // bands this loop does not run.
            for (int j = 0; j < numBands - 2; ++j)
                for (int m = j + 1; m < numBands - 1; ++m)
                    band[(size_t) j] = e.allpasses[(size_t) j][(size_t) m].allpass(ch, band[(size_t) j]);

            float sum = 0.0f;
            for (int k = 0; k < numBands; ++k)
            {
                const auto kk = (size_t) k;
                const auto& set = s.band[kk];
                // Once any active band is soloed, every unsoloed band is left out of the sum
                // entirely.
                if (anySolo && ! set.solo)
                    continue;
                // A switched-off band contributes its split signal unprocessed, so all bands off
                // gives the phase-aligned crossover sum.
                if (! set.on)
                    sum += band[kk];
                else
                    sum += bandChain(e, e.bands[kk], e.bands[kk].channels[(size_t) ch], set, band[kk], drive[kk],
                                     mix[kk], level[kk], comp[kk]);
            }
            // The overall mix g blends the dry input with the band sum; g = 0 returns x exactly.
            data[ch][i] = x + (sum - x) * g;
        }
    }
}
} // namespace satref
