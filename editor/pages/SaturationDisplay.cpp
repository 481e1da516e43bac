// What the saturation page paints: the band columns between the crossover
// handles, the veil while the section is off, the picked band's name and the
// preview of its transfer curve.

#include "editor/pages/SaturationPage.h"

#include "dsp/Saturate.h"
#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"
#include "parameters/ChoiceLists.h"
#include "parameters/ParameterText.h"
#include "processor/ResonidaProcessor.h"

#include <cmath>

namespace
{
// Takes at most what is left of r, so the stacked text rows shrink to nothing rather than running
// past the column.
juce::Rectangle<float> takeTop(juce::Rectangle<float>& r, float h)
{
    return r.removeFromTop(juce::jmin(h, r.getHeight()));
}
} // namespace

void SaturationPage::paint(juce::Graphics& g)
{
    paintBackground(g);
    if (getWidth() > 0)
    {
        drawHorizontalSeparator(g, topBarArea.getBottom(), 0, getWidth());
        drawHorizontalSeparator(g, bandStripArea.getY(), 0, getWidth());
    }

    // The display and its key both come from this one read, so the picture matches the values it
    // is keyed on.
    const auto settings = processor.readSaturationSettings(false);
    const auto xo = currentCrossovers();
    // Columns, handles and the off veil go through displayLayer, keyed by displayKey. The band
    // strip and the preview are painted directly on every paint.
    displayLayer.draw(g, graphArea.toFloat(), displayKey(settings, xo), [&](juce::Graphics& layer) {
        paintDisplay(layer, settings, xo);
    });

    paintBandStrip(g);
    paintPreview(g);
}

std::vector<float> SaturationPage::displayKey(const rd::SatSettings& s, const SaturationCrossovers& xo) const
{
    // The key lists every value the display is painted from: the graph rectangle, the on switch,
    // the crossover count, and the selected, hovered and dragged indices. Then come all five
    // crossover slots, and finally style, drive, on and solo for each band, four values per band.
    std::vector<float> key { (float) graphArea.getX(), (float) graphArea.getY(), (float) graphArea.getWidth(),
                         (float) graphArea.getHeight(), s.on ? 1.0f : 0.0f, (float) xo.count,
                         (float) selectedBand, (float) hoverCrossover, (float) dragCrossover };
    key.insert(key.end(), xo.hz.begin(), xo.hz.end());
    for (const auto& band : s.band)
        key.insert(key.end(), { (float) band.style, band.driveDb, band.on ? 1.0f : 0.0f, band.solo ? 1.0f : 0.0f });
    return key;
}

void SaturationPage::paintDisplay(juce::Graphics& g, const rd::SatSettings& settings,
                                  const SaturationCrossovers& xo)
{
    // The gradient, vignette and grid change only with the size.
    backgroundLayer.draw(g, graphArea.toFloat(),
                         EqGraphLayer::makeKey(graphArea.getX(), graphArea.getY(), graphArea.getWidth(),
                                               graphArea.getHeight()),
                         [this](juce::Graphics& layer) {
                             drawGraphArea(layer, graphArea.toFloat());
                             pages::drawFrequencyGrid(layer, axis(), graphArea, juce::Font(11.0f));
                         });
    // Columns go before handles, so each handle line lies over the column edges it separates.
    paintColumns(g, settings, xo);
    paintHandles(g, xo);

    // The veil covers columns and handles alike, dimming the whole graph while the section is off.
    if (!settings.on)
    {
        g.setColour(juce::Colour(0xb0101317u));
        g.fillRect(graphArea);
        g.setColour(juce::Colour(0xccffffffu));
        g.setFont(juce::Font(15.0f));
        g.drawText("Saturation is off. Click \"Saturation\" above to turn it on.", graphArea,
                   juce::Justification::centred, true);
    }
}

void SaturationPage::paintColumns(juce::Graphics& g, const rd::SatSettings& s, const SaturationCrossovers& xo) const
{
    const auto ax = axis();
    const float gx = (float) graphArea.getX();
    const float gy = (float) graphArea.getY();
    const float gw = (float) graphArea.getWidth();
    const float gh = (float) graphArea.getHeight();

    const int count = xo.count + 1;
    bool anySolo = false;
    // Solo is looked for only among the bands in use, so a soloed band beyond the count does not
    // mute the rest.
    for (int i = 0; i < count; ++i)
        anySolo = anySolo || s.band[(size_t) i].solo;

    const float columnTop = gy + 8.0f;
    // The column leaves 8 px above and 22 below. A 300 px graph gives an H of 270 and a bottom at
    // gy + 278.
    const float H = juce::jmax(0.0f, juce::jmax(0.0f, gh - 16.0f) - 14.0f);
    const float columnBottom = columnTop + H;

    for (int i = 0; i < count; ++i)
    {
        const auto& band = s.band[(size_t) i];
        // Band i spans from crossover i-1 to crossover i, using the graph's edges for the first
        // and last bands. Its panel is inset 3 px on each side.
        const float left = i == 0 ? gx : ax.x(xo.hz[(size_t) (i - 1)]);
        const float right = i == xo.count ? gx + gw : ax.x(xo.hz[(size_t) i]);
        const float width = juce::jmax(0.0f, right - left - 6.0f);

        // A band counts as active when it is on and, if any band is soloed, is soloed itself.
        // Inactive bands turn grey and draw at 0.35 intensity.
        const bool active = band.on && (!anySolo || band.solo);
        auto colour = glass::palette(i % 12);
        if (!active)
            colour = colour.withSaturation(0.0f);
        const float intensity = active ? 1.0f : 0.35f;

        glass::drawPanel(g, { left + 3.0f, columnTop, width, H }, 10.0f, colour, i == selectedBand ? 2.5f : 1.0f);

        // 36 dB of drive fills H - 70. With an H of 270, 18 dB gives a 100 px bar, and zero or
        // negative drive draws none.
        const float bar = band.driveDb * (H - 70.0f) / 36.0f;
        if (bar > 0.0f)
        {
            juce::Path p;
            p.addRoundedRectangle(left + 3.0f + width / 2.0f - 7.0f, columnBottom - 10.0f - bar, 14.0f, bar, 7.0f);
            glass::fillGlassShape(g, p, p, colour, columnBottom, intensity);
        }

        juce::String title(i + 1);
        if (band.solo)
            title << "  SOLO";
        if (!band.on)
            title << "  OFF";
        // A style index outside the list shows no style name.
        const auto style = juce::isPositiveAndBelow(band.style, rd::saturationStyles.size())
                               ? rd::saturationStyles[band.style]
                               : juce::String();
        const auto drive = rd::formatDecibels(band.driveDb);

        auto text = juce::Rectangle<float>(left + 6.0f, gy + 12.0f, juce::jmax(0.0f, right - left - 12.0f),
                                           juce::jmax(0.0f, gh - 24.0f));
        const auto centredTop = juce::Justification::centredTop;
        g.setColour(juce::Colour(active ? 0xffffffffu : 0x66ffffffu));
        g.setFont(glass::boldFont(13.0f));
        g.drawText(title, takeTop(text, 18.0f), centredTop, true);
        g.setFont(juce::Font(12.0f));
        g.drawText(style, takeTop(text, 16.0f), centredTop, true);
        g.drawText(drive, takeTop(text, 16.0f), centredTop, true);
    }
}

void SaturationPage::paintHandles(juce::Graphics& g, const SaturationCrossovers& xo) const
{
    const auto ax = axis();
    const float gy = (float) graphArea.getY();
    const float gh = (float) graphArea.getHeight();

    g.setFont(juce::Font(11.0f));
    for (int b = 0; b < xo.count; ++b)
    {
        const float x = ax.x(xo.hz[(size_t) b]);
        // A handle under the pointer or in a drag is drawn opaque and 2.5 px wide. Its frequency
        // label sits centred on the line, 80 px wide, between 20 and 34 px above the bottom.
        const bool lit = b == hoverCrossover || b == dragCrossover;
        g.setColour(juce::Colour(lit ? 0xffffffffu : 0x99ffffffu));
        g.drawLine(x, gy, x, gy + gh, lit ? 2.5f : 1.5f);
        g.drawText(rd::formatFrequency(xo.hz[(size_t) b]), juce::Rectangle<float>(x - 40.0f, gy + gh - 34.0f, 80.0f, 14.0f),
                   juce::Justification::centred, true);
    }
}

void SaturationPage::paintBandStrip(juce::Graphics& g) const
{
    const auto r = bandStripArea.reduced(12, 10);
    // The dot and the label share a column at most 64 px wide at the strip's left. The 14 px dot
    // sits just above the middle, and the label starts at the middle.
    const int w64 = juce::jmin(r.getWidth(), 64);
    const int cx = r.getX() + w64 / 2;
    const int cy = r.getY() + r.getHeight() / 2;

    g.setColour(glass::palette(selectedBand % 12));
    g.fillEllipse((float) (cx - 7), (float) (cy - 19), 14.0f, 14.0f);
    g.setColour(juce::Colours::white);
    g.setFont(glass::boldFont(13.0f));
    g.drawText("BAND " + juce::String(selectedBand + 1), juce::Rectangle<int>(r.getX(), cy, w64, r.getHeight() - r.getHeight() / 2),
               juce::Justification::centredTop, true);
}

void SaturationPage::paintPreview(juce::Graphics& g) const
{
    const auto colour = glass::palette(selectedBand % 12);
    const auto area = previewArea.toFloat();
    const float px = area.getX(), py = area.getY(), pw = area.getWidth(), ph = area.getHeight();

    glass::drawPanel(g, area, 8.0f, colour, 1.0f);
    g.setColour(juce::Colour(0x22ffffffu));
    g.drawLine(px, py + ph / 2.0f, px + pw, py + ph / 2.0f, 1.0f);
    g.drawLine(px + pw / 2.0f, py, px + pw / 2.0f, py + ph, 1.0f);
    // The guides are the horizontal and vertical midlines and the rising diagonal, drawn across
    // the whole panel rather than the 6 px inset the curve uses.
    g.drawLine(px, py + ph, px + pw, py, 1.0f);

    const auto settings = processor.readSaturationSettings(false);
    // The band index is clamped for this lookup only; the colour above uses selectedBand as it
    // stands.
    const auto& band = settings.band[(size_t) juce::jlimit(0, rd::numSatBands - 1, selectedBand)];
    // Drive becomes a linear gain, so 0 dB gives 1 and 6 dB gives about 2. At or below -100 dB the
    // gain is zero, every input is zero, and the curve is flat.
    const float gain = band.driveDb > -100.0f ? std::pow(10.0f, band.driveDb / 20.0f) : 0.0f;

    const float x0 = px + 6.0f;
    const float w0 = juce::jmax(0.0f, pw - 12.0f);
    const float h0 = juce::jmax(0.0f, ph - 12.0f);
    const float mid = py + 6.0f + h0 / 2.0f;

    juce::Path curve;
    for (int k = 0; k <= 100; ++k)
    {
        // 101 points sweep the input from -gain to +gain. The output is clamped to ±1.2 and scaled
        // so that 1.2 reaches the inset's edge, which puts an output of 1 at about 83% of the
        // half-height.
        const float input = (2.0f * (float) k / 100.0f - 1.0f) * gain;
        const float y = juce::jlimit(-1.2f, 1.2f, rd::saturate(band.style, input)) / 1.2f;
        const juce::Point<float> point { x0 + (float) k * w0 / 100.0f, mid - y * h0 / 2.0f };
        if (k == 0)
            curve.startNewSubPath(point);
        else
            curve.lineTo(point);
    }
    g.setColour(colour);
    g.strokePath(curve, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
