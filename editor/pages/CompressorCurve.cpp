/*
 * Draws the compressor page's transfer-curve display: the static curve with its glass fill, the
 * draggable handles, the live input dot and the gain-reduction meter. It also turns mouse gestures
 * on the handles into parameter writes. Each handle sits where compview maps its input level
 * through the static curve onto the square plot. handleAt picks the nearest handle within 12 px.
 * mouseDown opens the host gestures and records start values, mouseDrag writes start value plus
 * pointer offset, and mouseUp closes the gestures, with dragHandle carrying the drag between these
 * calls. The backdrop, fill and orbs are cached in layers keyed on what they depend on.
 * handlesDrawn collects every orb's reach for curveTickArea to repaint.
 */
#include "editor/pages/CompressorPage.h"

#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"
#include "processor/ResonidaProcessor.h"

#include <cmath>

namespace
{
using Handle = compview::Handle;

const juce::Colour curveColour { 0xff32d7ffu };
const juce::Colour expanderColour { 0xff30d158u };

// Drawn in this order, so the threshold lies on top; hit-tested in the same
// order, so on a tie the later handle of the curve wins.
constexpr Handle handleOrder[] = { Handle::expander, Handle::ratio, Handle::curve, Handle::knee, Handle::threshold };

// The parameters a handle edits, in the order their gestures open.
std::array<const char*, 2> parametersOf(Handle handle)
{
    // Each entry is a parameter ID, and only the expander fills both slots. A nullptr slot makes
    // parameter() return nullptr, so the gesture loops skip it.
    switch (handle)
    {
        case Handle::threshold: return { "comp_thresh", nullptr };
        case Handle::knee: return { "comp_knee", nullptr };
        case Handle::curve: return { "comp_curve", nullptr };
        case Handle::ratio: return { "comp_ratio", nullptr };
        case Handle::expander: return { "comp_ethresh", "comp_eratio" };
        case Handle::none:
        default: return { nullptr, nullptr };
    }
}

// The plot spans -60 to +6 dB on both axes, which is 66 dB across its side. Vertical drags move a
// normalised value through its whole range over 200 px.
constexpr float dbAcrossPlot = 66.0f;
constexpr float pixelsPerNormalisedRange = 200.0f;

// An orb's halo reaches 1.1 x its size beyond the centre, its shadow 16 px.
constexpr float orbMargin = 26.0f;

juce::Rectangle<float> handleOrb(Handle handle, juce::Point<float> position)
{
    // The threshold orb is 14 px, the others 11 px.
    const float size = handle == Handle::threshold ? 14.0f : 11.0f;
    return juce::Rectangle<float>(size, size).withCentre(position);
}

// All that a handle's orb draws, on whole pixels as its layer is copied.
juce::Rectangle<int> orbReach(Handle handle, juce::Point<float> position)
{
    // For example, a 14 px threshold orb grows by 26 px on each side to 66 px, then rounds outward
    // to whole pixels.
    return handleOrb(handle, position).expanded(orbMargin).getSmallestIntegerContainer();
}
} // namespace

//==============================================================================
juce::Point<float> CompressorPage::handlePosition(Handle handle, const rd::CompSettings& s) const
{
    const auto plot = compview::curvePlot(curveArea);
    const float x = compview::handleInputDb(handle, s);
    return { plot.toX(x), plot.toY(compview::staticOutputDb(s, x)) };
}

CompressorPage::Handle CompressorPage::handleAt(juce::Point<float> point) const
{
    const auto s = settings();
    // Only a handle closer than 12 px to the point can be found; otherwise the result is none.
    float best = 12.0f;
    Handle found = Handle::none;
    for (const auto handle : handleOrder)
    {
        const float distance = handlePosition(handle, s).getDistanceFrom(point);
        if (distance < best)
        {
            best = distance;
            found = handle;
        }
    }
    return found;
}

//==============================================================================
// What depends only on the area's size: the background, the title, the grid
// with its labels, the square's outline and the unity line.
void CompressorPage::drawCurveBackdrop(juce::Graphics& g) const
{
    const auto area = curveArea.toFloat();
    drawGraphArea(g, area);
    const auto plot = compview::curvePlot(curveArea);

    g.setColour(juce::Colours::white);
    g.setFont(glass::boldFont(12.0f));
    g.drawText("TRANSFER CURVE", juce::Rectangle<float>(area.getX() + 14.0f, area.getY() + 8.0f,
                                                        juce::jmax(area.getWidth() - 28.0f, 0.0f), 16.0f),
               juce::Justification::topLeft, true);

    g.setFont(juce::Font(10.0f));
    // Grid lines every 6 dB from -60 to +6. Only multiples of 12 (-60, -48 … 0) are major and
    // labelled, since 6 % 12 and -54 % 12 are not zero.
    for (int v = -60; v <= 6; v += 6)
    {
        const bool major = v % 12 == 0;
        const float x = plot.toX((float) v);
        const float y = plot.toY((float) v);
        g.setColour(juce::Colour(major ? 0x22ffffffu : 0x10ffffffu));
        // A plot with no size gets no lines.
        if (plot.side > 0.0f)
        {
            // trunc puts each 1 px line on a whole pixel.
            g.fillRect(juce::Rectangle<float>(std::trunc(x), plot.y, 1.0f, plot.side));
            g.fillRect(juce::Rectangle<float>(plot.x, std::trunc(y), plot.side, 1.0f));
        }
        if (major)
        {
            g.setColour(juce::Colour(0x66ffffffu));
            g.drawText(juce::String(v), juce::Rectangle<float>(x - 15.0f, plot.bottom() + 3.0f, 30.0f, 12.0f),
                       juce::Justification::centred, true);
            g.drawText(juce::String(v), juce::Rectangle<float>(plot.x - 28.0f, y - 6.0f, 24.0f, 12.0f),
                       juce::Justification::centredRight, true);
        }
    }

    g.setColour(juce::Colour(0x55ffffffu));
    g.drawRect(juce::Rectangle<float>(plot.x, plot.y, plot.side, plot.side), 1.0f);
    g.setColour(juce::Colour(0x33ffffffu));
    // The unity line runs from bottom-left to top-right, where output equals input.
    g.drawLine(plot.x, plot.bottom(), plot.right(), plot.y, 1.0f);
}

void CompressorPage::drawTransferCurve(juce::Graphics& g)
{
    // Depends only on the size.
    curveBackdrop.draw(g, curveArea.toFloat(),
                       EqGraphLayer::makeKey(curveArea.getX(), curveArea.getY(), curveArea.getWidth(),
                                             curveArea.getHeight()),
                       [this](juce::Graphics& layer) { drawCurveBackdrop(layer); });

    const auto s = settings();
    const auto plot = compview::curvePlot(curveArea);
    const bool on = s.on;

    juce::Path curve;
    // 241 points sample the input from -60 to +6 dB in steps of 66 / 240 = 0.275 dB.
    for (int i = 0; i <= 240; ++i)
    {
        const float x = -60.0f + (float) i * dbAcrossPlot / 240.0f;
        const juce::Point<float> p { plot.toX(x), plot.toY(compview::staticOutputDb(s, x)) };
        if (i == 0)
            curve.startNewSubPath(p);
        else
            curve.lineTo(p);
    }

    {
        // The integer square is used both as the clip here and inside the layer.
        const juce::Rectangle<int> square(juce::roundToInt(plot.x), juce::roundToInt(plot.y),
                                          juce::roundToInt(plot.side), juce::roundToInt(plot.side));
        juce::Graphics::ScopedSaveState clipped(g);
        g.reduceClipRegion(square);

        // The glass fill changes only with the settings that shape the curve.
        const std::array<float, 8> shape { s.thresh, s.ratio, s.knee, s.curve, s.expThresh, s.expRatio, s.driveDb, s.makeupDb };
        // Any change in these eight values bumps curveVersion. Because the version is part of the
        // layer key, the fill redraws then and is reused from the cache otherwise.
        if (shape != lastCurveShape)
        {
            lastCurveShape = shape;
            ++curveVersion;
        }
        if (plot.side > 0.0f)
        {
            // The key also holds the on state and the plot's geometry, so resizing or switching on
            // or off redraws the fill.
            curveLayer.draw(g, square.toFloat(), EqGraphLayer::makeKey(curveVersion, on, plot.x, plot.y, plot.side),
                            [&](juce::Graphics& layer) {
                                layer.reduceClipRegion(square);
                                juce::Path fill(curve);
                                fill.lineTo(plot.right(), plot.bottom());
                                fill.lineTo(plot.x, plot.bottom());
                                fill.closeSubPath();
                                // The fill is 0.55 opaque while the compressor is on and 0.22
                                // while it is off.
                                glass::fillGlassShape(layer, fill, curve, curveColour, plot.bottom(), on ? 0.55f : 0.22f);
                            });
        }

        // The expander threshold is placed on the plot's input scale with drive taken off: -40 dB
        // with 6 dB of drive sits at -46. It is shaded only when the ratio is above 1.01 and the
        // point lies on the plot.
        const float expanderX = s.expThresh - s.driveDb;
        if (s.expRatio > 1.01f && expanderX > -60.0f)
        {
            g.setColour(juce::Colour(0x1430d158u));
            // jmax keeps the width non-negative.
            g.fillRect(juce::Rectangle<float>(plot.x, plot.y, juce::jmax(plot.toX(expanderX) - plot.x, 0.0f), plot.side));
        }

        // The detector level, drive taken off, so the dot rides the curve.
        const float inputDb = processor.compInputLevelDb.load(std::memory_order_relaxed) - s.driveDb;
        // The dot shows only while on and above the plot's -60 dB floor.
        if (on && inputDb > -60.0f)
        {
            const float x = plot.toX(inputDb);
            const float y = plot.toY(compview::staticOutputDb(s, inputDb));
            g.setColour(juce::Colour(0x26ffffffu));
            // A faint line runs from the dot down to the plot's bottom.
            if (plot.bottom() > y)
                g.fillRect(juce::Rectangle<float>(std::trunc(x), y, 1.0f, plot.bottom() - y));
            drawLiveDot(g, { x, y });
        }
    }

    drawHandles(g, s);
    drawReductionMeter(g, s);
}

// The dot moves with the audio on every frame, and its orb's shadow is a
// blur: the orb is drawn once into a sprite and copied to the nearest whole
// device pixel, which is as close as the eye can tell.
void CompressorPage::drawLiveDot(juce::Graphics& g, juce::Point<float> centre)
{
    constexpr float margin = 26.0f; // the orb's halo and shadow
    constexpr float size = 10.0f;
    // The sprite is rebuilt only when it does not exist yet or the device scale has changed.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!liveDotSprite.isValid() || scale != liveDotScale)
    {
        liveDotScale = scale;
        // The side in device pixels: at scale 2, (10 + 52) × 2 = 124.
        const int side = (int) std::ceil((size + 2.0f * margin) * scale);
        liveDotSprite = juce::Image(juce::Image::ARGB, side, side, true);
        juce::Graphics sprite(liveDotSprite);
        sprite.addTransform(juce::AffineTransform::scale(scale));
        glass::drawOrb(sprite, { margin, margin, size, size }, juce::Colours::white, true, false);
    }

    const float half = size / 2.0f + margin;
    // The sprite's top-left corner is rounded to device pixels. At scale 1 the sprite is drawn as
    // is; otherwise it is placed at that device position and scaled back by 1 / scale.
    const int x = juce::roundToInt((centre.x - half) * scale);
    const int y = juce::roundToInt((centre.y - half) * scale);
    g.setOpacity(1.0f);
    if (scale == 1.0f)
        g.drawImageAt(liveDotSprite, x, y);
    else
        g.drawImageTransformed(liveDotSprite, juce::AffineTransform::translation((float) x, (float) y).scaled(1.0f / scale));
}

// The settings can put a handle off the plot, and its orb past the curve
// area (over the top row, the knobs or the scope): the orbs are repainted
// where they are now and wherever a paint put them since the last tick.
juce::RectangleList<int> CompressorPage::curveTickArea() const
{
    // handlesDrawn holds the reaches gathered by paints since timerCallback last cleared it, so
    // orbs that have since moved are repainted away.
    auto area = handlesDrawn;
    area.add(curveArea);
    const auto s = settings();
    for (const auto handle : handleOrder)
        area.add(orbReach(handle, handlePosition(handle, s)));
    return area;
}

void CompressorPage::drawHandles(juce::Graphics& g, const rd::CompSettings& s)
{
    const juce::Font labelFont(11.0f);
    for (const auto handle : handleOrder)
    {
        const auto position = handlePosition(handle, s);
        // Hovered or dragged handles are highlighted and get a label. An expander at a ratio of
        // 1.01 or less is drawn dimmed.
        const bool highlighted = handle == hoverHandle || handle == dragHandle;
        const bool isExpander = handle == Handle::expander;
        const auto colour = isExpander ? expanderColour : curveColour;
        const bool dimmed = isExpander && s.expRatio <= 1.01f;
        const auto orb = handleOrb(handle, position);
        // While the handle stays put the layer gives the halo and the shadow.
        orbLayers[(size_t) handle].draw(g, orb.expanded(orbMargin),
                                        EqGraphLayer::makeKey(orb.getX(), orb.getY(), orb.getWidth(), highlighted, dimmed),
                                        [&](juce::Graphics& layer) {
                                            glass::drawOrb(layer, orb, colour, highlighted, dimmed);
                                        });
        // The reach is recorded even when it falls outside the curve area, so the next tick
        // repaints it.
        handlesDrawn.add(orbReach(handle, position));
        if (!highlighted)
            continue;

        const auto text = compview::handleLabel(handle, s);
        const float width = std::ceil(labelFont.getStringWidthFloat(text)) + 14.0f;
        // The label box is text width plus 14 px, 30 px above the orb's centre, and is kept within
        // the curve area less 4 px.
        const auto box = juce::Rectangle<float>(position.x - width / 2.0f, position.y - 30.0f, width, 20.0f)
                             .constrainedWithin(curveArea.toFloat().reduced(4.0f));
        glass::drawPanel(g, box, 6.0f, colour, 2.0f);
        g.setColour(juce::Colours::white);
        g.setFont(labelFont);
        g.drawText(text, box, juce::Justification::centred, true);
    }
}

void CompressorPage::drawReductionMeter(juce::Graphics& g, const rd::CompSettings& s)
{
    const auto plot = compview::curvePlot(curveArea);
    // The meter is an 8 px column standing 8 px right of the plot, as tall as the plot.
    const float x = plot.right() + 8.0f;

    g.setColour(juce::Colour(0x60000000u));
    g.fillRoundedRectangle(x, plot.y, 8.0f, plot.side, 4.0f);
    g.setColour(juce::Colour(0x26ffffffu));
    g.drawRoundedRectangle(x + 0.5f, plot.y + 0.5f, 7.0f, juce::jmax(plot.side - 1.0f, 0.0f), 4.0f, 1.0f);

    // Grows down from the top as the held reduction deepens, full at 24 dB.
    const float depth = juce::jlimit(0.0f, 24.0f, -reductionHold);
    // A reduction of under 0.05 dB, or a compressor that is off, draws no bar.
    if (depth > 0.05f && s.on)
    {
        juce::Path bar;
        // For example, a hold of -6 dB gives a depth of 6, and the bar fills 6 / 24, a quarter of
        // the plot's height.
        bar.addRoundedRectangle(x, plot.y, 8.0f, plot.side * depth / 24.0f, 4.0f);
        glass::fillGlassShape(g, bar, bar, juce::Colour(0xffff375fu), plot.y, 1.0f);
    }

    g.setColour(juce::Colour(0x88ffffffu));
    g.setFont(juce::Font(9.5f));
    g.drawText("GR", juce::Rectangle<float>(plot.right() + 2.0f, plot.bottom() + 3.0f, 20.0f, 12.0f),
               juce::Justification::centred, true);
}

//==============================================================================
juce::RangedAudioParameter* CompressorPage::parameter(const char* id) const
{
    // A null ID gives null, which lets the loops over parametersOf skip an empty slot.
    return id != nullptr ? apvts.getParameter(id) : nullptr;
}

void CompressorPage::writePlain(juce::RangedAudioParameter* p, float plainValue)
{
    // A value that is not finite is dropped. A finite one is converted through the parameter's
    // range before it is sent.
    if (p != nullptr && std::isfinite(plainValue))
        p->setValueNotifyingHost(p->convertTo0to1(plainValue));
}

void CompressorPage::writeNormalised(juce::RangedAudioParameter* p, float value)
{
    // The normalised value is clamped to 0 to 1.
    if (p != nullptr && std::isfinite(value))
        p->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, value));
}

void CompressorPage::beginGestures(Handle handle)
{
    for (const char* id : parametersOf(handle))
        if (auto* p = parameter(id))
            p->beginChangeGesture();
}

void CompressorPage::endGestures(Handle handle)
{
    for (const char* id : parametersOf(handle))
        if (auto* p = parameter(id))
            p->endChangeGesture();
}

void CompressorPage::mouseMove(const juce::MouseEvent& e)
{
    // Repaints only when the hovered handle changes.
    const auto handle = handleAt(e.position);
    if (handle == hoverHandle)
        return;
    hoverHandle = handle;
    setMouseCursor(handle != Handle::none ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint(curveArea);
}

void CompressorPage::mouseExit(const juce::MouseEvent&)
{
    // During a drag the hover and its label stay, even while the pointer is outside the page.
    if (hoverHandle == Handle::none || dragHandle != Handle::none)
        return;
    hoverHandle = Handle::none;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint(curveArea);
}

void CompressorPage::mouseDown(const juce::MouseEvent& e)
{
    // Never leave a host gesture open, even if a release went missing.
    endGestures(dragHandle);

    // Pressing on empty space leaves dragHandle at none, so later drags and releases write
    // nothing.
    dragHandle = handleAt(e.position);
    dragStartPosition = e.position;
    if (dragHandle == Handle::none)
        return;

    beginGestures(dragHandle);
    const auto s = settings();
    switch (dragHandle)
    {
        // Threshold and knee drags work in plain dB. Curve and ratio take their start from the
        // normalised value, because vertical drags move them.
        case Handle::threshold: dragStartValue = s.thresh; break;
        case Handle::knee: dragStartValue = s.knee; break;
        case Handle::curve: dragStartValue = parameter("comp_curve")->getValue(); break;
        case Handle::ratio: dragStartValue = parameter("comp_ratio")->getValue(); break;
        case Handle::expander:
        {
            // The first click on a switched-off expander turns it on at 2:1,
            // and at the level under the pointer when its own lies off the plot.
            auto* ratio = parameter("comp_eratio");
            dragStartValue = s.expThresh;
            // A ratio under 1.05 counts as switched off.
            if (s.expRatio < 1.05f)
                writePlain(ratio, 2.0f);
            // Read after the write, so a drag on a newly switched-on expander starts from 2:1.
            dragStartExpRatio = ratio->getValue();

            const auto plot = compview::curvePlot(curveArea);
            if (s.expThresh < -60.0f && plot.side > 0.0f)
            {
                // The pointer's x is mapped onto -60 to +6 dB, then drive is added back. On a 300
                // px plot, a pointer 150 px in with no drive gives 150 / 300 × 66 − 60 = −27 dB,
                // which lies within −90 to −20.
                const float level = (e.position.x - plot.x) / plot.side * dbAcrossPlot - 60.0f + s.driveDb;
                dragStartValue = juce::jlimit(-90.0f, -20.0f, level);
                writePlain(parameter("comp_ethresh"), dragStartValue);
            }
            break;
        }
        case Handle::none:
        default: break;
    }
    repaint(curveArea);
}

void CompressorPage::mouseDrag(const juce::MouseEvent& e)
{
    if (dragHandle == Handle::none)
        return;

    // Across a plot with no size there is no level under the pointer: the
    // drag writes nothing rather than a division by zero.
    const auto plot = compview::curvePlot(curveArea);
    if (!(plot.side > 0.0f))
        return;

    // One pixel is 66 / side dB, so 0.2 dB on a 330 px plot. dy grows as the pointer moves down,
    // so dragging down raises curve and ratio.
    const float dx = (e.position.x - dragStartPosition.x) * dbAcrossPlot / plot.side;
    const float dy = (e.position.y - dragStartPosition.y) / pixelsPerNormalisedRange;
    switch (dragHandle)
    {
        case Handle::threshold:
            writePlain(parameter("comp_thresh"), juce::jlimit(-60.0f, 0.0f, dragStartValue + dx));
            break;
        case Handle::knee:
            // The knee moves twice as fast as the pointer, clamped to 0 to 24 dB.
            writePlain(parameter("comp_knee"), juce::jlimit(0.0f, 24.0f, dragStartValue + 2.0f * dx));
            break;
        case Handle::curve:
            writeNormalised(parameter("comp_curve"), juce::jlimit(0.0f, 1.0f, dragStartValue + dy));
            break;
        case Handle::ratio:
            writeNormalised(parameter("comp_ratio"), juce::jlimit(0.0f, 1.0f, dragStartValue + dy));
            break;
        case Handle::expander:
            writePlain(parameter("comp_ethresh"), juce::jlimit(-90.0f, -20.0f, dragStartValue + dx));
            // The expander handle moves in two directions: horizontal motion sets its threshold
            // and vertical motion its ratio.
            writeNormalised(parameter("comp_eratio"), juce::jlimit(0.0f, 1.0f, dragStartExpRatio + dy));
            break;
        case Handle::none:
        default: break;
    }
}

void CompressorPage::mouseUp(const juce::MouseEvent&)
{
    // endGestures must run before dragHandle is cleared, because it looks up the parameters from
    // it.
    endGestures(dragHandle);
    dragHandle = Handle::none;
    repaint(curveArea);
}

void CompressorPage::mouseDoubleClick(const juce::MouseEvent& e)
{
    const auto handle = handleAt(e.position);
    // A drag of the same handle already holds its gestures open.
    const bool inOpenGesture = handle == dragHandle;
    for (const char* id : parametersOf(handle))
    {
        if (auto* p = parameter(id))
        {
            if (!inOpenGesture)
                p->beginChangeGesture();
            // Each parameter of the handle returns to its default.
            p->setValueNotifyingHost(p->getDefaultValue());
            if (!inOpenGesture)
                p->endChangeGesture();
        }
    }
}
