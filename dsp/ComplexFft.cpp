/*
 * Wraps one complex FFT size behind a fixed pair of interleaved buffers, built on FFTW when it is
 * available and on the framework's transform otherwise. The constructor plans and allocates. After
 * that, forward() and inverse() only transform input() into output(). The framework build rescales
 * its inverse, so both builds give unscaled results.
 */
#include "dsp/ComplexFft.h"

#include "dsp/FftPlanning.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

#if RESONIDA_HAS_FFTW
 #include <fftw3.h>
#else
 #include <juce_dsp/juce_dsp.h>
#endif

namespace rd
{
#if RESONIDA_HAS_FFTW

// Plans made on the object's own aligned buffers and executed on them alone,
// so that FFTW needs no memory at execution time.
struct ComplexFft::Engine
{
    fftwf_complex* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

ComplexFft::ComplexFft(int order)
    : size(1 << order), engine(std::make_unique<Engine>())
{
    jassert(order >= 1 && order <= 24);
    // FFTW's planner and plan destruction are not thread-safe, so every construction and
    // destruction holds the shared planner mutex.
    const std::lock_guard<std::mutex> lock(fftPlannerMutex());

    // The plans are tied to these exact arrays and are executed on nothing else.
    engine->in = fftwf_alloc_complex(static_cast<size_t>(size));
    engine->out = fftwf_alloc_complex(static_cast<size_t>(size));
    const unsigned flags = fftwPlanFlags(size);
    engine->forward = fftwf_plan_dft_1d(size, engine->in, engine->out, FFTW_FORWARD, flags);
    engine->inverse = fftwf_plan_dft_1d(size, engine->in, engine->out, FFTW_BACKWARD, flags);

    // fftwf_complex is two floats, so each array reads as size interleaved (re, im) pairs.
    inputData = &engine->in[0][0];
    outputData = &engine->out[0][0];
    std::fill(inputData, inputData + 2 * size, 0.0f); // measuring leaves garbage
}

ComplexFft::~ComplexFft()
{
    const std::lock_guard<std::mutex> lock(fftPlannerMutex());
    fftwf_destroy_plan(engine->forward);
    fftwf_destroy_plan(engine->inverse);
    fftwf_free(engine->in);
    fftwf_free(engine->out);
}

void ComplexFft::forward() noexcept
{
    fftwf_execute(engine->forward);
}

void ComplexFft::inverse() noexcept
{
    fftwf_execute(engine->inverse);
}

#else

// The framework's transform scales its inverse by 1/size; this undoes that.
struct ComplexFft::Engine
{
    Engine(int order, int size)
        : fft(order), in(2 * static_cast<size_t>(size)), out(in.size())
    {
    }

    juce::dsp::FFT fft;
    std::vector<float> in, out;
};

ComplexFft::ComplexFft(int order)
    : size(1 << order), engine(std::make_unique<Engine>(order, 1 << order))
{
    inputData = engine->in.data();
    outputData = engine->out.data();
}

ComplexFft::~ComplexFft() = default;

void ComplexFft::forward() noexcept
{
    using Complex = juce::dsp::Complex<float>;
    // Reads the input buffer and writes engine->out, the buffer output() points at; the input is
    // left intact.
    engine->fft.perform(reinterpret_cast<const Complex*>(inputData), reinterpret_cast<Complex*>(engine->out.data()), false);
}

void ComplexFft::inverse() noexcept
{
    using Complex = juce::dsp::Complex<float>;
    engine->fft.perform(reinterpret_cast<const Complex*>(inputData), reinterpret_cast<Complex*>(engine->out.data()), true);
    // Multiplying by size cancels the framework's 1/size, matching FFTW's unscaled backward
    // transform.
    const auto scale = static_cast<float>(size);
    for (auto& v : engine->out)
        v *= scale;
}

#endif
} // namespace rd
