#pragma once

#include <juce_graphics/juce_graphics.h>

// The opaque picture behind a page's display (its gradient, vignette, title
// and grid), which depends only on the display's size: drawn once into an
// image at the device scale and copied on every later paint. A display that
// repaints 30 times a second would otherwise redraw its gradients each time.
//
// Unlike EqGraphLayer, which keeps translucent pieces, the picture covers its
// whole area, so one opaque image holds it and copying needs no blending.
class PageBackdrop
{
public:
    // paintBackdrop(g) draws the picture in the page's coordinates and must
    // cover all of `area`; `extra` is anything else the picture depends on.
    template <typename PaintBackdrop>
    void draw(juce::Graphics& g, juce::Rectangle<int> area, int extra, PaintBackdrop&& paintBackdrop)
    {
        if (area.isEmpty())
            return;

        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto device = (area.toFloat() * scale).getSmallestIntegerContainer();
        if (!image.isValid() || area != lastArea || scale != lastScale || extra != lastExtra)
        {
            lastArea = area;
            lastScale = scale;
            lastExtra = extra;
            image = juce::Image(juce::Image::RGB, device.getWidth(), device.getHeight(), true);
            juce::Graphics layer(image);
            layer.addTransform(juce::AffineTransform::scale(scale).translated((float) -device.getX(),
                                                                              (float) -device.getY()));
            paintBackdrop(layer);
        }

        g.setOpacity(1.0f); // images are drawn at the opacity of the current colour
        if (scale == 1.0f)
            g.drawImageAt(image, device.getX(), device.getY());
        else
            g.drawImageTransformed(image, juce::AffineTransform::translation((float) device.getX(), (float) device.getY())
                                              .scaled(1.0f / scale));
    }

    void invalidate() noexcept { image = {}; }

private:
    juce::Image image;
    juce::Rectangle<int> lastArea;
    float lastScale = 0.0f;
    int lastExtra = 0;
};
