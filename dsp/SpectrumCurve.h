#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/RealFft.h"

#include <vector>

class AnalyzerFifo;

// One analyzer trace for the editor: a decaying 4096-point spectrum in dB for
// drawing, plus the long-term power spectrum it learns for matching. Used on
// the message thread only; every buffer is sized in the constructor.
class SpectrumCurve
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2 + 1;
    static constexpr int transformInterval = 1024; // new samples needed before the next transform
    static constexpr float floorDb = -120.0f;
    static constexpr float decayDb = 1.5f; // per transform, or per update that brought nothing

    SpectrumCurve();
    ~SpectrumCurve();

    // Drains the FIFO and refreshes curveDb (and the learned sums while learning).
    void update(AnalyzerFifo& fifo);

    // Mean learned power between the two frequencies, in dB; -120 before any learned frame.
    float averageDb(double lowHz, double highHz) const;

    // Turning learning on from off starts from cleared sums; turning it off keeps them.
    void setLearning(bool on);

    bool learning = false;
    std::vector<double> learnedPower;
    int learnedFrames = 0;
    double learnedSamples = 0.0;
    rd::RealFft fft;
    juce::dsp::WindowingFunction<float> window;
    std::vector<float> ring;
    std::vector<float> binReal, binImag, binLevel; // binLevel: scaled magnitudes
    std::vector<float> curveDb;
    std::vector<float> scratch;
    int ringPos = 0;
    int newSamples = 0;
    double sampleRate = 44100.0;

private:
    void appendToRing(const float* samples, int count) noexcept;
    void transform() noexcept;

    JUCE_DECLARE_NON_COPYABLE(SpectrumCurve)
};
