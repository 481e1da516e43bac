#pragma once

#include <array>
#include <cmath>

namespace rd
{
// Fourth-order Linkwitz-Riley section in the topology-preserving form, for up
// to two channels. The arithmetic is exactly that of
// juce::dsp::LinkwitzRileyFilter (a test holds the two equal sample for
// sample), but inline and with fixed storage, so the saturation's per-sample
// crossover tree compiles into one loop without calls. Retuning to the same
// frequency costs nothing.
class LinkwitzRiley
{
public:
    LinkwitzRiley() noexcept { update(); }

    void prepare(double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        update();
        reset();
    }

    void setCutoffFrequency(float newCutoffHz) noexcept
    {
        if (newCutoffHz == cutoff)
            return;
        cutoff = newCutoffHz;
        update();
    }

    float getCutoffFrequency() const noexcept { return cutoff; }

    void reset() noexcept { state = {}; }

    // What the block kernels need to run both channels side by side.
    struct Coefficients
    {
        float g, r2, h;
    };
    Coefficients getCoefficients() const noexcept { return { g, r2, h }; }

    // Per channel: the two states of the first section, then of the second
    // (the all-pass uses the first section only).
    struct State
    {
        std::array<float, 2> s1 {}, s2 {}, s3 {}, s4 {};
    };
    State state;

    // Crossover step: the low-pass output and its complementary high output.
    void split(int ch, float x, float& low, float& high) noexcept
    {
        const auto c = (size_t) ch;
        auto& [s1, s2, s3, s4] = state;
        const float yH = (x - (r2 + g) * s1[c] - s2[c]) * h;
        const float yB = g * yH + s1[c];
        s1[c] = g * yH + yB;
        const float yL = g * yB + s2[c];
        s2[c] = g * yB + yL;

        const float yH2 = (yL - (r2 + g) * s3[c] - s4[c]) * h;
        const float yB2 = g * yH2 + s3[c];
        s3[c] = g * yH2 + yB2;
        const float yL2 = g * yB2 + s4[c];
        s4[c] = g * yB2 + yL2;

        low = yL2;
        high = yL - r2 * yB + yH - yL2;
    }

    // All-pass with the phase of a crossover at the same frequency.
    float allpass(int ch, float x) noexcept
    {
        const auto c = (size_t) ch;
        auto& s1 = state.s1;
        auto& s2 = state.s2;
        const float yH = (x - (r2 + g) * s1[c] - s2[c]) * h;
        const float yB = g * yH + s1[c];
        s1[c] = g * yH + yB;
        const float yL = g * yB + s2[c];
        s2[c] = g * yB + yL;
        return yL - r2 * yB + yH;
    }

private:
    void update() noexcept
    {
        g = (float) std::tan(3.14159265358979323846 * cutoff / sampleRate);
        r2 = (float) std::sqrt(2.0);
        h = (float) (1.0 / (1.0 + r2 * g + g * g));
    }

    double sampleRate = 44100.0;
    float cutoff = 2000.0f;
    float g = 0.0f, r2 = 0.0f, h = 0.0f;
};
} // namespace rd
