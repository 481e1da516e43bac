#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace testsignals
{
// Uniform white noise in [-amplitude, amplitude], the same for the same seed.
inline std::vector<float> seededNoise(std::size_t length, float amplitude, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> x(length);
    for (auto& v : x)
        v = dist(gen);
    return x;
}
} // namespace testsignals
