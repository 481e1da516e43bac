#pragma once

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace harness
{
// Plays silence in blocks of the given size until the designer's responses of
// firLength taps run in both direct paths (or a generous timeout passes: a
// loaded machine, or ThreadSanitizer, designs slowly), then settleSamples more
// so the convolver's crossfade is over.
inline ::testing::AssertionResult settleLinearPhase(ResonidaProcessor& p, int firLength, int block, int settleSamples)
{
    auto& eq = p.linearPhaseEq;
    const auto installed = [&] {
        return eq.getDesignCount() > 0 && eq.getActiveResponseLength(0) == firLength
               && eq.getActiveResponseLength(3) == firLength;
    };
    const auto playSilence = [&](int samples) {
        juce::AudioBuffer<float> silence(2, samples);
        silence.clear();
        processInBlocks(p, silence, block);
    };

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (! installed())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "no design of " << firLength << " taps arrived; path 0 runs "
                                                 << eq.getActiveResponseLength(0) << " taps";
        playSilence(block);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    playSilence(settleSamples);
    return ::testing::AssertionSuccess();
}
} // namespace harness
