#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

// A part of a page (a display's background, its bands, an orb) drawn once into
// an image and copied on later paints while what it shows stays the same. The
// pages repaint their displays 20 times a second and most ticks change nothing,
// while drawing their gradients afresh costs many times a copy.
//
// The image sits on whole device pixels, so copying it puts every pixel where
// drawing directly would have; what differs is only the rounding of blending
// into a transparent layer first.
class PageLayer
{
public:
    // What the part was drawn from, compared value by value.
    using Key = std::vector<float>;

    // An opaque part (one that covers its whole area) is kept without alpha,
    // so copying it is a plain copy rather than a blend.
    explicit PageLayer(bool isOpaque = false) : opaque(isOpaque) {}

    // Draws the part: paintPart(g) draws it in the page's coordinates, all of it
    // inside area. A part that changed since the last paint is drawn directly,
    // as it is likely to change again (a drag in progress); one that stayed the
    // same over two paints is drawn into the image once and copied from then on.
    template <typename PaintPart>
    void draw(juce::Graphics& g, juce::Rectangle<int> area, Key key, PaintPart&& paintPart)
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto device = (area.toFloat() * scale).getSmallestIntegerContainer();
        const bool sameAsLastPaint = key == lastKey && scale == lastScale && device == lastArea;
        lastKey = std::move(key);
        lastScale = scale;
        lastArea = device;

        if (!sameAsLastPaint)
        {
            image = {};
            paintPart(g);
            return;
        }
        if (device.isEmpty())
            return;

        if (image.isNull())
        {
            image = juce::Image(opaque ? juce::Image::RGB : juce::Image::ARGB, device.getWidth(), device.getHeight(),
                                true);
            juce::Graphics layer(image);
            layer.addTransform(juce::AffineTransform::scale(scale).translated((float) -device.getX(),
                                                                              (float) -device.getY()));
            paintPart(layer);
        }

        g.setOpacity(1.0f); // images are drawn at the opacity of the current colour
        if (scale == 1.0f)
            g.drawImageAt(image, device.getX(), device.getY());
        else
            g.drawImageTransformed(image, juce::AffineTransform::translation((float) device.getX(),
                                                                             (float) device.getY())
                                              .scaled(1.0f / scale));
    }

    // Whether the next paint with an unchanged key copies the image (for tests).
    bool isCached() const noexcept { return image.isValid(); }

private:
    bool opaque;
    juce::Image image;
    Key lastKey;
    float lastScale = 0.0f;
    juce::Rectangle<int> lastArea;
};
