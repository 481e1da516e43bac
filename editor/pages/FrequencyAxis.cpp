/*
 * Labels grid frequencies and draws the shared frequency grid. Each fixed grid frequency is placed
 * through FrequencyAxis::x() as a faint one-pixel line with a label just inside its bottom edge.
 */
#include "editor/pages/FrequencyAxis.h"

namespace pages
{
juce::String frequencyLabel(double hz)
{
    // The value is truncated, not rounded: 1500 would show as "1k", but every grid value is a
    // whole multiple.
    return hz >= 1000.0 ? juce::String((int) (hz / 1000.0)) + "k" : juce::String((int) hz);
}

void drawFrequencyGrid(juce::Graphics& g, const FrequencyAxis& axis, juce::Rectangle<int> area,
                       const juce::Font& font)
{
    static constexpr int gridHz[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

    g.setFont(font);
    for (const int hz : gridHz)
    {
        const float x = axis.x(hz);
        // A zero-height area skips the lines but still draws the labels.
        if (area.getHeight() > 0)
        {
            g.setColour(juce::Colour(0x14ffffffu));
            // x is truncated to a whole pixel so each 1 px line covers a single column.
            g.fillRect((float) (int) x, (float) area.getY(), 1.0f, (float) area.getHeight());
        }
        g.setColour(juce::Colour(0x66ffffffu));
        const juce::Rectangle<float> labelArea(x + 3.0f, (float) area.getBottom() - 16.0f, 40.0f, 14.0f);
        g.drawText(frequencyLabel(hz), labelArea, juce::Justification::centredLeft, true);
    }
}
} // namespace pages
