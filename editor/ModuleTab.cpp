/*
 * Draws a header page tab as a TextButton: an outline with rounded top corners and no bottom edge,
 * and the zero-padded page number and the name centred side by side. When the tab is toggled on,
 * it fills and glows in its buttonOnColourId. getIdealWidth and paintButton measure the two texts
 * with the same fonts and the same 4-px gap, so the width the header gives a tab fits exactly what
 * paintButton draws.
 */
#include "editor/ModuleTab.h"

#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"

#include <cmath>

ModuleTab::ModuleTab(const juce::String& name, int pageNumber) : juce::TextButton(name), index(pageNumber) {}

juce::Font ModuleTab::nameFont()
{
    return glass::boldFont(11.0f).withExtraKerningFactor(0.05f);
}

juce::Font ModuleTab::indexFont()
{
    return glass::lightFont(15.0f);
}

float ModuleTab::textWidth(const juce::Font& font, const juce::String& text)
{
    return glass::stringWidth(font, text);
}

int ModuleTab::getIdealWidth() const
{
    const float w1 = textWidth(indexFont(), indexText());
    const float w2 = textWidth(nameFont(), getButtonText());
    // Example: a number 14 px wide and a name 40 px wide give lround(58) + 14 = 72 px.
    return (int) std::lround(w1 + 4.0f + w2) + 14;
}

void ModuleTab::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const auto oc = findColour(juce::TextButton::buttonOnColourId);
    const bool on = getToggleState();

    // The half-pixel inset puts the strokes on pixel centres, and jmax keeps a zero-sized tab from
    // producing a negative rectangle.
    const float rw = juce::jmax(0.0f, w - 1.0f);
    const float rh = juce::jmax(0.0f, h - 0.5f);
    const float right = 0.5f + rw;
    const float bottom = 0.5f + rh;

    juce::Path outline;
    // The outline starts and ends at the bottom corners without joining them, so no line is
    // stroked along the bottom. Only the fill copy is closed.
    outline.startNewSubPath(0.5f, bottom);
    outline.lineTo(0.5f, 8.5f);
    outline.quadraticTo(0.5f, 0.5f, 8.5f, 0.5f);
    outline.lineTo(right - 8.0f, 0.5f);
    outline.quadraticTo(right, 0.5f, right, 8.5f);
    outline.lineTo(right, bottom);

    juce::Path fill(outline);
    fill.closeSubPath();

    const juce::PathStrokeType edge(on ? 1.3f : 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    if (on)
    {
        g.setGradientFill(glass::verticalGradient(oc.withAlpha((juce::uint8) 0x6b), 0.5f,
                                                  oc.withAlpha((juce::uint8) 0x1a), bottom));
        g.fillPath(fill);
        glass::drawGlow(g, outline, oc, 1.0f, 0.7f);
        g.setColour(oc.brighter(0.3f).withAlpha(oc.getAlpha()));
        g.strokePath(outline, edge);
    }
    else
    {
        g.setGradientFill(glass::verticalGradient(juce::Colours::white.withAlpha((juce::uint8) (highlighted ? 0x1a : 0x0d)),
                                                  0.5f, juce::Colour(0x03ffffffu), bottom));
        g.fillPath(fill);
        g.setColour(juce::Colour(highlighted ? 0x4cffffffu : 0x24ffffffu));
        g.strokePath(outline, edge);
    }

    const auto indexFontNow = indexFont();
    const auto nameFontNow = nameFont();
    const float w1 = textWidth(indexFontNow, indexText());
    const float w2 = textWidth(nameFontNow, getButtonText());
    const float total = w1 + 4.0f + w2;
    // Centres the whole number-plus-name block in the tab. If the block is wider than the tab, x0
    // falls left of the edge and both texts run over each side equally.
    const float x0 = 0.5f + (rw - total) * 0.5f;
    // Pressing moves the text down by half a pixel, from y = 1.0 to 1.5.
    const float y0 = 0.5f + (down ? 1.0f : 0.5f);

    g.setFont(indexFontNow);
    g.setColour(on ? oc.brighter(0.6f).withAlpha(oc.getAlpha()) : oc.withAlpha((juce::uint8) (highlighted ? 0xe6 : 0xa6)));
    // Each text rectangle is exactly as wide as its measured string. Ellipsis is off, so the text
    // is never shortened.
    g.drawText(indexText(), juce::Rectangle<float>(x0, y0, w1, rh), juce::Justification::centredLeft, false);

    g.setFont(nameFontNow);
    g.setColour(on ? juce::Colours::white : juce::Colour(highlighted ? 0xffb8c4d2u : 0xd9b8c4d2u));
    g.drawText(getButtonText(), juce::Rectangle<float>(x0 + w1 + 4.0f, y0, w2, rh), juce::Justification::centredLeft,
               false);
}
