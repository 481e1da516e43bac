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
        copyFromLayer(g, device, scale, paintPiece);
    }

    // Draws the piece from the layer without asking what it was drawn from,
    // drawing it into the layer first when the layer is empty or the area or
    // the scale moved: for a group of pieces whose own keys all stayed the
    // same since the last paint, so that the group is copied as one image.
    template <typename PaintPiece>
    void drawCached(juce::Graphics& g, juce::Rectangle<float> area, PaintPiece&& paintPiece)
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto device = (area * scale).getSmallestIntegerContainer();
        if (scale != lastScale || device != lastArea)
            invalidate();
        lastKey = {};
        lastScale = scale;
        lastArea = device;
        copyFromLayer(g, device, scale, paintPiece);
    }

    void invalidate() noexcept
    {
        valid = false;
        tiles.clear();
    }

    // Device pixels kept for copying (for tests).
    int keptPixels() const noexcept
    {
        int n = 0;
        for (const auto& tile : tiles)
            n += tile.image.getWidth() * tile.image.getHeight();
        return n;
    }

private:
    template <typename PaintPiece>
    void copyFromLayer(juce::Graphics& g, juce::Rectangle<int> device, float scale, PaintPiece& paintPiece)
    {
        if (device.isEmpty())
            return;

        if (!valid)
        {
            juce::Image image(juce::Image::ARGB, device.getWidth(), device.getHeight(), true);
            {
                juce::Graphics layer(image);
                layer.addTransform(juce::AffineTransform::scale(scale).translated((float) -device.getX(),
                                                                                  (float) -device.getY()));
                paintPiece(layer);
            }
            keepVisibleStrips(image);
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

    // A curve's layer is mostly transparent (a bell spans the whole width but
    // is tall only around its centre), and copying transparent pixels costs as
    // much as copying visible ones. So the layer is cut into rows of cells and
    // only the runs of cells with something in them are kept, each as an image
    // of its own: less to copy on every paint and less memory held.
    static constexpr int cellWidth = 64;
    static constexpr int rowHeight = 16;

    struct Tile
    {
        juce::Image image;
        juce::Point<int> offset; // within the layer
    };

    void keepVisibleStrips(const juce::Image& image)
    {
        tiles.clear();
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        auto cellIsEmpty = [&](juce::Rectangle<int> cell) {
            for (int y = cell.getY(); y < cell.getBottom(); ++y)
            {
                const auto* row = reinterpret_cast<const juce::PixelARGB*>(pixels.getLinePointer(y));
                for (int x = cell.getX(); x < cell.getRight(); ++x)
                    if (row[x].getAlpha() != 0)
                        return false;
            }
            return true;
        };

        for (int top = 0; top < image.getHeight(); top += rowHeight)
        {
            int runStart = -1;
            auto keepRun = [&](int end) {
                const auto run = juce::Rectangle<int>(runStart, top, end - runStart, rowHeight)
                                     .getIntersection(image.getBounds());
                tiles.push_back({ image.getClippedImage(run).createCopy(), run.getPosition() });
                runStart = -1;
            };
            for (int left = 0; left < image.getWidth(); left += cellWidth)
            {
                const auto cell = juce::Rectangle<int>(left, top, cellWidth, rowHeight).getIntersection(image.getBounds());
                const bool visible = !cellIsEmpty(cell);
                if (visible && runStart < 0)
                    runStart = left;
                else if (!visible && runStart >= 0)
                    keepRun(left);
            }
            if (runStart >= 0)
                keepRun(image.getWidth());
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

    std::vector<Tile> tiles;
    bool valid = false; // the tiles hold the piece of the last paint
    Key lastKey {};
    float lastScale = 0.0f;
    juce::Rectangle<int> lastArea;
};
