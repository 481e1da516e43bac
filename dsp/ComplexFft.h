#pragma once

#include <memory>

namespace rd
{
// A complex FFT of one power-of-two size on interleaved (re, im) pairs,
// unscaled both ways. Its use here is transforming two real channels at
// once, one as the real and one as the imaginary part: one complex
// transform costs about half as much as the two real ones it replaces.
//
// Constructing plans the transform (allocating; not on the audio thread).
// forward() and inverse() allocate nothing and take no lock; one thread at a
// time may use an object.
class ComplexFft
{
public:
    explicit ComplexFft(int order);
    ~ComplexFft();

    ComplexFft(const ComplexFft&) = delete;
    ComplexFft& operator=(const ComplexFft&) = delete;

    // 2 x size floats each. Both transforms read input() and write output().
    float* input() noexcept { return inputData; }
    const float* output() const noexcept { return outputData; }

    void forward() noexcept;
    void inverse() noexcept;

private:
    struct Engine;

    int size;
    std::unique_ptr<Engine> engine;
    float* inputData = nullptr;
    float* outputData = nullptr;
};
} // namespace rd
