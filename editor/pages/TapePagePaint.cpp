/*
 * Paints the tape page: the background and separators, the reel transport, the tone plot, an
 * overlay when tape is off, and the two bottom panels. It also draws the double tracker's band
 * display, the rotor icon and the delay readout. Static parts go through the members of layers,
 * each given a key built from the state it shows and a callback that paints its content. Moving
 * parts such as the tape path, the reel angles and the horns are drawn directly on each paint.
 * prepareToneCurve builds the curve paths ahead of painting and bumps toneCurve.version, which is
 * the curve layer's key. Painting reads rectangles stored by the layout code and the hover and
 * drag state set by mouse handling.
 */
#include "editor/pages/TapePage.h"

#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"
#include "editor/pages/FrequencyAxis.h"
#include "parameters/ChoiceLists.h"
#include "parameters/ParameterText.h"
#include "processor/ResonidaProcessor.h"

#include <cmath>

namespace
{
const juce::Colour tapeOrange(0xffff9f0au);
const juce::Colour adtGreen(0xff00e5b0u);
const juce::Colour rotaryPurple(0xffbf5af2u);

// Number of samples along the tone curve, spaced logarithmically from 20 Hz to 20 kHz.
constexpr int tonePoints = 201;
// Half of the vertical range in dB: the plot spans -9 to +9 dB.
constexpr float toneRangeDb = 9.0f;

void drawTextIn(juce::Graphics& g, const juce::String& text, float x, float y, float w, float h,
                juce::Justification justification)
{
    g.drawText(text, juce::Rectangle<float>(x, y, w, h), justification, true);
}

// Decides whether the tone curve must be rebuilt; a tape setting not compared here will not
// trigger a rebuild when it changes.
bool sameSettings(const rd::TapeSettings& a, const rd::TapeSettings& b)
{
    return a.on == b.on && a.speed == b.speed && a.driveDb == b.driveDb && a.bias == b.bias && a.bump == b.bump
           && a.hfLoss == b.hfLoss && a.wow == b.wow && a.hiss == b.hiss && a.mix == b.mix;
}

// Raw value of the tape on parameter; paint treats 0.5 or less as off.
float tapeOnRaw(const ResonidaProcessor& processor)
{
    return rd::valueOf(processor.tapeParams[rd::TapeCol::on]);
}
} // namespace

void TapePage::paint(juce::Graphics& g)
{
    {
        // The three areas below cover every pixel of their own.
        juce::Graphics::ScopedSaveState state(g);
        // The excluded areas keep the background and separators to the rest of the page; the scope
        // restores the clip afterwards.
        for (const auto& area : { reelArea, toneArea, bottomArea })
            g.excludeClipRegion(area);
        paintBackground(g);
        // Lines under the top bar and above and below the knob strip.
        for (const int y : { topBar.getBottom(), tapeKnobArea.getY(), tapeKnobArea.getBottom() })
            drawHorizontalSeparator(g, y, 0, getWidth());
    }

    // Each area's drawing stays inside it. Clipped to it, a path is traced
    // over that area alone rather than over the bounds of everything being
    // repainted.
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(reelArea);
        paintTransport(g);
    }
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(toneArea);
        // The background layer has an empty key. The curve layer is keyed by toneCurve.version,
        // which changes each time prepareToneCurve rebuilds the curve.
        layers.toneBackground.draw(g, toneArea.toFloat(), {},
                                   [this](juce::Graphics& layer) { paintToneBackground(layer); });
        layers.toneCurve.draw(g, toneArea.toFloat(), EqGraphLayer::makeKey(toneCurve.version),
                              [this](juce::Graphics& layer) { paintToneCurve(layer); });
    }
    // Drawn after the reel and tone areas and before the bottom panels, so it dims just those two.
    if (tapeOnRaw(processor) <= 0.5f)
        paintTapeOffOverlay(g);

    const auto adt = processor.readAdtSettings(false);
    // This scope lasts to the end of paint, so everything drawn below is clipped to bottomArea.
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(bottomArea);
    layers.bottomBackground.draw(g, bottomArea.toFloat(), EqGraphLayer::makeKey(adt.on, adt.rotaryOn),
                                 [&](juce::Graphics& layer) { paintBottomBackground(layer, adt); });

    // The band display with its captions and the handles' glow.
    const auto& d = bandArea;
    const auto bandExtent = bandDisplayExtent().toFloat().withTrimmedBottom(18.0f);
    // Hover and drag are part of the key because they decide which handle is drawn lit.
    const auto key = EqGraphLayer::makeKey(adt.on, adt.bandOnly, adt.lowHz, adt.highHz, hoverHandle, dragHandle);
    layers.bandDisplay.draw(g, bandExtent, key, [&](juce::Graphics& layer) { paintBandDisplay(layer, adt); });

    // Skipped while rotorIcon has no area.
    if (rotorIcon.getWidth() > 0.0f && rotorIcon.getHeight() > 0.0f)
        paintRotorIcon(g, adt.rotaryOn);

    if (adt.on)
    {
        g.setColour(juce::Colour(0xff48ecc6u));
        g.setFont(juce::Font(11.0f));
        // Read with a relaxed atomic load and shown to one decimal, 18 px below the band display,
        // under its frequency labels.
        const float delayMs = processor.doubleTracker.delayMs.load(std::memory_order_relaxed);
        drawTextIn(g, "Copy is " + juce::String(delayMs, 1) + " ms behind", d.getX(), d.getBottom() + 18.0f,
                   d.getWidth(), 16.0f, juce::Justification::centredLeft);
    }
}

void TapePage::paintBottomBackground(juce::Graphics& g, const rd::AdtSettings& adt) const
{
    drawGraphArea(g, bottomArea.toFloat());
    // Each panel is drawn stronger (1.6) while its effect is on and faint (0.6) while off.
    glass::drawPanel(g, adtArea.toFloat(), 14.0f, adtGreen, adt.on ? 1.6f : 0.6f);
    glass::drawPanel(g, rotaryArea.toFloat(), 14.0f, rotaryPurple, adt.rotaryOn ? 1.6f : 0.6f);
}

void TapePage::paintTransport(juce::Graphics& g)
{
    const auto r = reelArea.toFloat();
    const auto panel = r.reduced(14.0f, 12.0f);
    layers.reelBackground.draw(g, r, {}, [&](juce::Graphics& layer) {
        drawGraphArea(layer, r);
        glass::drawPanel(layer, panel, 14.0f, tapeOrange, 0.8f);
    });

    // The radius is limited by the panel height minus 70 px, which leaves room for the head and
    // label, and by 21% of the width. A 452 by 252 panel gives min(91, 95) = 91. Centres sit 1.15
    // radii either side, so the reels are 0.3 radii apart.
    const float radius = juce::jmax(0.0f, juce::jmin((panel.getHeight() - 70.0f) / 2.0f, 0.21f * panel.getWidth()));
    const float cy = panel.getY() + 18.0f + radius;
    const float cx = panel.getCentreX();
    const juce::Point<float> left(cx - 1.15f * radius, cy), right(cx + 1.15f * radius, cy);
    // The head sits 26 px below the reels but stays at least 22 px above the panel bottom.
    const float headY = juce::jmin(cy + radius + 26.0f, panel.getBottom() - 22.0f);

    // The tape leaves the left reel low on its outer side, curves down to the head and runs
    // straight across it, then rises to the right reel.
    juce::Path tape;
    tape.startNewSubPath(left.x - 0.8f * radius, cy + 0.45f * radius);
    tape.quadraticTo(left.x - 0.3f * radius, headY + 4.0f, cx - 26.0f, headY - 9.0f);
    tape.lineTo(cx + 26.0f, headY - 9.0f);
    tape.quadraticTo(right.x + 0.3f * radius, headY + 4.0f, right.x + 0.62f * radius, cy + 0.5f * radius);
    g.setColour(juce::Colour(0xff6b4a35u));
    g.strokePath(tape, juce::PathStrokeType(3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    // The glow grows with levelHold and is capped at 1.25.
    glass::drawGlow(g, tape, tapeOrange, 0.8f, 0.25f + juce::jmin(2.0f * levelHold, 1.0f));

    // The left reel is drawn fuller (0.86 of the radius against 0.55) and the right one turns 1.4
    // times as fast.
    drawReel(g, layers.leftReel, layers.leftHub, left, radius, 0.86f * radius, reelAngle);
    drawReel(g, layers.rightReel, layers.rightHub, right, radius, 0.55f * radius, 1.4f * reelAngle);

    const juce::Rectangle<float> head(cx - 28.0f, headY - 9.0f, 56.0f, 18.0f);
    g.setGradientFill(glass::verticalGradient(juce::Colour(0xffd8dde3u), head.getY(), juce::Colour(0xff6d747cu),
                                              head.getBottom()));
    g.fillRoundedRectangle(head, 5.0f);
    juce::Path gap;
    gap.addRoundedRectangle(cx - 20.0f, headY - 3.0f, 40.0f, 6.0f, 3.0f);
    glass::drawGlow(g, gap, tapeOrange, 1.5f, juce::jmin(1.0f, 0.15f + 3.0f * levelHold));

    const int speed = rd::choiceIndex(processor.tapeParams[rd::TapeCol::speed]);
    g.setColour(juce::Colour(0xccffffffu));
    g.setFont(glass::boldFont(12.0f));
    // The speed index is checked against the list, so an out-of-range choice shows no text.
    drawTextIn(g, speed >= 0 && speed < rd::tapeSpeedNames.size() ? rd::tapeSpeedNames[speed] : juce::String(),
               panel.getX() + 14.0f, panel.getY() + 10.0f, juce::jmax(0.0f, panel.getWidth() - 28.0f), 16.0f,
               juce::Justification::topLeft);
}

void TapePage::drawReel(juce::Graphics& g, ReelFlange& flange, EqGraphLayer& hubLayer, juce::Point<float> centre,
                        float radius, float packRadius, float angle)
{
    // The flange is drawn at the given angle on every call; only the hub goes through a keyed
    // layer.
    flange.draw(g, centre, radius, packRadius, angle);

    // The hub does not turn; its glow and shadow reach past it.
    const auto hub = juce::Rectangle<float>(0.32f * radius, 0.32f * radius).withCentre(centre);
    // The layer bounds extend 0.4 radii plus 16 px past the hub to hold the glow and shadow.
    hubLayer.draw(g, hub.expanded(0.4f * radius + 16.0f), {},
                  [&](juce::Graphics& layer) { glass::drawOrb(layer, hub, tapeOrange, false, false); });
}

// The curve changes only with the tape settings, the rate and the size, so it
// is evaluated again only when one of them moved.
void TapePage::prepareToneCurve()
{
    const auto settings = processor.readTapeSettings(false);
    const double rate = processor.currentSampleRate.load(std::memory_order_relaxed);
    // Falls back to 48 kHz while the processor has no rate yet.
    const double sampleRate = rate > 0.0 ? rate : 48000.0;

    const auto plot = tonePlot();

    // The plot follows toneArea, so a resize also triggers a rebuild.
    if (toneCurve.valid && toneCurve.plot == plot && toneCurve.sampleRate == sampleRate
        && sameSettings(toneCurve.settings, settings))
        return;

    const auto filters = rd::designTapeFilters(settings, sampleRate);
    const float mid = plot.getCentreY();
    // 0 dB sits at the plot's centre and ±9 dB at its edges: on a plot 200 high, +4.5 dB is 50 px
    // above the middle.
    const auto yOf = [&](float dB) { return mid - (dB / toneRangeDb) * plot.getHeight() / 2.0f; };
    const auto dBOf = [sampleRate](const rd::BiquadCascade& c, double hz) {
        // Magnitude is floored at 1e-9, which is -180 dB, so log10 never sees zero.
        return 20.0 * std::log10(juce::jmax(1e-9, c.magnitudeAt(hz, sampleRate)));
    };

    toneCurve.curve.clear();
    for (int i = 0; i < tonePoints; ++i)
    {
        const double hz = 20.0 * std::pow(1000.0, i / (double) (tonePoints - 1));
        // Adding the stages' dB equals the dB of their combined magnitude; the sum is clamped to
        // ±9 so the curve stays inside the plot.
        const double level = dBOf(filters.bump, hz) + dBOf(filters.lowCut, hz) + dBOf(filters.highCut, hz);
        const juce::Point<float> point(bandX(plot, hz), yOf((float) juce::jlimit(-9.0, 9.0, level)));
        if (i == 0)
            toneCurve.curve.startNewSubPath(point);
        else
            toneCurve.curve.lineTo(point);
    }
    // The fill copies the curve and closes it along the 0 dB line, so the shading lies between the
    // curve and 0 dB.
    toneCurve.fill = toneCurve.curve;
    toneCurve.fill.lineTo(plot.getRight(), mid);
    toneCurve.fill.lineTo(plot.getX(), mid);
    toneCurve.fill.closeSubPath();

    toneCurve.plot = plot;
    toneCurve.bumpHz = filters.bumpHz;
    toneCurve.highCutHz = filters.highCutHz;
    toneCurve.settings = settings;
    toneCurve.sampleRate = sampleRate;
    toneCurve.valid = true;
    ++toneCurve.version;
}

juce::Rectangle<float> TapePage::tonePlot() const
{
    const auto b = toneArea.toFloat();
    // The 40 px at each side hold the dB labels and 32 px at the top hold the title; the 52 px
    // plus 6 px at the bottom hold the frequency labels. Every size is kept from going negative.
    return { b.getX() + 40.0f, b.getY() + 32.0f, juce::jmax(b.getWidth() - 80.0f, 0.0f),
             juce::jmax(juce::jmax(b.getHeight() - 52.0f, 0.0f) - 6.0f, 0.0f) };
}

// Grid, labels and title: everything of the tone area but the curve.
void TapePage::paintToneBackground(juce::Graphics& g) const
{
    const auto b = toneArea.toFloat();
    drawGraphArea(g, b);
    g.setFont(juce::Font(10.0f));

    const auto plot = tonePlot();
    const float mid = plot.getCentreY();

    for (const double hz : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        const float x = bandX(plot, hz);
        g.setColour(juce::Colour(0x14ffffffu));
        if (plot.getHeight() > 0.0f)
            g.fillRect(juce::Rectangle<float>((float) (int) x, plot.getY(), 1.0f, plot.getHeight()));
        g.setColour(juce::Colour(0x66ffffffu));
        drawTextIn(g, pages::frequencyLabel(hz), x - 20.0f, plot.getBottom() + 4.0f, 40.0f, 14.0f,
                   juce::Justification::centred);
    }

    for (const int dB : { -6, -3, 0, 3, 6 })
    {
        // Same dB-to-y mapping as the curve, so the grid lines match its levels; the 0 dB line is
        // brighter.
        const float y = mid - ((float) dB / toneRangeDb) * plot.getHeight() / 2.0f;
        g.setColour(juce::Colour(dB == 0 ? 0x33ffffffu : 0x14ffffffu));
        if (plot.getWidth() > 0.0f)
            g.fillRect(juce::Rectangle<float>(plot.getX(), (float) (int) y, plot.getWidth(), 1.0f));
        g.setColour(juce::Colour(0x66ffffffu));
        drawTextIn(g, dB > 0 ? "+" + juce::String(dB) : juce::String(dB), plot.getRight() + 4.0f, y - 7.0f, 30.0f,
                   14.0f, juce::Justification::centredLeft);
    }

    // Above the plot, so the curve (held inside the plot) never covers it.
    g.setColour(juce::Colours::white);
    g.setFont(glass::boldFont(12.0f));
    drawTextIn(g, "TONE OF THE TAPE", b.getX() + 14.0f, b.getY() + 8.0f, juce::jmax(b.getWidth() - 28.0f, 0.0f),
               16.0f, juce::Justification::topLeft);
}

void TapePage::paintToneCurve(juce::Graphics& g) const
{
    const auto& plot = toneCurve.plot;
    glass::fillGlassShape(g, toneCurve.fill, toneCurve.curve, juce::Colour(0xffff6ad5u), plot.getCentreY(), 1.0f);

    g.setColour(juce::Colour(0xccffffffu));
    g.setFont(juce::Font(11.0f));
    drawTextIn(g, "Head bump " + rd::formatFrequency(toneCurve.bumpHz), bandX(plot, toneCurve.bumpHz) - 60.0f,
               plot.getY(), 120.0f, 14.0f, juce::Justification::centred);
    // Pulled left so the label, which ends 50 px past this x, never runs beyond the plot's right
    // edge.
    const float highCutX = juce::jmin(plot.getRight() - 50.0f, bandX(plot, toneCurve.highCutHz));
    drawTextIn(g, "HF loss " + rd::formatFrequency(toneCurve.highCutHz), highCutX - 70.0f, plot.getY() + 16.0f,
               120.0f, 14.0f, juce::Justification::centred);
}

void TapePage::paintTapeOffOverlay(juce::Graphics& g) const
{
    juce::Rectangle<int> covered;
    // Union of whichever of the two areas is non-empty; if both are empty the overlay covers
    // nothing.
    for (const auto& area : { reelArea, toneArea })
        if (!area.isEmpty())
            covered = covered.isEmpty() ? area : covered.getUnion(area);

    g.setColour(juce::Colour(0xb0101317u));
    g.fillRect(covered);
    g.setColour(juce::Colour(0xccffffffu));
    g.setFont(juce::Font(15.0f));
    g.drawText("Tape is off. Click \"Tape\" above to turn it on.", covered.toFloat(), juce::Justification::centred,
               true);
}

void TapePage::paintBandDisplay(juce::Graphics& g, const rd::AdtSettings& adt) const
{
    const auto& d = bandArea;
    if (!d.isEmpty())
    {
        g.setGradientFill(glass::verticalGradient(juce::Colour(0xff1e2632u), d.getY(), juce::Colour(0xff0a0d12u),
                                                  d.getBottom()));
        g.fillRect(d);
    }
    g.setFont(juce::Font(9.5f));

    for (const double hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 })
    {
        const float x = bandX(d, hz);
        g.setColour(juce::Colour(0x18ffffffu));
        if (d.getHeight() > 0.0f)
            g.fillRect(juce::Rectangle<float>((float) (int) x, d.getY(), 1.0f, d.getHeight()));
        g.setColour(juce::Colour(0x66ffffffu));
        drawTextIn(g, pages::frequencyLabel(hz), x - 16.0f, d.getBottom() + 2.0f, 32.0f, 12.0f,
                   juce::Justification::centred);
    }

    // Outside band-only mode the highlight spans the whole display and no handles are drawn.
    const float lowX = adt.bandOnly ? bandX(d, adt.lowHz) : d.getX();
    const float highX = adt.bandOnly ? bandX(d, adt.highHz) : d.getRight();
    // The host may store the pair reversed; the highlight then still spans both handles.
    juce::Path span;
    span.addRoundedRectangle(juce::jmin(lowX, highX), d.getY() + 3.0f, std::abs(highX - lowX),
                             juce::jmax(0.0f, d.getHeight() - 6.0f), 6.0f);
    glass::fillGlassShape(g, span, span, adtGreen, d.getBottom(), adt.on ? 0.9f : 0.35f);

    if (adt.bandOnly)
    {
        const float xs[] = { lowX, highX };
        for (int handle = 0; handle < 2; ++handle)
        {
            const float x = xs[handle];
            // A handle is lit while hovered or dragged.
            const bool lit = hoverHandle == handle || dragHandle == handle;
            g.setColour(lit ? juce::Colours::white : juce::Colour(0xb2ffffffu));
            g.drawLine(x, d.getY(), x, d.getBottom(), lit ? 2.5f : 1.5f);
            // A 12 px orb centred vertically on the handle line.
            glass::drawOrb(g, { x - 6.0f, d.getY() + d.getHeight() / 2.0f - 6.0f, 12.0f, 12.0f }, adtGreen, lit,
                           false);
        }
    }

    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(11.0f));
    const auto caption = adt.bandOnly ? "Doubling " + rd::formatFrequency(adt.lowHz) + " to "
                                            + rd::formatFrequency(adt.highHz)
                                      : juce::String("Doubling the whole track");
    drawTextIn(g, caption, d.getX(), d.getY() - 18.0f, d.getWidth(), 16.0f, juce::Justification::centredLeft);
}

void TapePage::paintRotorIcon(juce::Graphics& g, bool cabinetOn)
{
    const auto& q = rotorIcon;
    const auto centre = q.getCentre();
    // Half the icon height, the scale for the horn and hub sizes.
    const float k = q.getHeight() / 2.0f;
    const juce::Colour base = cabinetOn ? rotaryPurple : juce::Colour(0xff808080u);

    layers.rotorBody.draw(g, q.expanded(12.0f), EqGraphLayer::makeKey(cabinetOn), [&](juce::Graphics& layer) {
        juce::Path body;
        body.addEllipse(q);
        glass::fillGlassShape(layer, body, body, base, q.getBottom(), cabinetOn ? 0.7f : 0.3f);
    });

    // Horn and its counterweight, turned by the rotor's angle.
    juce::Path horns;
    // The horn reaches 0.8 k to the right and the counterweight 0.8 k to the left at 0.6 of its
    // width, both from the origin, so the rotation turns them about the icon's centre.
    horns.addTriangle(0.0f, 0.0f, 0.8f * k, -0.32f * k, 0.8f * k, 0.32f * k);
    horns.addTriangle(0.0f, 0.0f, -0.8f * k, -0.192f * k, -0.8f * k, 0.192f * k);
    horns.applyTransform(juce::AffineTransform::rotation(rotorAngle).translated(centre));

    g.setColour(base.brighter(0.4f).withAlpha(cabinetOn ? 1.0f : 0.5f));
    g.fillPath(horns);
    if (cabinetOn)
        glass::drawGlow(g, horns, base, 0.8f, 0.8f);

    const auto hub = juce::Rectangle<float>(0.4f * k, 0.4f * k).withCentre(centre);
    // The hub layer extends 0.8 k plus 16 px past the hub to hold its glow and is redrawn by key
    // only when the cabinet switches on or off.
    layers.rotorHub.draw(g, hub.expanded(0.8f * k + 16.0f), EqGraphLayer::makeKey(cabinetOn),
                         [&](juce::Graphics& layer) { glass::drawOrb(layer, hub, base, false, !cabinetOn); });
}
