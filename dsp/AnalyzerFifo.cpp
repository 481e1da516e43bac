/*
 * Single-producer, single-consumer ring of mono samples: push averages the incoming channels into
 * the ring, and pop copies them out oldest first. Each side loads the other's index, copies in at
 * most two pieces around the wrap, then publishes its own index. One slot always stays empty, so
 * equal indices mean an empty ring.
 */
#include "dsp/AnalyzerFifo.h"

#include <algorithm>

namespace
{
// One pass over the input: mono and stereo get their own loops so the
// compiler can vectorise the common cases.
void writeAverage(float* dst, const float* const* channels, int numChannels, int srcOffset, int count) noexcept
{
    if (numChannels == 1)
    {
        std::copy_n(channels[0] + srcOffset, count, dst);
        return;
    }

    if (numChannels == 2)
    {
        const float* a = channels[0] + srcOffset;
        const float* b = channels[1] + srcOffset;
        for (int i = 0; i < count; ++i)
            dst[i] = (a[i] + b[i]) * 0.5f;
        return;
    }

    const float scale = 1.0f / static_cast<float>(numChannels);
    for (int i = 0; i < count; ++i)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            sum += channels[ch][srcOffset + i];
        dst[i] = sum * scale;
    }
}
} // namespace

// Capacity is at least 2, so at least one slot is usable; buffer is sized from capacity, which the
// class declares before buffer.
AnalyzerFifo::AnalyzerFifo(int capacitySamples)
    : capacity(std::max(2, capacitySamples)),
      buffer(static_cast<size_t>(capacity), 0.0f)
{
}

void AnalyzerFifo::push(const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1)
        return;

    const int read = readPos.load();
    const int write = writePos.load(std::memory_order_relaxed);

    int free = read - write;
    if (free <= 0)
        free += capacity;

    // One slot is held back: capacity 8, read 3 and write 6 give free 5, so at most 4 samples are
    // written and the tail of a longer input is dropped.
    const int toWrite = std::min(free - 1, numSamples);
    int written = 0;

    if (toWrite > 0)
    {
        const int first = std::min(toWrite, capacity - write);
        writeAverage(buffer.data() + write, channels, numChannels, 0, first);

        // The wrapped part stops before read and starts at input offset first; in the example,
        // first is 2, rest is 2 and the new write index is 2.
        const int rest = std::min(toWrite - first, read);
        if (rest > 0)
            writeAverage(buffer.data(), channels, numChannels, first, rest);

        written = first + std::max(rest, 0);
    }

    int next = write + written;
    if (next >= capacity)
        next -= capacity;

    // Publishing after the copy is what keeps the consumer from reading unwritten samples.
    writePos.exchange(next);
}

int AnalyzerFifo::pop(float* dest, int maxSamples) noexcept
{
    const int write = writePos.load();
    const int read = readPos.load(std::memory_order_relaxed);

    // Equal indices count as empty, never full, because push leaves one slot free.
    int ready = write - read;
    if (write < read)
        ready += capacity;

    const int n = std::max(0, std::min(ready, maxSamples));
    if (n == 0)
        return 0;

    const int first = std::min(n, capacity - read);
    std::copy_n(buffer.data() + read, first, dest);
    std::copy_n(buffer.data(), n - first, dest + first);

    int next = read + n;
    if (next >= capacity)
        next -= capacity;

    // Released only after the copy, so the producer never overwrites samples still being read.
    readPos.exchange(next);
    return n;
}
