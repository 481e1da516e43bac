#include "editor/GlassFonts.h"

#include "FontData.h"

namespace glass
{
namespace
{
// The faces are parsed once and live until the framework shuts down, not
// until the library is unloaded: a host unloads a plug-in's library after
// the framework is gone, and its glyphs must not outlive it.
class EmbeddedFaces final : public juce::DeletedAtShutdown
{
public:
    ~EmbeddedFaces() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr bold =
        juce::Typeface::createSystemTypefaceFor(FontData::LatoBold_ttf, (size_t) FontData::LatoBold_ttfSize);
    const juce::Typeface::Ptr light =
        juce::Typeface::createSystemTypefaceFor(FontData::LatoLight_ttf, (size_t) FontData::LatoLight_ttfSize);

    JUCE_DECLARE_SINGLETON(EmbeddedFaces, false)
};

JUCE_IMPLEMENT_SINGLETON(EmbeddedFaces)

juce::Font fontFrom(const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font(typeface).withHeight(height);
}
} // namespace

juce::Font boldFont(float height) { return fontFrom(EmbeddedFaces::getInstance()->bold, height); }

juce::Font lightFont(float height) { return fontFrom(EmbeddedFaces::getInstance()->light, height); }

juce::Rectangle<float> stringBounds(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox(0, -1, true);
}

float stringWidth(const juce::Font& font, const juce::String& text)
{
    return stringBounds(font, text).getWidth();
}
} // namespace glass
