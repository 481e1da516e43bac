#include "editor/GlassFonts.h"

#include "FontData.h"

namespace glass
{
namespace
{
juce::Font fontFrom(const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font(typeface).withHeight(height);
}
} // namespace

juce::Font boldFont(float height)
{
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor(FontData::LatoBold_ttf, (size_t) FontData::LatoBold_ttfSize);
    return fontFrom(typeface, height);
}

juce::Font lightFont(float height)
{
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor(FontData::LatoLight_ttf, (size_t) FontData::LatoLight_ttfSize);
    return fontFrom(typeface, height);
}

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
