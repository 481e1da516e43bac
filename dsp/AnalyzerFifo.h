#pragma once

#include <atomic>
#include <vector>

// Producer: the audio thread, through push(). Consumer: the message thread, through pop().
// Neither side ever blocks or waits for the other; when the ring is full the newest samples are dropped.
class AnalyzerFifo
{
public:
    static constexpr int defaultCapacity = 32768;

    explicit AnalyzerFifo(int capacitySamples = defaultCapacity);

    // Writes the per-sample average of the channels; what does not fit is dropped.
    void push(const float* const* channels, int numChannels, int numSamples) noexcept;

    // Moves up to maxSamples pending samples, oldest first, to dest; returns how many.
    int pop(float* dest, int maxSamples) noexcept;

    int capacity;
    std::atomic<int> readPos { 0 };  // written only by the consumer
    std::atomic<int> writePos { 0 }; // written only by the producer
    std::vector<float> buffer;
};
