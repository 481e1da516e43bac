#include "editor/EllipseShadow.h"

#include "editor/GlassPainters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace glass
{
namespace
{
// The mask depends on the ellipse's size and on where it sits within its first
// pixel, not on where that pixel is.
struct MaskKey
{
    float width, height, phaseX, phaseY;
    int radius;

    bool operator==(const MaskKey& o) const
    {
        return std::memcmp(this, &o, sizeof(MaskKey)) == 0;
    }
};

struct Mask
{
    MaskKey key;
    juce::Image image;
    juce::Point<int> origin; // image's top-left relative to the ellipse's first pixel
};

// Kept until the framework shuts down rather than until the library is
// unloaded, which in a plug-in comes after the framework is gone.
class MaskCache final : public juce::DeletedAtShutdown
{
public:
    ~MaskCache() override { clearSingletonInstance(); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(MaskCache)

    const Mask& get(const MaskKey& key)
    {
        for (size_t i = 0; i < masks.size(); ++i)
            if (masks[i].key == key)
            {
                // Most recent at the back, so the oldest goes first when full.
                std::rotate(masks.begin() + (long) i, masks.begin() + (long) i + 1, masks.end());
                return masks.back();
            }

        if (masks.size() >= capacity)
            masks.erase(masks.begin());
        masks.push_back(render(key));
        return masks.back();
    }

private:
    static Mask render(const MaskKey& key)
    {
        // Rendered whole, with the ellipse in the same place within its first
        // pixel as on screen: the framework's shadow of the same path, unclipped.
        const int margin = key.radius + 1;
        const auto span = [](float phase, float size) { return (int) std::ceil(phase + size); };
        const int w = span(key.phaseX, key.width) + 2 * margin;
        const int h = span(key.phaseY, key.height) + 2 * margin;

        juce::Image image(juce::Image::SingleChannel, juce::jmax(1, w), juce::jmax(1, h), true);
        {
            juce::Graphics g(image);
            juce::Path ellipse;
            ellipse.addEllipse((float) margin + key.phaseX, (float) margin + key.phaseY, key.width, key.height);
            drawPathShadow(g, ellipse, juce::Colours::white, key.radius, {});
        }
        return { key, image, { -margin, -margin } };
    }

    static constexpr size_t capacity = 48;
    std::vector<Mask> masks;
};

JUCE_IMPLEMENT_SINGLETON(MaskCache)
} // namespace

void drawEllipseShadow(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, int radius,
                       juce::Point<int> offset)
{
    if (radius <= 0 || !(area.getWidth() > 0.0f && area.getHeight() > 0.0f) || !std::isfinite(area.getX())
        || !std::isfinite(area.getY()) || !std::isfinite(area.getRight()) || !std::isfinite(area.getBottom()))
        return;

    const float left = std::floor(area.getX());
    const float top = std::floor(area.getY());
    const auto& mask = MaskCache::getInstance()->get(
        { area.getWidth(), area.getHeight(), area.getX() - left, area.getY() - top, radius });

    g.setColour(colour);
    g.drawImageAt(mask.image, (int) left + offset.x + mask.origin.x, (int) top + offset.y + mask.origin.y, true);
}
} // namespace glass
