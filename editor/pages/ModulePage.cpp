/*
 * Shared painting and set-up helpers for module pages: the plain background fill, one-pixel
 * separators, the gradient graph area with its vignette, and right-aligned caption labels added to
 * the page, with the processor and its parameter tree kept from construction.
 */
#include "editor/pages/ModulePage.h"

#include "editor/GlassPainters.h"
#include "processor/ResonidaProcessor.h"

ModulePage::ModulePage(ResonidaProcessor& p) : processor(p), apvts(p.apvts) {}

void ModulePage::paintBackground(juce::Graphics& g) const
{
    g.fillAll(juce::Colour(backgroundColour));
}

void ModulePage::drawHorizontalSeparator(juce::Graphics& g, int y, int x1, int x2)
{
    g.setColour(juce::Colour(separatorColour));
    // jmin and jmax make the ends order-free. With x1 10 and x2 3 at y 5, it fills x 3 to 10 on
    // row 5 only, and equal ends fill nothing.
    g.fillRect(juce::Rectangle<int>::leftTopRightBottom(juce::jmin(x1, x2), y, juce::jmax(x1, x2), y + 1));
}

void ModulePage::drawVerticalSeparator(juce::Graphics& g, int x, int y1, int y2)
{
    g.setColour(juce::Colour(separatorColour));
    g.fillRect(juce::Rectangle<int>::leftTopRightBottom(x, juce::jmin(y1, y2), x + 1, juce::jmax(y1, y2)));
}

void ModulePage::drawGraphArea(juce::Graphics& g, juce::Rectangle<float> area)
{
    // An empty area has nothing to fill, so it returns before building a gradient.
    if (area.isEmpty())
        return;
    g.setGradientFill(glass::verticalGradient(juce::Colour(0xff1e2632u), area.getY(), juce::Colour(0xff0a0d12u),
                                              area.getBottom()));
    g.fillRect(area);
    glass::drawVignette(g, area);
}

void ModulePage::addCaption(juce::Label& label, const juce::String& text, float fontHeight)
{
    // Sending no notification means setting the caption calls no label listeners.
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centredRight);
    label.setFont(juce::Font(fontHeight));
    addAndMakeVisible(label);
}
