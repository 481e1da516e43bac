/*
 * Creates the image the EQ graph composes each frame in. FourByteRgbPixels reports the RGB format
 * but keeps four bytes per pixel in its own heap block, with a line stride of four times the
 * width. The block is filled with 0xff, so every byte, alpha included, starts at 255 and the frame
 * is opaque white. The framework reaches these bytes through initialiseBitmapData and draws into
 * them with its software renderer. makeFrameImage uses this class only when the layout flag holds
 * and the four-byte format is asked for; otherwise it returns a software ARGB image cleared to
 * white. Sizes below one still get one pixel of storage.
 */
#include "editor/eq/FrameImage.h"

#include <algorithm>
#include <cstring>

namespace
{
// Only built where the rasteriser's kernels may treat its pixels as ARGB.
static_assert(nativeFrameFormat != FrameFormat::fourByteRgb || pixellayout::rgbBytesAsInArgb);

class FourByteRgbPixels : public juce::ImagePixelData
{
public:
    FourByteRgbPixels(int w, int h)
        : juce::ImagePixelData(juce::Image::RGB, w, h), lineStride(4 * std::max(1, w))
    {
        pixels.allocate((size_t) lineStride * (size_t) std::max(1, h), false);
        std::memset(pixels.get(), 0xff, (size_t) lineStride * (size_t) std::max(1, h)); // opaque white, alpha byte set
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Listeners are notified before the context is handed out, since drawing through it will
        // change the pixels.
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(this));
    }

    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // The byte offset of pixel (x, y); for example, x 2, y 1 in a frame 10 px wide gives 8 +
        // 40 = 48. The size counts the bytes from there to the end of the block.
        const size_t offset = (size_t) x * 4 + (size_t) y * (size_t) lineStride;
        bitmap.data = pixels.get() + offset;
        bitmap.size = (size_t) height * (size_t) lineStride - offset;
        bitmap.pixelFormat = juce::Image::RGB;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = 4;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override
    {
        auto* copy = new FourByteRgbPixels(width, height);
        // The copy is owned by a reference-counted pointer before its pixels are filled.
        const juce::ImagePixelData::Ptr owner(copy);
        std::memcpy(copy->pixels.get(), pixels.get(), (size_t) lineStride * (size_t) std::max(1, height));
        return owner;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    const int lineStride;
    juce::HeapBlock<juce::uint8> pixels;
};
} // namespace

juce::Image makeFrameImage(int width, int height, FrameFormat format)
{
    if constexpr (pixellayout::rgbBytesAsInArgb)
        if (format == FrameFormat::fourByteRgb)
            return juce::Image(new FourByteRgbPixels(width, height));

    // The framework's own ARGB pixels; the software type, so that drawing into
    // it is the framework's software renderer on every platform.
    juce::Image image(juce::Image::ARGB, std::max(1, width), std::max(1, height), false, juce::SoftwareImageType());
    image.clear(image.getBounds(), juce::Colours::white);
    return image;
}
