/*
 * Implements the glass painters: a drop shadow that reproduces the framework's blur with a
 * column-wise pass, plus panels, vignettes, glowing translucent shapes and orbs. Each painter
 * builds its result from successive fills and strokes on the caller's context and leaves the last
 * colour or gradient set. fillGlassShape takes every colour and width from glassShapeStyle, whose
 * glow comes from glowStrokes, and fills its sheen only over the rows where it is visible. drawOrb
 * gets its shadow from drawEllipseShadow, which renders its masks once through drawPathShadow and
 * reuses them.
 */
#include "editor/GlassPainters.h"

#include "editor/EllipseShadow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace glass
{
namespace
{
juce::PathStrokeType roundStroke(float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Each stroke over the last, round-jointed with round ends.
template <size_t N>
void strokeRound(juce::Graphics& g, const juce::Path& path, const std::array<StrokeStyle, N>& strokes)
{
    for (const auto& stroke : strokes)
    {
        g.setColour(stroke.colour);
        g.strokePath(path, roundStroke(stroke.width));
    }
}

// One pass of the drop shadow's three-tap blur down every column at once:
// each value becomes the rounded mean of itself and its two neighbours as
// they were before the pass (the first and last of a column have one
// neighbour and are still divided by three). Rows are walked in order,
// keeping the row above as it was, so the loops over a row vectorise.
void blurColumns(std::uint8_t* data, int width, int height, int stride, std::uint8_t* above) noexcept
{
    // A worked pass: the column 0, 255, 0 becomes 85, 85, 85, since (0 + 255 + 1) / 3, (0 + 255 +
    // 0 + 1) / 3 and (255 + 0 + 1) / 3 all round to 85. The column needs at least two rows, and
    // above at least width entries.
    std::uint8_t* first = data;
    const std::uint8_t* second = data + stride;
    for (int x = 0; x < width; ++x)
    {
        above[x] = first[x];
        first[x] = (std::uint8_t) (((unsigned) first[x] + second[x] + 1u) / 3u);
    }
    // above holds row y - 1 from before the pass, because it is refreshed with each value just
    // before that value is overwritten.
    for (int y = 1; y < height - 1; ++y)
    {
        std::uint8_t* row = data + y * stride;
        const std::uint8_t* below = row + stride;
        for (int x = 0; x < width; ++x)
        {
            const std::uint8_t was = row[x];
            row[x] = (std::uint8_t) (((unsigned) above[x] + was + below[x] + 1u) / 3u);
            above[x] = was;
        }
    }
    // With exactly two rows the middle loop does not run and above still holds the first row's
    // original values.
    std::uint8_t* last = data + (height - 1) * stride;
    for (int x = 0; x < width; ++x)
        last[x] = (std::uint8_t) (((unsigned) above[x] + last[x] + 1u) / 3u);
}

// The framework's drop-shadow blur (2 x radius passes along every row, then
// along every column), value for value; the rows' passes run down the
// columns of a transposed copy.
void blurShadow(juce::Image& image, int passes)
{
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    const int w = pixels.width, h = pixels.height;
    // transposed[x * h + y] puts each image row down a column of the copy, so blurColumns, with
    // width h, height w and stride h, blurs along the image's rows.
    std::vector<std::uint8_t> transposed((size_t) (w * h));
    // Sized for the longer side, since the first passes need h entries and the later ones w.
    std::vector<std::uint8_t> above((size_t) std::max(w, h));

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            transposed[(size_t) (x * h + y)] = pixels.getLinePointer(y)[x * pixels.pixelStride];
    for (int i = 0; i < passes; ++i)
        blurColumns(transposed.data(), h, w, h, above.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.getLinePointer(y)[x * pixels.pixelStride] = transposed[(size_t) (x * h + y)];

    for (int i = 0; i < passes; ++i)
        blurColumns(pixels.getLinePointer(0), w, h, pixels.lineStride, above.data());
}
} // namespace

void drawPathShadow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                    juce::Point<int> offset)
{
    // The path's pixel bounds, shifted by the offset and grown by radius + 1 for the blur's
    // spread, limited to the clip grown by the same margin so pixels just outside the clip still
    // blur into it; bounds 10, 10, 20 x 20 with offset (0, 3) and radius 4 give 5, 8, 30 x 30.
    const auto area = (path.getBounds().getSmallestIntegerContainer() + offset)
                          .expanded(radius + 1)
                          .getIntersection(g.getClipBounds().expanded(radius + 1));
    // Also keeps every blurred column at least three values long.
    if (area.getWidth() <= 2 || area.getHeight() <= 2)
        return;

    juce::Image shadow(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics mask(shadow);
        mask.setColour(juce::Colours::white);
        // Shifts the path so the area's top-left corner lands on the image origin.
        mask.fillPath(path, juce::AffineTransform::translation((float) (offset.x - area.getX()),
                                                               (float) (offset.y - area.getY())));
    }
    blurShadow(shadow, 2 * radius);
    g.setColour(colour);
    // Drawn as an alpha mask: the blurred values set how much of colour covers each pixel.
    g.drawImageAt(shadow, area.getX(), area.getY(), true);
}

juce::ColourGradient verticalGradient(juce::Colour c1, float y1, juce::Colour c2, float y2)
{
    return { c1, 0.0f, y1, c2, 0.0f, y2, false };
}

void drawPanel(juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour accent, float glow)
{
    // A dark, mostly opaque base first, then the accent tint scaled by glow (14% at the top and 2%
    // at the bottom when glow is 1), then a rim inset half a pixel.
    g.setColour(juce::Colour(0xb0141820u));
    g.fillRoundedRectangle(area, cornerRadius);

    g.setGradientFill(verticalGradient(accent.withAlpha(0.14f * glow), area.getY(),
                                       accent.withAlpha(0.02f * glow), area.getBottom()));
    g.fillRoundedRectangle(area, cornerRadius);

    const auto rim = juce::Rectangle<float>(area.getX() + 0.5f, area.getY() + 0.5f,
                                            juce::jmax(0.0f, area.getWidth() - 1.0f),
                                            juce::jmax(0.0f, area.getHeight() - 1.0f));
    g.setGradientFill(verticalGradient(juce::Colour(0x4cffffffu), area.getY(),
                                       juce::Colour(0x0dffffffu), area.getBottom()));
    g.drawRoundedRectangle(rim, cornerRadius, 1.0f);
}

void drawVignette(juce::Graphics& g, juce::Rectangle<float> area)
{
    drawVignetteShade(g, area);
    drawVignetteSheen(g, area);
}

void drawVignetteShade(juce::Graphics& g, juce::Rectangle<float> area)
{
    const float w = area.getWidth();
    const float h = area.getHeight();
    const auto centre = area.getCentre();

    // Clear out to 35% of the radius, 40% black at 75% and 85% black at the edge, with a radius of
    // 0.62 of the width.
    juce::ColourGradient radial(juce::Colour(0x00000000u), centre.x, centre.y,
                                juce::Colour(0xd9000000u), centre.x + 0.62f * w, centre.y, true);
    radial.addColour(0.35, juce::Colour(0x00000000u));
    radial.addColour(0.75, juce::Colour(0x66000000u));

    juce::FillType fill(radial);
    // Squashes the circle vertically about the centre into an ellipse: for 800 x 400 the factor is
    // 0.625, giving a vertical reach of 310 pixels.
    fill.transform = juce::AffineTransform::scale(1.0f, 1.25f * h / w, centre.x, centre.y);
    g.setFillType(fill);
    g.fillRect(area);
}

void drawVignetteSheen(juce::Graphics& g, juce::Rectangle<float> area)
{
    const float h = area.getHeight();
    // The sheen fades from 5% white at the top to clear 35% of the way down.
    const float end = area.getY() + 0.35f * h;
    g.setGradientFill(verticalGradient(juce::Colour(0x0dffffffu), area.getY(), juce::Colour(0x00ffffffu), end));
    // Below its end the gradient is fully transparent and would change no pixel.
    g.fillRect(area.withBottom(std::min(area.getBottom(), std::ceil(end) + 1.0f)));
}

GlassShapeStyle glassShapeStyle(juce::Rectangle<float> fillBounds, juce::Colour colour, float baseY, float intensity)
{
    const float top = fillBounds.getY();
    const float bottom = fillBounds.getBottom();
    // farY is whichever of the top and bottom edges lies farther from baseY; on a tie the bottom
    // wins. Bounds 50..200 with baseY 200 give farY 50 and sheenEnd 125, so sheenRows is 49..127.
    const float farY = std::abs(bottom - baseY) < std::abs(top - baseY) ? top : bottom;
    const float sheenEnd = (farY + baseY) * 0.5f;

    GlassShapeStyle style;
    // The body fades from 62% of the colour at the far edge to 4% at baseY.
    style.body = verticalGradient(colour.withAlpha(0.62f * intensity), farY, colour.withAlpha(0.04f * intensity), baseY);
    style.sheen = verticalGradient(juce::Colours::white.withAlpha(0.16f * intensity), farY,
                                   juce::Colours::white.withAlpha(0.0f), sheenEnd);
    // A row either side too, so that filling only these rows (the sheen is
    // transparent past them) gives exactly what filling the whole shape does.
    style.sheenRows = { std::floor(std::min(farY, sheenEnd)) - 1.0f, std::ceil(std::max(farY, sheenEnd)) + 2.0f };
    style.glow = glowStrokes(colour, 1.6f, intensity);
    // The rim is a brightened colour at full intensity, and the lift a thinner, 45% white line.
    style.rim = { 1.6f, colour.brighter(0.25f).withAlpha(intensity) };
    style.lift = { 0.7f, juce::Colours::white.withAlpha(0.45f * intensity) };
    return style;
}

std::array<StrokeStyle, 3> glowStrokes(juce::Colour colour, float width, float intensity)
{
    // At width 1.6 the strokes are 11.2, 6.4 and 3.52 wide, at 6%, 12% and 25% of the colour.
    return { StrokeStyle { 7.0f * width, colour.withAlpha(0.06f * intensity) },
             StrokeStyle { 4.0f * width, colour.withAlpha(0.12f * intensity) },
             StrokeStyle { 2.2f * width, colour.withAlpha(0.25f * intensity) } };
}

void fillGlassShape(juce::Graphics& g, const juce::Path& fillPath, const juce::Path& outlinePath,
                    juce::Colour colour, float baseY, float intensity)
{
    const auto style = glassShapeStyle(fillPath.getBounds(), colour, baseY, intensity);
    g.setGradientFill(style.body);
    g.fillPath(fillPath);

    // Past its end the sheen's gradient is fully transparent, and blending a
    // transparent colour leaves a pixel as it was: only the rows it lights
    // are filled. The clip keeps its full width, so those rows come out
    // exactly as filling the whole shape gives them.
    const auto clip = g.getClipBounds();
    // sheenRows already holds whole numbers, so these casts lose nothing.
    const int firstRow = std::max(clip.getY(), (int) style.sheenRows.getStart());
    const int endRow = std::min(clip.getBottom(), (int) style.sheenRows.getEnd());
    if (endRow > firstRow)
    {
        // Restores only the clip afterwards; the sheen gradient stays set as the current fill.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(clip.withTop(firstRow).withBottom(endRow));
        g.setGradientFill(style.sheen);
        g.fillPath(fillPath);
    }

    strokeRound(g, outlinePath, style.glow);
    strokeRound(g, outlinePath, std::array<StrokeStyle, 1> { style.rim });

    g.setColour(style.lift.colour);
    // Mitred, butt-ended and shifted up one pixel, so the lift sits as a fine highlight just above
    // the rim.
    g.strokePath(outlinePath,
                 juce::PathStrokeType(style.lift.width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                 juce::AffineTransform::translation(0.0f, -1.0f));
}

void drawGlow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, float intensity)
{
    strokeRound(g, path, glowStrokes(colour, width, intensity));
}

void drawOrb(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool selected, bool dimmed)
{
    const float x = area.getX();
    const float y = area.getY();
    const float w = area.getWidth();
    const float h = area.getHeight();
    const auto centre = area.getCentre();
    const float r = w * 0.5f;

    if (!dimmed)
    {
        // The halo's gradient reaches clear at k times the radius, and growing the area by (k - 1)
        // times the radius makes the filled ellipse just that size: a 14-pixel orb gets a halo of
        // radius 16.8, or 22.4 when selected.
        const float k = selected ? 3.2f : 2.4f;
        const auto inner = colour.withAlpha((juce::uint8) (selected ? 0xa6 : 0x59));
        g.setGradientFill(juce::ColourGradient(inner, centre.x, centre.y, colour.withAlpha(0.0f),
                                               centre.x + k * r, centre.y, true));
        g.fillEllipse(area.expanded((k - 1.0f) * r));
    }

    // A selected orb casts a wider shadow, radius 12 rather than 8, always 3 pixels below.
    drawEllipseShadow(g, area, juce::Colour(0x8c000000u), selected ? 12 : 8, { 0, 3 });

    const auto bodyAlpha = (juce::uint8) (dimmed ? 0x73 : 0xf2);
    // Brighter at the top-left and darker at the bottom-right, 95% opaque normally and 45% when
    // dimmed.
    g.setGradientFill(juce::ColourGradient(colour.brighter(0.55f).withAlpha(bodyAlpha), x, y,
                                           colour.darker(0.35f).withAlpha(bodyAlpha), x + w, y + h, false));
    g.fillEllipse(area);

    // A white highlight over the upper half, narrower than the body, fading downwards.
    const auto sheen = juce::Rectangle<float>(x + 0.16f * w, y + 0.06f * h, 0.68f * w, 0.5f * h);
    g.setGradientFill(verticalGradient(juce::Colours::white.withAlpha((juce::uint8) (dimmed ? 0x4c : 0xbf)),
                                       sheen.getY(), juce::Colours::white.withAlpha(0.0f), sheen.getBottom()));
    g.fillEllipse(sheen);

    const auto rim = juce::Rectangle<float>(x + 0.5f, y + 0.5f, juce::jmax(0.0f, w - 1.0f), juce::jmax(0.0f, h - 1.0f));
    // Selected orbs get a bolder, nearly opaque white rim; others a thinner, half-opaque one.
    if (selected)
    {
        g.setColour(juce::Colour(0xf2ffffffu));
        g.drawEllipse(rim, 1.6f);
    }
    else
    {
        g.setColour(juce::Colour(0x8cffffffu));
        g.drawEllipse(rim, 1.0f);
    }
}
} // namespace glass
