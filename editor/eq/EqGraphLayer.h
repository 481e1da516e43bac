#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

// One piece of a display (a band's lit curve, a node's orb, a page's
// background) drawn once into an image and copied on later paints while the
// inputs it was drawn from stay the same. The EQ graph and the pages repaint
// many times a second and most ticks change only a meter or the analyzer, and
// during a drag only the dragged parts, so most pieces are copied rather than
// drawn.
//
// The image sits on whole device pixels, so copying it puts every pixel where
// drawing directly would have put it; the only difference is the rounding of
// blending into a layer first.
class EqGraphLayer
{
public:
    // What a piece was drawn from: compared word by word, never hashed. A piece
    // that depends on more than a few values passes any sequence of them
    // instead (a std::vector<float>, say), compared the same way.
    using Key = std::array<std::uint32_t, 8>;

    enum class Kind
    {
        // Mostly transparent (a curve, an orb with its halo): only the parts
        // with something in them are kept.
        translucent,
        // Covers its whole area: kept without alpha, so copying it is a plain
        // copy rather than a blend.
        opaque,
        // Opaque and changing only with the size (a display's gradient and
        // grid): drawn into the image from the first paint on.
        backdrop
    };

    EqGraphLayer() = default;
    explicit EqGraphLayer(Kind layerKind) : kind(layerKind) {}

    template <typename... Values>
    static Key makeKey(Values... values)
    {
        static_assert(sizeof...(Values) <= std::tuple_size<Key>::value, "too many key values");
        Key key {};
        size_t i = 0;
        ((key[i++] = toWord(values)), ...);
        return key;
    }

    // Draws the piece: paintPiece(g) draws it in the graph's or page's
    // coordinates. `area` (in the same coordinates) must hold everything
    // paintPiece draws, and an opaque piece must cover all of it. A piece that
    // changed since the last paint is drawn directly, as it is likely to
    // change again (a dragged band, a dynamic band with audio running); one
    // that stayed the same over two paints is drawn into the layer once and
    // copied from then on. A backdrop is always copied.
    template <typename KeyValues = Key, typename PaintPiece>
    void draw(juce::Graphics& g, juce::Rectangle<float> area, const KeyValues& key, PaintPiece&& paintPiece)
    {
        if (kind == Kind::backdrop && area.isEmpty())
            return;
        if (drawsDirectly(g, area, key))
        {
            paintPiece(g);
            return;
        }
        copyFromLayer(g, lastArea, lastScale, graphicsRender(paintPiece));
    }

    // The same for a piece drawn straight into an image's pixels (the EQ
    // graph's curves): paintPiece(g, target) draws it through the graphics
    // context g or into target, an image with its scale, the device position
    // of its top-left pixel and the pixels that may change, as in
    // curveraster::Target. `direct` is where a piece drawn directly goes and
    // where the layer is copied to, and g must draw into the same image.
    template <typename Target, typename KeyValues, typename PaintPiece>
    void drawPixels(juce::Graphics& g, const Target& direct, juce::Rectangle<float> area, const KeyValues& key,
                    PaintPiece&& paintPiece)
    {
        if (drawsDirectly(g, area, key))
        {
            paintPiece(g, direct);
            return;
        }
        copyFromLayerInto(direct, lastArea, lastScale, pixelRender<Target>(paintPiece));
    }

    // Draws the piece from the layer without asking what it was drawn from,
    // drawing it into the layer first when the layer is empty or the area or
    // the scale moved: for a group of pieces whose own keys all stayed the
    // same since the last paint, so that the group is copied as one image.
    template <typename PaintPiece>
    void drawCached(juce::Graphics& g, juce::Rectangle<float> area, PaintPiece&& paintPiece)
    {
        lastKey.clear();
        rememberPlace(g, area, true);
        copyFromLayer(g, lastArea, lastScale, graphicsRender(paintPiece));
    }

    // drawCached for a group of pieces drawn as drawPixels draws them.
    template <typename Target, typename PaintPiece>
    void drawCachedPixels(juce::Graphics& g, const Target& direct, juce::Rectangle<float> area, PaintPiece&& paintPiece)
    {
        lastKey.clear();
        rememberPlace(g, area, true);
        copyFromLayerInto(direct, lastArea, lastScale, pixelRender<Target>(paintPiece));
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
    // Whether the piece is drawn directly this time: it changed since the
    // last paint (or moved), and it is not a backdrop.
    template <typename KeyValues>
    bool drawsDirectly(juce::Graphics& g, juce::Rectangle<float> area, const KeyValues& key)
    {
        const bool sameKey = rememberKey(key);
        const bool samePlace = rememberPlace(g, area, sameKey);
        if (samePlace)
            return false;
        return kind != Kind::backdrop;
    }

    // Keeps the piece's device area and scale for this paint; forgets the
    // layer when they moved or `stillValid` is false. Returns whether the layer stays.
    bool rememberPlace(juce::Graphics& g, juce::Rectangle<float> area, bool stillValid)
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto device = (area * scale).getSmallestIntegerContainer();
        const bool same = stillValid && scale == lastScale && device == lastArea;
        lastScale = scale;
        lastArea = device;
        if (!same)
            invalidate();
        return same;
    }

    static juce::AffineTransform toLayer(juce::Rectangle<int> device, float scale)
    {
        return juce::AffineTransform::scale(scale).translated((float) -device.getX(), (float) -device.getY());
    }

    // What draws a piece into a fresh layer image: through a graphics
    // context, or (pixelRender) into the image's pixels as well.
    template <typename PaintPiece>
    static auto graphicsRender(PaintPiece& paintPiece)
    {
        return [&paintPiece](juce::Image& image, juce::Rectangle<int> device, float scale) {
            juce::Graphics layer(image);
            layer.addTransform(toLayer(device, scale));
            paintPiece(layer);
        };
    }

    template <typename Target, typename PaintPiece>
    static auto pixelRender(PaintPiece& paintPiece)
    {
        return [&paintPiece](juce::Image& image, juce::Rectangle<int> device, float scale) {
            juce::Graphics layer(image);
            layer.addTransform(toLayer(device, scale));
            paintPiece(layer, Target { image, scale, device.getPosition(), image.getBounds() });
        };
    }

    template <typename Render>
    void copyFromLayer(juce::Graphics& g, juce::Rectangle<int> device, float scale, Render&& render)
    {
        if (device.isEmpty())
            return;
        makeTiles(device, scale, render);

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

    // The same, blending the tiles straight into a pixel target with
    // pasteImage(target, image, devicePosition), found with the target's type.
    template <typename Target, typename Render>
    void copyFromLayerInto(const Target& target, juce::Rectangle<int> device, float scale, Render&& render)
    {
        jassert(kind == Kind::translucent); // pasting blends, so only translucent pieces go this way
        if (device.isEmpty())
            return;
        makeTiles(device, scale, render);
        for (const auto& tile : tiles)
            pasteImage(target, tile.image, device.getPosition() + tile.offset);
    }

    // Draws the piece into a fresh image and keeps it as tiles, unless the
    // layer still holds it.
    template <typename Render>
    void makeTiles(juce::Rectangle<int> device, float scale, Render& render)
    {
        if (valid)
            return;
        const bool opaque = kind != Kind::translucent;
        juce::Image image(opaque ? juce::Image::RGB : juce::Image::ARGB, device.getWidth(), device.getHeight(), true);
        render(image, device, scale);
        tiles.clear();
        if (opaque)
            tiles.push_back({ image, {} });
        else
            keepVisibleStrips(image);
        valid = true;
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

    // Whether key holds the values of the last paint; keeps them for the next.
    template <typename KeyValues>
    bool rememberKey(const KeyValues& key)
    {
        const auto count = (size_t) std::distance(std::begin(key), std::end(key));
        bool same = count == lastKey.size();
        if (!same)
            lastKey.resize(count);
        size_t i = 0;
        for (const auto value : key)
        {
            const auto word = toWord(value);
            same = same && lastKey[i] == word;
            lastKey[i++] = word;
        }
        return same;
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

    Kind kind = Kind::translucent;
    std::vector<Tile> tiles;
    bool valid = false; // the tiles hold the piece of the last paint
    std::vector<std::uint32_t> lastKey;
    float lastScale = 0.0f;
    juce::Rectangle<int> lastArea;
};
