/*
 * Wraps one real-input FFT size behind a single interface, with two backends chosen at build time:
 * FFTW, planned on buffers the object allocates itself, or the JUCE transform with an interleaved
 * work buffer. Both backends convert between interleaved complex bins and the split real and
 * imaginary arrays that callers use. Both also leave the inverse unscaled.
 */
#include "dsp/RealFft.h"

#include "dsp/FftPlanning.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <mutex>
#include <vector>

#if RESONIDA_HAS_FFTW
 #include <fftw3.h>
#else
 #include <juce_dsp/juce_dsp.h>
#endif

namespace rd
{
namespace
{
// Interleaved (re, im) pairs to split arrays and back.
void split(const float* interleaved, float* real, float* imag, int bins) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        real[k] = interleaved[2 * k];
        imag[k] = interleaved[2 * k + 1];
    }
}

void interleave(const float* real, const float* imag, float* interleaved, int bins) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        interleaved[2 * k] = real[k];
        interleaved[2 * k + 1] = imag[k];
    }
}
} // namespace

#if RESONIDA_HAS_FFTW

// Plans made on the object's own aligned buffers and executed on them alone,
// so that FFTW needs no memory at execution time.
struct RealFft::Engine
{
    float* time = nullptr;
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

RealFft::RealFft(int order)
    : size(1 << order), engine(std::make_unique<Engine>())
{
    jassert(order >= 1 && order <= 24);
    // Plan creation and destruction both go through the shared planner, so both hold the planning
    // mutex.
    const std::lock_guard<std::mutex> lock(fftPlannerMutex());

    // FFTW's own allocators give the alignment its planned code expects; the spectrum holds size/2
    // + 1 complex bins.
    engine->time = fftwf_alloc_real(static_cast<size_t>(size));
    engine->spectrum = fftwf_alloc_complex(static_cast<size_t>(getNumBins()));
    const unsigned flags = fftwPlanFlags(size);
    engine->forward = fftwf_plan_dft_r2c_1d(size, engine->time, engine->spectrum, flags);
    engine->inverse = fftwf_plan_dft_c2r_1d(size, engine->spectrum, engine->time, flags);
    timeData = engine->time;
    std::fill(timeData, timeData + size, 0.0f); // measuring leaves garbage
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> lock(fftPlannerMutex());
    fftwf_destroy_plan(engine->forward);
    fftwf_destroy_plan(engine->inverse);
    fftwf_free(engine->time);
    fftwf_free(engine->spectrum);
}

void RealFft::forward(float* real, float* imag) noexcept
{
    fftwf_execute(engine->forward);
    // The plan always runs on the object's own buffers, and the bins are then copied out to the
    // caller's split arrays.
    split(&engine->spectrum[0][0], real, imag, getNumBins());
}

void RealFft::inverse(const float* real, const float* imag) noexcept
{
    interleave(real, imag, &engine->spectrum[0][0], getNumBins());
    fftwf_execute(engine->inverse);
}

const char* RealFft::backendName() noexcept
{
    return "FFTW";
}

#else

// The framework's transform scales its inverse by 1/size; this undoes that.
struct RealFft::Engine
{
    // The interleaved buffer holds 2 x size floats, the room JUCE's real-only transforms work in.
    Engine(int order, int size)
        : fft(order), interleaved(2 * static_cast<size_t>(size)), time(static_cast<size_t>(size))
    {
    }

    juce::dsp::FFT fft;
    std::vector<float> interleaved, time;
};

RealFft::RealFft(int order)
    : size(1 << order), engine(std::make_unique<Engine>(order, 1 << order))
{
    timeData = engine->time.data();
}

RealFft::~RealFft() = default;

void RealFft::forward(float* real, float* imag) noexcept
{
    float* const buffer = engine->interleaved.data();
    // The JUCE transform works in place, so the input is copied first and time() keeps its
    // samples.
    std::copy(timeData, timeData + size, buffer);
    // true asks for only the non-negative-frequency bins, the size/2 + 1 values that split reads.
    engine->fft.performRealOnlyForwardTransform(buffer, true);
    split(buffer, real, imag, getNumBins());
}

void RealFft::inverse(const float* real, const float* imag) noexcept
{
    float* const buffer = engine->interleaved.data();
    interleave(real, imag, buffer, getNumBins());
    engine->fft.performRealOnlyInverseTransform(buffer);

    const auto scale = static_cast<float>(size);
    // For size 1024, JUCE returns x/1024, and this factor restores 1024 x to match the FFTW
    // backend.
    for (int i = 0; i < size; ++i)
        timeData[i] = buffer[i] * scale;
}

const char* RealFft::backendName() noexcept
{
    return "JUCE fallback";
}

#endif
} // namespace rd
