/*
 * Paints the modulation page: the background, one panel per source, then a separator, the routing
 * title and its help line along the top of routesArea. Each source panel is painted in two layers.
 * drawSourceFrame paints the glass panel, the "MOD n" title and the scope area with its midline,
 * and it is handed to the panel's frame object to draw. drawSource then strokes the panel's trace
 * straight onto the page over that frame. drawSourceFrame reads only the panel's bounds, scope
 * area and colour.
 */
#include "editor/pages/ModulationPage.h"

#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"

void ModulationPage::paint(juce::Graphics& g)
{
    paintBackground(g);
    for (int n = 0; n < numSources; ++n)
        drawSource(g, n);

    // A zero-width page has nothing to separate. The line sits one pixel above routesArea.
    if (getWidth() > 0)
        drawHorizontalSeparator(g, routesArea.getY() - 1, 0, getWidth());

    const auto titleRow = juce::Rectangle<int>(routesArea.getX() + 12, routesArea.getY(),
                                               juce::jmax(0, routesArea.getWidth() - 24), 28);
    g.setColour(juce::Colours::white);
    g.setFont(glass::boldFont(13.0f));
    g.drawText("ROUTING", titleRow.toFloat(), juce::Justification::centredLeft, true);

    // The help line starts 80 px right of the title, in the same 28 px row, and its width shrinks
    // with the page down to zero.
    const auto helpRow = juce::Rectangle<int>(routesArea.getX() + 92, routesArea.getY(),
                                              juce::jmax(0, routesArea.getWidth() - 104), 28);
    g.setColour(juce::Colour(0x88ffffffu));
    g.setFont(juce::Font(12.0f));
    g.drawText("Pick a source, then what it moves. Amount is how far it moves the knob (negative = opposite "
               "direction).",
               helpRow.toFloat(), juce::Justification::centredLeft, true);
}

void ModulationPage::drawSource(juce::Graphics& g, int source)
{
    auto& panel = sources[(size_t) source];
    panel.frame.draw(g, panel.bounds.toFloat(), {}, [&](juce::Graphics& layer) { drawSourceFrame(layer, source); });

    const auto colour = sourceColour(source);
    // The trace glows: it is first stroked wide at a quarter opacity (0x40 of 255), then thin in
    // full colour over that.
    const juce::PathStrokeType wide(glowWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const juce::PathStrokeType thin(lineWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour(colour.withAlpha((juce::uint8) 0x40));
    g.strokePath(panel.trace, wide);
    g.setColour(colour);
    g.strokePath(panel.trace, thin);
}

void ModulationPage::drawSourceFrame(juce::Graphics& g, int source) const
{
    const auto& panel = sources[(size_t) source];
    const auto b = panel.bounds.toFloat();
    const auto colour = sourceColour(source);

    glass::drawPanel(g, { b.getX() + 6.0f, b.getY() + 6.0f, juce::jmax(0.0f, b.getWidth() - 12.0f),
                          juce::jmax(0.0f, b.getHeight() - 12.0f) },
                     12.0f, colour, 1.0f);

    g.setColour(juce::Colours::white);
    g.setFont(glass::boldFont(13.0f));
    g.drawText("MOD " + juce::String(source + 1),
               juce::Rectangle<float>(b.getX() + 16.0f, b.getY() + 12.0f, juce::jmax(0.0f, b.getWidth() - 32.0f),
                                      20.0f),
               juce::Justification::centredLeft, true);

    const auto s = panel.scopeArea.toFloat();
    drawGraphArea(g, s);
    if (s.getWidth() > 0.0f)
    {
        g.setColour(juce::Colour(0x22ffffffu));
        // The cast to int drops the fraction, so the 1 px midline sits on a whole pixel row. A
        // scope at y 40 that is 61 high puts it at 70 rather than 70.5.
        g.fillRect(juce::Rectangle<float>(s.getX(), (float) (int) (s.getY() + s.getHeight() / 2.0f), s.getWidth(),
                                          1.0f));
    }
}
