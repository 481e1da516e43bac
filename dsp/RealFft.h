#pragma once

#include <memory>

namespace rd
{
// A real-input FFT of one power-of-two size. Spectra are given and taken as
// separate real and imaginary arrays of size/2 + 1 values, so that per-bin
// loops over them vectorise. Unscaled both ways: inverse(forward(x)) =
// size * x.
//
// Constructing plans the transform: allocating, allowed on any thread but
// the audio thread (planning is serialised internally, because the planner
// is not thread-safe). forward() and inverse() allocate nothing and take no
// lock; one thread at a time may use an object.
class RealFft
{
public:
    explicit RealFft(int order);
    ~RealFft();

    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return size / 2 + 1; }

    // size samples: the input of forward(), the output of inverse().
    float* time() noexcept { return timeData; }

    // time() -> real and imag (getNumBins() values each). time() is kept.
    void forward(float* real, float* imag) noexcept;
    // real and imag -> time().
    void inverse(const float* real, const float* imag) noexcept;

    // Which transform library does the work, for benchmark labels.
    static const char* backendName() noexcept;

private:
    struct Engine;

    int size;
    std::unique_ptr<Engine> engine;
    float* timeData = nullptr;
};
} // namespace rd
