#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

// Turns sampled curves into path segments without the points that lie within
// a fraction of a pixel of the straight line through their kept neighbours
// (Douglas-Peucker). The graph samples every curve every 2 px, but most of a
// band's response is flat or gently bent; stroking and filling cost grows with
// the number of segments, and the glow painters stroke every curve several
// times per frame, so dropping the points that change nothing visible keeps
// a full graph within its frame budget.
class EqGraphPolyline
{
public:
    explicit EqGraphPolyline(float tolerancePx) : tolerance(tolerancePx) {}

    // Appends points first..last (inclusive) of the curve to the path, as a new
    // sub-path or continuing the current one. The x values must increase.
    void append(juce::Path& path, const float* xs, const float* ys, int first, int last, bool newSubPath)
    {
        if (last < first)
            return;
        markKept(xs, ys, first, last);
        if (newSubPath)
            path.startNewSubPath(xs[first], ys[first]);
        else
            path.lineTo(xs[first], ys[first]);
        for (int i = first + 1; i <= last; ++i)
            if (keep[(size_t) i] != 0)
                path.lineTo(xs[i], ys[i]);
    }

    // How many of points first..last the last append kept (for tests).
    int keptCount(int first, int last) const
    {
        int n = 0;
        for (int i = first; i <= last; ++i)
            n += keep[(size_t) i] != 0 ? 1 : 0;
        return n;
    }

private:
    void markKept(const float* xs, const float* ys, int first, int last)
    {
        if (keep.size() < (size_t) last + 1)
            keep.resize((size_t) last + 1);
        std::fill(keep.begin() + first, keep.begin() + last + 1, (char) 0);
        keep[(size_t) first] = 1;
        keep[(size_t) last] = 1;

        stack.clear();
        stack.push_back(first);
        stack.push_back(last);
        while (!stack.empty())
        {
            const int b = stack.back();
            stack.pop_back();
            const int a = stack.back();
            stack.pop_back();
            if (b - a < 2)
                continue;

            const float dx = xs[b] - xs[a];
            const float dy = ys[b] - ys[a];
            const float length = std::sqrt(dx * dx + dy * dy);
            float worst = 0.0f;
            int worstAt = -1;
            for (int i = a + 1; i < b; ++i)
            {
                const float d = length > 0.0f ? std::abs(dy * (xs[i] - xs[a]) - dx * (ys[i] - ys[a])) / length
                                              : std::hypot(xs[i] - xs[a], ys[i] - ys[a]);
                if (d > worst)
                {
                    worst = d;
                    worstAt = i;
                }
            }
            if (worst > tolerance)
            {
                keep[(size_t) worstAt] = 1;
                stack.push_back(a);
                stack.push_back(worstAt);
                stack.push_back(worstAt);
                stack.push_back(b);
            }
        }
    }

    float tolerance;
    std::vector<char> keep;
    std::vector<int> stack;
};
