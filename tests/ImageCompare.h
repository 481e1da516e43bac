#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>

namespace imagetest
{
// The largest difference of any colour channel (and of alpha when asked) over
// two images of the same size, in 8-bit levels.
inline int largestChannelDifference(const juce::Image& a, const juce::Image& b, bool includeAlpha = false)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y);
            const auto q = b.getPixelAt(x, y);
            worst = std::max({ worst, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                               std::abs(p.getBlue() - q.getBlue()),
                               includeAlpha ? std::abs(p.getAlpha() - q.getAlpha()) : 0 });
        }
    return worst;
}

inline bool identical(const juce::Image& a, const juce::Image& b)
{
    return largestChannelDifference(a, b, true) == 0;
}
} // namespace imagetest
