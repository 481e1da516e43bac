#include "editor/eq/FrameImage.h"

#include <algorithm>
#include <cstring>

namespace
{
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
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(this));
    }

    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override
    {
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

juce::Image makeFrameImage(int width, int height) { return juce::Image(new FourByteRgbPixels(width, height)); }
