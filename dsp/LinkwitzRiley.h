#pragma once

#include <array>
#include <cmath>

namespace rd
{
// The filter's arithmetic, written once for one channel (float) and for two
// side by side (FloatPair): one state-variable step returns its low-pass
// output and hands back its band-pass and high-pass outputs. r2g is r2 + g.
namespace linkwitzRiley
{
    template <typename T>
    T step(T x, T g, T r2g, T h, T& s1, T& s2, T& yB, T& yH) noexcept
    {
        yH = (x - r2g * s1 - s2) * h;
        yB = g * yH + s1;
        s1 = g * yH + yB;
        const T yL = g * yB + s2;
        s2 = g * yB + yL;
        return yL;
    }

    // Crossover: the low-pass output and its complementary high output.
    template <typename T>
    void split(T x, T g, T r2, T r2g, T h, T& s1, T& s2, T& s3, T& s4, T& low, T& high) noexcept
    {
        T yB, yH, yB2, yH2;
        const T yL = step(x, g, r2g, h, s1, s2, yB, yH);
        low = step(yL, g, r2g, h, s3, s4, yB2, yH2);
        high = yL - r2 * yB + yH - low;
    }

    // All-pass with the phase of a crossover at the same frequency.
    template <typename T>
    T allpass(T x, T g, T r2, T r2g, T h, T& s1, T& s2) noexcept
    {
        T yB, yH;
        const T yL = step(x, g, r2g, h, s1, s2, yB, yH);
        return yL - r2 * yB + yH;
    }
} // namespace linkwitzRiley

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
        linkwitzRiley::split(x, g, r2, r2 + g, h, state.s1[c], state.s2[c], state.s3[c], state.s4[c], low, high);
    }

    // All-pass with the phase of a crossover at the same frequency.
    float allpass(int ch, float x) noexcept
    {
        const auto c = (size_t) ch;
        return linkwitzRiley::allpass(x, g, r2, r2 + g, h, state.s1[c], state.s2[c]);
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
