/*
 * Paints the gain scope: a backdrop cached by size, then mirrored input and output level bands,
 * the gain-reduction line, time ticks, the triggered measurement, a legend and the test-tone
 * warning. Column data, ticks and the measurement come from compview functions that read the
 * processor's meter rings. scanForHits copies the page's trigger fields into a TriggerState and
 * back, so each timer call resumes the scan where the last one stopped. ScopePlot fixes the one
 * plot rectangle that both the backdrop and the traces use, so the grid and scale line up with the
 * data.
 */
#include "editor/pages/CompressorPage.h"

#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"
#include "processor/ResonidaProcessor.h"

#include <cmath>

namespace
{
// Level runs are common (a steady tone, silence, no reduction): a point that
// only extends a horizontal run moves the run's end instead of adding a
// vertex, which draws the same line with far less stroking and filling work.
void addTracePoint(std::vector<juce::Point<float>>& points, juce::Point<float> p)
{
    const auto n = points.size();
    // A point joins a run only when the last two points already share its y, so the run's first
    // vertex stays put; e.g. (0,5),(1,5) followed by (2,5) leaves (0,5),(2,5).
    if (n >= 2 && points[n - 1].y == p.y && points[n - 2].y == p.y)
        points[n - 1].x = p.x;
    else
        points.push_back(p);
}

// A closed trace through the points and back through their mirror image about
// the centre line, so a level reads as a band around it.
juce::Path mirroredTrace(const std::vector<juce::Point<float>>& points, float midY)
{
    juce::Path path;
    if (points.empty())
        return path;
    path.startNewSubPath(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    // The return leg walks the points backwards at 2·midY − y, so the lower edge mirrors the upper
    // one and a level sitting on midY has no thickness.
    for (auto it = points.rbegin(); it != points.rend(); ++it)
        path.lineTo(it->x, 2.0f * midY - it->y);
    path.closeSubPath();
    return path;
}
} // namespace

void CompressorPage::scanForHits()
{
    // All three fields are copied in and all three written back, so the next call resumes from
    // scanPosition and keeps counting quiet entries across calls.
    compview::TriggerState state { triggerIndex, scanPosition, belowCount };
    compview::scanForHits(state, processor.compMeters, processor.currentSampleRate.load(std::memory_order_relaxed),
                          scopeLengthBox.getSelectedItemIndex(), rd::valueOf(processor.compParams[rd::CompCol::thresh]),
                          rd::valueOf(processor.compParams[rd::CompCol::drive]));
    triggerIndex = state.index;
    scanPosition = state.scanPosition;
    belowCount = state.belowCount;
}

namespace
{
// The plot sits below the row of scope controls, with the reduction scale on
// its right and the time labels under it.
struct ScopePlot
{
    float left, top, width, height;
    float right() const { return left + width; }
    float bottom() const { return top + height; }
    float midY() const { return top + height / 2.0f; }
};

ScopePlot scopePlot(juce::Rectangle<float> area, int controlRowHeight)
{
    ScopePlot p;
    // A 14 px margin sits on each side; e.g. a 400 by 200 area at the origin with a 24 px control
    // row gives left 14, top 52, width 342 and height 118.
    p.left = area.getX() + 14.0f;
    p.top = area.getY() + 14.0f + (float) controlRowHeight + 14.0f;
    // 30 px on the right hold the reduction scale and 16 px at the bottom hold the time labels;
    // width and height clamp to zero on a small area.
    p.width = juce::jmax(juce::jmax(area.getWidth() - 28.0f, 0.0f) - 30.0f, 0.0f);
    p.height = juce::jmax(area.getY() + 14.0f + juce::jmax(area.getHeight() - 28.0f, 0.0f) - p.top - 16.0f, 0.0f);
    return p;
}
} // namespace

// What depends only on the area's size: the background, the title, the level
// grid, the reduction scale and the centre line.
void CompressorPage::drawScopeBackdrop(juce::Graphics& g) const
{
    const auto area = scopeArea.toFloat();
    drawGraphArea(g, area);

    g.setColour(juce::Colours::white);
    g.setFont(glass::boldFont(12.0f));
    g.drawText("GAIN SCOPE", juce::Rectangle<float>(area.getX() + 14.0f, area.getY() + 8.0f,
                                                    juce::jmax(area.getWidth() - 28.0f, 0.0f), 16.0f),
               juce::Justification::topLeft, true);

    const auto plot = scopePlot(area, scopeControlRow.getHeight());
    const float half = plot.height / 2.0f;
    const float midY = plot.midY();
    g.setFont(juce::Font(9.5f));
    // Grid lines at 20% steps of the half height, above and below the centre line; with levelY's
    // 60 dB range each step is 12 dB.
    if (plot.width > 0.0f)
    {
        g.setColour(juce::Colour(0x10ffffffu));
        for (const float f : { 0.2f, 0.4f, 0.6f, 0.8f, 1.0f })
            for (const float y : { midY - f * half, midY + f * half })
                g.fillRect(juce::Rectangle<float>(plot.left, std::trunc(y), plot.width, 1.0f));
    }

    g.setColour(juce::Colour(0x99ff375fu));
    // These heights follow reductionY in drawScope: -24 dB spans the whole plot height, so -6 dB
    // sits a quarter of the way down.
    const std::pair<const char*, float> scale[] = { { "-6", plot.top + 0.25f * plot.height },
                                                    { "-12", midY },
                                                    { "-18", plot.top + 0.75f * plot.height },
                                                    { "-24", plot.bottom() } };
    for (const auto& [text, y] : scale)
        g.drawText(text, juce::Rectangle<float>(plot.right() + 3.0f, y - 6.0f, 28.0f, 12.0f),
                   juce::Justification::centredLeft, true);

    if (plot.width > 0.0f)
    {
        g.setColour(juce::Colour(0x22ffffffu));
        g.fillRect(juce::Rectangle<float>(plot.left, std::trunc(midY), plot.width, 1.0f));
    }
}

void CompressorPage::drawScope(juce::Graphics& g)
{
    // The key is built from the scope area and the control row height, the only inputs
    // drawScopeBackdrop depends on.
    scopeBackdrop.draw(g, scopeArea.toFloat(),
                       EqGraphLayer::makeKey(scopeArea.getX(), scopeArea.getY(), scopeArea.getWidth(),
                                             scopeArea.getHeight(), scopeControlRow.getHeight()),
                       [this](juce::Graphics& layer) { drawScopeBackdrop(layer); });

    const auto plot = scopePlot(scopeArea.toFloat(), scopeControlRow.getHeight());
    const float plotLeft = plot.left, plotTop = plot.top, plotW = plot.width, plotH = plot.height;
    const float plotRight = plot.right(), plotBottom = plot.bottom();
    const float half = plotH / 2.0f;
    const float midY = plot.midY();
    const juce::Rectangle<float> plotArea(plotLeft, plotTop, plotW, plotH);

    // Levels fill the upper half, mirrored below; the reduction hangs from the top.
    const auto levelY = [&](float dB) { return midY - juce::jlimit(0.0f, 1.0f, (dB + 60.0f) / 60.0f) * half; };
    // 0 dB or any positive value sits at the top, -24 dB or deeper at the bottom.
    const auto reductionY = [&](float dB) { return plotTop + juce::jlimit(0.0f, 1.0f, dB / -24.0f) * plotH; };
    const juce::Font small(9.5f);

    const auto& meters = processor.compMeters;
    const bool triggerOn = triggerButton.getToggleState();
    const auto view = compview::scopeView(meters.historyWriteCount.load(std::memory_order_relaxed),
                                          processor.currentSampleRate.load(std::memory_order_relaxed),
                                          scopeLengthBox.getSelectedItemIndex(), triggerOn, triggerIndex);

    // One column per pixel of plot width; below 3 px two columns are still asked for.
    compview::scopeColumns(meters, view, plotW >= 3.0f ? (int) plotW : 2, scopeColumnCache);
    inputPoints.clear();
    outputPoints.clear();
    reductionPoints.clear();
    bool outputShows = false;
    for (size_t j = 0; j < scopeColumnCache.size(); ++j)
    {
        const auto& column = scopeColumnCache[j];
        const float x = plotLeft + (float) j;
        const float outputY = levelY(column.outDb);
        // The outline is stroked only when some output column rises more than half a pixel above
        // the centre line, so silent output draws no bright line along it.
        outputShows = outputShows || outputY < midY - 0.5f;
        addTracePoint(inputPoints, { x, levelY(column.inDb) });
        addTracePoint(outputPoints, { x, outputY });
        addTracePoint(reductionPoints, { x, reductionY(column.reductionDb) });
    }
    juce::Path reduction;
    // Unlike the levels, the reduction is an open line, not a mirrored band.
    for (size_t i = 0; i < reductionPoints.size(); ++i)
    {
        if (i == 0)
            reduction.startNewSubPath(reductionPoints[i]);
        else
            reduction.lineTo(reductionPoints[i]);
    }

    g.setColour(juce::Colour(0x1fffffffu));
    g.fillPath(mirroredTrace(inputPoints, midY));
    const auto output = mirroredTrace(outputPoints, midY);
    g.setColour(juce::Colour(0x730a84ffu));
    g.fillPath(output);
    if (outputShows)
    {
        g.setColour(juce::Colour(0xcc4fa7ffu));
        g.strokePath(output, juce::PathStrokeType(1.0f));
    }

    // Shown only in the live view with the compressor on, when the loudest input over the last
    // half second is below -80 dB.
    if (compview::recentInputDb(meters, view) < -80.0f && !triggerOn && isCompressorOn())
    {
        g.setColour(juce::Colour(0x99ffffffu));
        g.setFont(juce::Font(13.0f));
        g.drawText("No audio coming in. Press play, or try the TEST TONE.", plotArea, juce::Justification::centred,
                   true);
    }

    if (!reduction.isEmpty())
    {
        glass::drawGlow(g, reduction, juce::Colour(0xffff375fu), 1.4f, 1.0f);
        g.setColour(juce::Colour(0xffff6583u));
        g.strokePath(reduction, juce::PathStrokeType(1.8f));
    }

    const double viewMs = view.viewMs();
    // t0 matches the one timeTicks uses, so ticks line up with the columns; e.g. a 500 ms
    // triggered view has t0 = -50 ms and the 0 ms tick lands a tenth of the width in.
    const double t0 = view.triggered ? -0.1 * viewMs : -viewMs;
    g.setFont(small);
    for (const auto& tick : compview::timeTicks(viewMs, view.triggered))
    {
        const float x = plotLeft + (float) ((tick.ms - t0) / viewMs) * plotW;
        g.setColour(juce::Colour(tick.isHit ? 0xb2ff375fu : 0x18ffffffu));
        if (plotH > 0.0f)
            g.fillRect(juce::Rectangle<float>(std::trunc(x), plotTop, 1.0f, plotH));
        g.setColour(juce::Colour(0x77ffffffu));
        g.drawText(tick.label, juce::Rectangle<float>(x - 30.0f, plotBottom + 2.0f, 60.0f, 12.0f),
                   juce::Justification::centred, true);
    }

    if (view.triggered)
    {
        const auto text = compview::measurementText(meters, view, triggerIndex,
                                                    rd::valueOf(processor.compParams[rd::CompCol::thresh]),
                                                    rd::valueOf(processor.compParams[rd::CompCol::drive]));
        g.setColour(juce::Colour(0xd9ffffffu));
        g.setFont(juce::Font(11.0f));
        g.drawText(text, juce::Rectangle<float>(plotLeft + 4.0f, plotBottom - 24.0f, juce::jmax(plotW - 4.0f, 0.0f), 20.0f),
                   juce::Justification::centredLeft, true);
    }

    // The three legend entries sit 70 px apart, starting 250 px left of the plot's right edge.
    const float legendX = plotRight - 250.0f;
    const struct
    {
        juce::uint32 swatch;
        const char* text;
        float width;
    } legend[] = { { 0x66ffffffu, "Input", 56.0f }, { 0xff0a84ffu, "Output", 56.0f }, { 0xffff375fu, "Gain reduction", 86.0f } };
    g.setFont(juce::Font(10.0f));
    for (int i = 0; i < 3; ++i)
    {
        const float x = legendX + 70.0f * (float) i;
        g.setColour(juce::Colour(legend[i].swatch));
        g.fillRoundedRectangle(x, plotTop + 7.0f, 10.0f, 4.0f, 2.0f);
        g.setColour(juce::Colour(0xaaffffffu));
        g.drawText(legend[i].text, juce::Rectangle<float>(x + 14.0f, plotTop + 2.0f, legend[i].width, 14.0f),
                   juce::Justification::centredLeft, true);
    }

    // The warning follows the processor's testToneOn flag, read on each paint.
    if (processor.testToneOn.load())
    {
        g.setColour(juce::Colour(0xffffd60au));
        g.setFont(glass::boldFont(11.0f));
        g.drawText("TEST TONE ON: your audio is replaced", juce::Rectangle<float>(plotLeft, plotTop + 18.0f, plotW, 16.0f),
                   juce::Justification::centredLeft, true);
    }
}
