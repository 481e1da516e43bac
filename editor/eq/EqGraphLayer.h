#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

// One piece of the EQ graph (a band's lit curve, the composite, a node's orb)
// drawn once into an image and copied on later paints while the inputs it was
// drawn from stay the same. Most ticks change only the analyzer, and during a
// drag only the dragged bands, so most pieces are copied rather than drawn.
//
// The image sits on whole device pixels, so copying it puts every pixel where
// drawing directly would have put it; the only difference is the rounding of
// blending into a transparent layer first.
class EqGraphLayer
{
public:
    // What a piece was drawn from: compared word by word, never hashed.
    using Key = std::array<std::uint32_t, 8>;

    template <typename... Values>
    static Key makeKey(Values... values)
    {
        static_assert(sizeof...(Values) <= std::tuple_size<Key>::value, "too many key values");
        Key key {};
        size_t i = 0;
        ((key[i++] = toWord(values)), ...);
        return key;
    }

    // Draws the piece: paintPiece(g) draws it in the graph's coordinates.
    // `area` (in the same coordinates) must hold everything paintPiece draws.
    // A piece that changed since the last paint is drawn directly, as it is
    // likely to change again (a dragged band, a dynamic band with audio
    // running); one that stayed the same over two paints is drawn into the
    // layer once and copied from then on.
    template <typename PaintPiece>
    void draw(juce::Graphics& g, juce::Rectangle<float> area, const Key& key, PaintPiece&& paintPiece)
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto device = (area * scale).getSmallestIntegerContainer();
        const bool sameAsLastPaint = key == lastKey && scale == lastScale && device == lastArea;
        lastKey = key;
        lastScale = scale;
        lastArea = device;

        if (!sameAsLastPaint)
        {
            invalidate();
            paintPiece(g);
            return;
        }
        if (device.isEmpty())
            return;

        if (!valid)
        {
            image = juce::Image(juce::Image::ARGB, device.getWidth(), device.getHeight(), true);
            {
                juce::Graphics layer(image);
                layer.addTransform(juce::AffineTransform::scale(scale).translated((float) -device.getX(),
                                                                                  (float) -device.getY()));
                paintPiece(layer);
            }
            findTiles();
            valid = true;
        }

        g.setOpacity(1.0f); // images are drawn at the opacity of the current colour
        for (const auto& tile : tiles)
        {
            const int x = device.getX() + tile.offset.x;
            const int y = device.getY() + tile.offset.y;
            if (scale == 1.0f)
                g.drawImageAt(tile.image, x, y);
            else
                g.drawImageTransformed(tile.image,
                                       juce::AffineTransform::translation((float) x, (float) y).scaled(1.0f / scale));
        }
    }

    void invalidate() noexcept
    {
        valid = false;
        tiles.clear();
        image = {};
    }

    // Device pixels the last draw copied (for tests).
    int copiedPixels() const noexcept
    {
        int n = 0;
        for (const auto& tile : tiles)
            n += tile.image.getWidth() * tile.image.getHeight();
        return n;
    }

private:
    // A curve's layer is mostly transparent (a bell spans the whole width but
    // is tall only around its centre), and copying transparent pixels costs as
    // much as copying visible ones, so only the tiles with something in them
    // are kept for copying.
    static constexpr int tileWidth = 64;
    static constexpr int tileHeight = 16;

    struct Tile
    {
        juce::Image image; // shares the layer's pixels
        juce::Point<int> offset;
    };

    void findTiles()
    {
        tiles.clear();
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        for (int ty = 0; ty < image.getHeight(); ty += tileHeight)
        {
            for (int tx = 0; tx < image.getWidth(); tx += tileWidth)
            {
                const auto area = juce::Rectangle<int>(tx, ty, tileWidth, tileHeight).getIntersection(image.getBounds());
                bool any = false;
                for (int y = area.getY(); y < area.getBottom() && !any; ++y)
                {
                    const auto* row = reinterpret_cast<const juce::PixelARGB*>(pixels.getLinePointer(y));
                    for (int x = area.getX(); x < area.getRight() && !any; ++x)
                        any = row[x].getAlpha() != 0;
                }
                if (any)
                    tiles.push_back({ image.getClippedImage(area), area.getPosition() });
            }
        }
    }

    static std::uint32_t toWord(float v)
    {
        std::uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        return w;
    }
    static std::uint32_t toWord(int v) { return (std::uint32_t) v; }
    static std::uint32_t toWord(std::uint32_t v) { return v; }
    static std::uint32_t toWord(bool v) { return v ? 1u : 0u; }

    juce::Image image;
    std::vector<Tile> tiles;
    bool valid = false; // image and tiles hold the piece of the last paint
    Key lastKey {};
    float lastScale = 0.0f;
    juce::Rectangle<int> lastArea;
};
