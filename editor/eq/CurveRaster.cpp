/*
 * Draws a plotted curve's strokes and fills straight into an image's pixels when the path has a
 * simple form, and hands any other path to the framework's renderer. readRuns turns the path into
 * device-space runs of points that go left to right, each either open or closed down to a flat
 * base. buildEnvelope or sampleToBase then fills top and bottom arrays at sub-pixel sample
 * columns, and blendRegion turns those into pixels. The Rasteriser's point, run and sample vectors
 * are reused, so each stroke or fill overwrites what the previous call left. pasteImage and
 * copyPixels move pixel blocks between images.
 */
#include "editor/eq/CurveRaster.h"
#include "editor/eq/CurveRasterPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace curveraster
{
using namespace pixels;

namespace
{
juce::AffineTransform deviceTransform(const Target& target)
{
    // Logical to device: scale first, then subtract the target's origin, so device coordinates
    // count from the target image's top left.
    return juce::AffineTransform::scale(target.scale).translated((float) -target.origin.x, (float) -target.origin.y);
}

// Draws on the target with the framework's renderer, for the paths the rasteriser leaves to it.
template <typename Draw>
void drawWithFramework(const Target& target, juce::Rectangle<int> clip, Draw&& draw)
{
    juce::Graphics g(target.image);
    // The clip is reduced before the transform is added, so it stays in image pixels.
    g.reduceClipRegion(clip);
    g.addTransform(deviceTransform(target));
    draw(g);
}

// The outer side of a mitred joint at p, on one side of the curve (+1 the
// top, -1 the bottom): the two offset edges run on to where they meet,
// unless that lies more than three widths beyond the first one's end, and
// then a straight bevel joins them, as the framework joins them. On the inner
// side the offset edges cross and add nothing. addEdge(a, b) takes a.x <= b.x.
template <typename AddEdge>
void mitreJoint(juce::Point<float> p, juce::Point<float> previousNormal, juce::Point<float> normal, float r, float side,
                AddEdge&& addEdge)
{
    // Both offset points lie r from p on the chosen side, along each segment's normal.
    const auto endOfFirst = p + previousNormal * (r * side);
    const auto startOfNext = p + normal * (r * side);
    const juce::Point<float> along(-previousNormal.y, previousNormal.x); // the first segment's direction
    const juce::Point<float> alongNext(-normal.y, normal.x);
    // The cross product of the two directions; near zero the segments are parallel and leave no
    // corner to fill.
    const float denominator = along.x * alongNext.y - along.y * alongNext.x;
    if (std::abs(denominator) < 1.0e-6f)
        return;
    const auto gap = startOfNext - endOfFirst;
    // How far past endOfFirst, along the first segment's direction, the two offset lines meet;
    // zero or less means this is the inner side.
    const float beyond = (gap.x * alongNext.y - gap.y * alongNext.x) / denominator;
    if (beyond <= 0.0f)
        return;
    auto join = [&addEdge](juce::Point<float> a, juce::Point<float> b) {
        if (b.x < a.x)
            std::swap(a, b);
        addEdge(a, b);
    };
    // The meeting point is used while it lies less than three stroke widths (6r) past the first
    // end, tested as beyond² < 36r². With r = 1, a meet 5 px out is mitred and one 7 px out is
    // bevelled.
    if (beyond * beyond < 9.0f * 4.0f * r * r)
    {
        const auto meet = endOfFirst + along * beyond;
        join(endOfFirst, meet);
        join(meet, startOfNext);
    }
    else
    {
        join(endOfFirst, startOfNext);
    }
}

// Whether copying the bytes of one image's pixels into the other's keeps
// their colours: the same layout, or ARGB pixels into pixels laid out as ARGB.
bool sameBytes(const juce::Image::BitmapData& from, const juce::Image::BitmapData& to)
{
    if (from.pixelStride != to.pixelStride)
        return false;
    return from.pixelFormat == to.pixelFormat
           || (from.pixelFormat == juce::Image::ARGB && pixellayout::laidOutAsArgb(to));
}

juce::PathStrokeType strokeType(float width, Ends ends)
{
    if (ends == Ends::round)
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

} // namespace

//==============================================================================
void pasteImage(const Target& target, const juce::Image& image, juce::Point<int> devicePosition)
{
    // The pasted image's top left, in the target image's own pixels.
    const auto at = devicePosition - target.origin;
    const auto area = target.clip.getIntersection(target.image.getBounds())
                          .getIntersection(image.getBounds() + at);
    if (area.isEmpty())
        return;
    const juce::Image::BitmapData from(image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to(target.image, juce::Image::BitmapData::readWrite);
    // Only ARGB sources are blended, since each source row is read as PixelARGB.
    if (from.pixelFormat != juce::Image::ARGB)
        return;
    withPixelType(to, [&](auto pixel) {
        using PixelType = decltype(pixel);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            blendRow(reinterpret_cast<PixelType*>(to.getPixelPointer(area.getX(), y)),
                     reinterpret_cast<const juce::PixelARGB*>(from.getPixelPointer(area.getX() - at.x, y - at.y)),
                     area.getWidth());
    });
}

void copyPixels(const juce::Image& from, juce::Image& to, juce::Rectangle<int> area)
{
    // Intersecting first keeps every row copy inside both images.
    area = area.getIntersection(from.getBounds()).getIntersection(to.getBounds());
    const juce::Image::BitmapData source(from, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dest(to, juce::Image::BitmapData::writeOnly);
    // Nothing is copied when the byte layouts differ, because a byte copy would then change the
    // colours.
    if (area.isEmpty() || !sameBytes(source, dest))
        return;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        std::memcpy(dest.getPixelPointer(area.getX(), y), source.getPixelPointer(area.getX(), y),
                    (size_t) (area.getWidth() * source.pixelStride));
}

//==============================================================================
bool Rasteriser::readRuns(const Target& target, const juce::Path& path, float shiftY)
{
    points.clear();
    runs.clear();
    // shiftY is applied in logical units, before the device transform.
    const auto toDevice = juce::AffineTransform::translation(0.0f, shiftY).followedBy(deviceTransform(target));

    auto finishRun = [this](int first, bool closed) {
        const int last = (int) points.size() - 1;
        // An empty sub-path adds no run and is not a failure.
        if (last < first)
            return true;
        Run run { first, last, false, 0.0f };
        if (closed)
        {
            // Only the fill form: down the left side, the curve, up the right side.
            if (last - first < 3)
                return false;
            const auto& start = points[(size_t) first];
            const auto& end = points[(size_t) last];
            // The first and last points must share a y (the base), and each must sit straight
            // above or below its neighbour, forming the upright sides.
            if (std::abs(start.y - end.y) > 1.0e-3f || std::abs(start.x - points[(size_t) first + 1].x) > 1.0e-3f
                || std::abs(end.x - points[(size_t) last - 1].x) > 1.0e-3f)
                return false;
            // The corners are dropped from the run, and base keeps their shared y.
            run = { first + 1, last - 1, true, start.y };
        }
        // Left to right, and finite within a range no screen comes near (so
        // no sample index or row number can overflow).
        constexpr float farthest = 1.0e6f;
        for (int i = run.first; i <= run.last; ++i)
        {
            const auto& point = points[(size_t) i];
            // Written as a negated test so that NaN, which fails every comparison, is rejected
            // too.
            if (!(std::abs(point.x) <= farthest && std::abs(point.y) <= farthest))
                return false;
            // A point left of its predecessor is rejected, because the sampling keeps only one top
            // and one bottom per column.
            if (i > run.first && point.x < points[(size_t) i - 1].x)
                return false;
        }
        runs.push_back(run);
        return true;
    };

    int first = 0;
    juce::Path::Iterator element(path);
    while (element.next())
    {
        switch (element.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                if (!finishRun(first, false))
                    return false;
                first = (int) points.size();
                points.push_back(juce::Point<float>(element.x1, element.y1).transformedBy(toDevice));
                break;
            case juce::Path::Iterator::lineTo:
                points.push_back(juce::Point<float>(element.x1, element.y1).transformedBy(toDevice));
                break;
            case juce::Path::Iterator::closePath:
                if (!finishRun(first, true))
                    return false;
                first = (int) points.size();
                break;
            case juce::Path::Iterator::quadraticTo:
            case juce::Path::Iterator::cubicTo:
            default:
                // Any curved element sends the whole path to the fallback.
                return false;
        }
    }
    // The last sub-path, if left open, is finished here.
    return finishRun(first, false);
}

size_t Rasteriser::startSamples(float fromX, float toX, juce::Rectangle<int> clip)
{
    // Only the clip's columns are drawn: samples beyond them are not kept.
    firstSample = std::max((int) std::floor(fromX * samplesPerPixel), (clip.getX() - 1) * samplesPerPixel);
    const int endSample = std::min((int) std::ceil(toX * samplesPerPixel) + 1, (clip.getRight() + 1) * samplesPerPixel + 1);
    const auto n = (size_t) std::max(0, endSample - firstSample);
    // none marks an empty sample: top starts at +none and bottom at -none, so any min or max
    // replaces them, and top > bottom means the sample holds nothing.
    top.assign(n, none);
    bottom.assign(n, -none);
    return n;
}

void Rasteriser::buildEnvelope(float r, Ends ends, juce::Rectangle<int> clip)
{
    float minX = none, maxX = -none;
    for (const auto& run : runs)
    {
        minX = std::min(minX, points[(size_t) run.first].x);
        maxX = std::max(maxX, points[(size_t) run.last].x);
    }
    // One pixel of slack beyond the stroke radius on each side.
    const auto n = startSamples(minX - r - 1.0f, maxX + r + 1.0f, clip);
    baseTop.assign(n, none);
    baseBottom.assign(n, -none);

    auto sampleRange = [this, n](float from, float to) {
        // Only samples whose x lies inside [from, to] are touched; an empty span gives an empty
        // range.
        const int a = std::max(0, (int) std::ceil(from * samplesPerPixel) - firstSample);
        const int b = std::min((int) n - 1, (int) std::floor(to * samplesPerPixel) - firstSample);
        return juce::Range<int>(a, std::max(a, b + 1));
    };
    auto xOf = [this](int i) { return (float) (firstSample + i) * sampleStep; };

    // An offset edge of a segment, from a to b (a.x <= b.x).
    auto edge = [&](std::vector<float>& v, juce::Point<float> a, juce::Point<float> b, bool upper) {
        const auto range = sampleRange(a.x, b.x);
        const float dx = b.x - a.x;
        // A vertical edge covers at most one sample column, where it contributes its upper or
        // lower end.
        const float slope = dx > 1.0e-6f ? (b.y - a.y) / dx : 0.0f;
        for (int i = range.getStart(); i < range.getEnd(); ++i)
        {
            const float y = dx > 1.0e-6f ? a.y + (xOf(i) - a.x) * slope : (upper ? std::min(a.y, b.y) : std::max(a.y, b.y));
            v[(size_t) i] = upper ? std::min(v[(size_t) i], y) : std::max(v[(size_t) i], y);
        }
    };
    // The part of the circle of radius r about p over x in [from, to].
    auto arc = [&](std::vector<float>& v, juce::Point<float> p, float from, float to, bool upper) {
        const auto range = sampleRange(from, to);
        for (int i = range.getStart(); i < range.getEnd(); ++i)
        {
            const float dx = xOf(i) - p.x;
            const float s = std::sqrt(std::max(0.0f, r * r - dx * dx));
            v[(size_t) i] = upper ? std::min(v[(size_t) i], p.y - s) : std::max(v[(size_t) i], p.y + s);
        }
    };
    auto disc = [&](juce::Point<float> p) {
        arc(top, p, p.x - r, p.x + r, true);
        arc(bottom, p, p.x - r, p.x + r, false);
    };

    for (const auto& run : runs)
    {
        const auto* p = points.data() + run.first;
        const int count = run.last - run.first + 1;

        juce::Point<float> previousNormal;
        bool havePrevious = false;
        for (int i = 0; i + 1 < count; ++i)
        {
            const auto d = p[i + 1] - p[i];
            const float length = std::hypot(d.x, d.y);
            if (length < 1.0e-6f)
                continue;
            // The direction turned a quarter turn; with y pointing down and the segment running
            // right, this normal points up.
            const juce::Point<float> normal(d.y / length, -d.x / length); // towards the top
            const auto offset = normal * r;
            edge(top, p[i] + offset, p[i + 1] + offset, true);
            edge(bottom, p[i] - offset, p[i + 1] - offset, false);
            if (havePrevious && ends == Ends::round)
            {
                // The joint's arc between the two segments' offset ends, on both sides;
                // on the inner side it lies within the segments anyway.
                const float a = p[i].x + r * previousNormal.x;
                const float b = p[i].x + r * normal.x;
                arc(top, p[i], std::min(a, b), std::max(a, b), true);
                arc(bottom, p[i], 2.0f * p[i].x - std::max(a, b), 2.0f * p[i].x - std::min(a, b), false);
            }
            else if (havePrevious)
            {
                mitreJoint(p[i], previousNormal, normal, r, 1.0f,
                           [&](juce::Point<float> a, juce::Point<float> b) { edge(top, a, b, true); });
                mitreJoint(p[i], previousNormal, normal, r, -1.0f,
                           [&](juce::Point<float> a, juce::Point<float> b) { edge(bottom, a, b, false); });
            }
            previousNormal = normal;
            havePrevious = true;
        }

        // Round ends and the ends of a closed run each get a full disc, so no column near an end
        // is left short.
        if (ends == Ends::round || run.closedToBase)
        {
            disc(p[0]);
            disc(p[count - 1]);
        }
        else
        {
            // A butt end is the line across the curve's end: it bounds the
            // columns that only one of the end segment's sides reaches.
            auto across = [&](int from, int to) {
                const auto d = p[to] - p[from];
                const float length = std::hypot(d.x, d.y);
                if (length < 1.0e-6f)
                    return;
                // Perpendicular to the end segment, scaled to r.
                const auto offset = juce::Point<float>(d.y, -d.x) * (r / length);
                const auto end = to == count - 1 ? p[to] : p[from];
                auto a = end + offset;
                auto b = end - offset;
                if (b.x < a.x)
                    std::swap(a, b);
                edge(top, a, b, true);
                edge(bottom, a, b, false);
            };
            if (count >= 2)
            {
                across(0, 1);
                across(count - 2, count - 1);
            }
        }

        if (run.closedToBase)
        {
            // The base line and its corners, and the upright sides that join
            // it to the curve's ends.
            const float left = p[0].x;
            const float right = p[count - 1].x;
            const auto flat = sampleRange(left, right);
            for (int i = flat.getStart(); i < flat.getEnd(); ++i)
            {
                baseTop[(size_t) i] = std::min(baseTop[(size_t) i], run.base - r);
                baseBottom[(size_t) i] = std::max(baseBottom[(size_t) i], run.base + r);
            }
            for (const auto& end : { p[0], p[count - 1] })
            {
                const auto side = sampleRange(end.x - r, end.x + r);
                for (int i = side.getStart(); i < side.getEnd(); ++i)
                {
                    const float dx = xOf(i) - end.x;
                    const float s = std::sqrt(std::max(0.0f, r * r - dx * dx));
                    // Each upright side, widened by r with round corners, covers the rows between
                    // the curve's end and the base.
                    top[(size_t) i] = std::min(top[(size_t) i], std::min(end.y, run.base) - s);
                    bottom[(size_t) i] = std::max(bottom[(size_t) i], std::max(end.y, run.base) + s);
                }
            }
        }
    }
}

void Rasteriser::fallbackStroke(const Target& target, const juce::Path& path, const Stroke* strokes, int numStrokes,
                                Ends ends, float shiftY) const
{
    drawWithFramework(target, target.clip, [&](juce::Graphics& g) {
        for (int i = 0; i < numStrokes; ++i)
        {
            g.setColour(strokes[i].colour);
            g.strokePath(path, strokeType(strokes[i].width, ends), juce::AffineTransform::translation(0.0f, shiftY));
        }
    });
}

//==============================================================================
void Rasteriser::stroke(const Target& target, const juce::Path& path, const Stroke* strokes, int numStrokes, Ends ends,
                        float shiftY)
{
    // With no image, no clip or no path there is nothing to draw, and the reusable vectors are
    // left as they are.
    if (target.image.isNull() || target.clip.isEmpty() || path.isEmpty())
        return;
    if (!readRuns(target, path, shiftY))
    {
        // Paths of any other form are stroked by the framework with the matching stroke types.
        fallbackStroke(target, path, strokes, numStrokes, ends, shiftY);
        return;
    }
    if (runs.empty())
        return;

    for (int i = 0; i < numStrokes; ++i)
    {
        // Written as a negated test so that a NaN width is skipped too.
        if (strokes[i].colour.isTransparent() || !(strokes[i].width > 0.0f))
            continue;
        // The radius in device pixels: half the width times the scale.
        buildEnvelope(0.5f * strokes[i].width * target.scale, ends, target.clip);
        const auto colour = strokes[i].colour.getPixelARGB();
        auto colourOfRow = [colour](int) { return colour; };
        const SampleArrays curve { firstSample, top.data(), bottom.data(), (int) top.size() };
        const SampleArrays base { firstSample, baseTop.data(), baseBottom.data(), (int) top.size() };
        // With no run closed to a base, one pass over the curve envelope draws the stroke.
        if (std::none_of(runs.begin(), runs.end(), [](const Run& run) { return run.closedToBase; }))
        {
            blendRegion(target, curve, fullFrom, fullTo, colourOfRow);
            continue;
        }
        // Where the base band and the curve's interval share no pixel row
        // (most columns, with the curve above its base) the base is drawn on
        // its own; where they do, the column is drawn as the two together.
        auto rowsOf = [](const float* t, const float* b) {
            float top = none, bottom = -none;
            // A pixel column holds samplesPerPixel + 1 samples, both of its edges included.
            for (int s = 0; s <= samplesPerPixel; ++s)
                if (t[s] <= b[s])
                {
                    top = std::min(top, t[s]);
                    bottom = std::max(bottom, b[s]);
                }
            return top > bottom ? juce::Range<int>() : juce::Range<int>((int) std::floor(top), (int) std::ceil(bottom) + 1);
        };
        enum class Meeting { none, apart, together };
        auto meeting = [&](int column, float* t, float* b, float* bt, float* bb) {
            if (!curve.load(column, t, b) || !base.load(column, bt, bb))
                return Meeting::none;
            const auto baseRows = rowsOf(bt, bb);
            if (baseRows.isEmpty())
                return Meeting::none;
            return rowsOf(t, b).intersects(baseRows) ? Meeting::together : Meeting::apart;
        };
        struct CurveWithBase
        {
            const SampleArrays& curve;
            decltype(meeting)& meet;
            juce::Range<int> columns() const noexcept { return curve.columns(); }
            int intervals(int column, float* t, float* b, float* t2, float* b2) const noexcept
            {
                // Two intervals when the base shares rows with the curve, so one blend covers
                // both; otherwise the curve's interval alone.
                if (meet(column, t, b, t2, b2) == Meeting::together)
                    return 2;
                return curve.load(column, t, b) ? 1 : 0;
            }
        };
        struct BaseApart
        {
            const SampleArrays& base;
            decltype(meeting)& meet;
            juce::Range<int> columns() const noexcept { return base.columns(); }
            int intervals(int column, float* t, float* b, float*, float*) const noexcept
            {
                constexpr int n = samplesPerPixel + 1;
                float ct[n], cb[n];
                const auto m = meet(column, ct, cb, t, b);
                // The base is drawn here only where it stands apart from the curve, or where the
                // curve has nothing in the column; shared columns were drawn by the first pass.
                return m == Meeting::apart || (m == Meeting::none && base.load(column, t, b)) ? 1 : 0;
            }
        };
        blendRegion(target, CurveWithBase { curve, meeting }, fullFrom, fullTo, colourOfRow);
        blendRegion(target, BaseApart { base, meeting }, fullFrom, fullTo, colourOfRow);
    }
}

bool Rasteriser::readsByRow(const juce::ColourGradient& gradient)
{
    // A gradient of no length (a flat shape's) has no row colours to read:
    // the framework draws that one, as it does any other path.
    return std::abs(gradient.point1.x - gradient.point2.x) < 0.001f && !gradient.isRadial
           && gradient.point1.y != gradient.point2.y;
}

void Rasteriser::readRowColours(const Target& target, const juce::ColourGradient& gradient, juce::Rectangle<int> clip,
                                std::vector<juce::PixelARGB>& colours)
{
    // Read as the framework's renderer reads it: the gradient's points half a
    // pixel up and left, one lookup entry per row.
    auto device = gradient;
    const auto toGradient = deviceTransform(target).translated(-0.5f, -0.5f);
    device.point1.applyTransform(toGradient);
    device.point2.applyTransform(toGradient);
    // createLookupTable returns the entry count, so numEntries is the last index.
    const int numEntries = device.createLookupTable(juce::AffineTransform(), lookup) - 1;
    // Entries per row, in fixed point with 12 fractional bits: with numEntries = 255 over 255
    // rows, scale is 4096, and (y * scale - start) >> 12 advances one entry per row.
    const int scale = juce::roundToInt((double) ((juce::int64) numEntries << 12) / (double) (device.point2.y - device.point1.y));
    const int start = juce::roundToInt(device.point1.y * (float) scale);
    colours.resize((size_t) clip.getHeight());
    for (int y = clip.getY(); y < clip.getBottom(); ++y)
        colours[(size_t) (y - clip.getY())] = lookup[juce::jlimit(0, numEntries, (y * scale - start) >> 12)];
}

bool Rasteriser::sampleToBase(const Target& target, const juce::Path& path, juce::Rectangle<int> clip, size_t& n)
{
    // Only a single run closed to its base is sampled as a fill; anything else goes to the
    // framework.
    if (!readRuns(target, path, 0.0f) || runs.size() != 1 || !runs.front().closedToBase)
        return false;

    // The region's top and bottom at each sample: the curve and the base.
    const auto& run = runs.front();
    const auto* p = points.data() + run.first;
    const int count = run.last - run.first + 1;
    // One sample step of margin on each side of the run.
    n = startSamples(p[0].x - sampleStep, p[count - 1].x + sampleStep, clip);
    int segment = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const float x = (float) (firstSample + (int) i) * sampleStep;
        if (x < p[0].x || x > p[count - 1].x)
            continue;
        // The segment index only moves forward, since x grows with i and the points run left to
        // right.
        while (segment + 2 < count && p[segment + 1].x < x)
            ++segment;
        const auto a = p[segment];
        const auto b = p[std::min(segment + 1, count - 1)];
        const float dx = b.x - a.x;
        const float y = dx > 1.0e-6f ? a.y + (x - a.x) * (b.y - a.y) / dx : a.y;
        // min and max fill the region whether the curve lies above or below its base.
        top[i] = std::min(y, run.base);
        bottom[i] = std::max(y, run.base);
    }
    return true;
}

void Rasteriser::fillToBase(const Target& target, const juce::Path& path, const juce::ColourGradient& gradient,
                            juce::Range<int> rows)
{
    if (target.image.isNull() || target.clip.isEmpty() || path.isEmpty())
        return;
    auto clip = target.clip.getIntersection(target.image.getBounds());
    // An empty rows range means no row limit.
    if (!rows.isEmpty())
        clip = clip.withTop(std::max(clip.getY(), rows.getStart())).withBottom(std::min(clip.getBottom(), rows.getEnd()));
    if (clip.isEmpty())
        return;

    size_t n = 0;
    if (!readsByRow(gradient) || !sampleToBase(target, path, clip, n))
    {
        drawWithFramework(target, clip, [&](juce::Graphics& g) {
            g.setGradientFill(gradient);
            g.fillPath(path);
        });
        return;
    }

    readRowColours(target, gradient, clip, rowColours);
    const int firstRow = clip.getY();
    auto colourOfRow = [this, firstRow](int y) { return rowColours[(size_t) (y - firstRow)]; };
    // The narrowed clip is passed on, so every row looked up lies within rowColours.
    blendRegion(Target { target.image, target.scale, target.origin, clip },
                SampleArrays { firstSample, top.data(), bottom.data(), (int) n }, fullFrom, fullTo, colourOfRow);
}

void Rasteriser::fillToBase(const Target& target, const juce::Path& path, const juce::ColourGradient& gradient,
                            const juce::ColourGradient& overlay, juce::Range<int> overlayRows)
{
    if (target.image.isNull() || target.clip.isEmpty() || path.isEmpty())
        return;
    const auto clip = target.clip.getIntersection(target.image.getBounds());
    size_t n = 0;
    if (clip.isEmpty() || !readsByRow(gradient) || !readsByRow(overlay) || !sampleToBase(target, path, clip, n))
    {
        // Without the sampled path, the two fills are drawn one after the other, the overlay only
        // within its rows.
        fillToBase(target, path, gradient);
        if (!overlayRows.isEmpty())
            fillToBase(target, path, overlay, overlayRows);
        return;
    }

    // Outside its rows the overlay is left out, which a transparent colour
    // does: blending one leaves a pixel as it was.
    readRowColours(target, gradient, clip, rowColours);
    readRowColours(target, overlay, clip, overlayColours);
    for (int y = clip.getY(); y < clip.getBottom(); ++y)
        if (!overlayRows.contains(y))
            overlayColours[(size_t) (y - clip.getY())] = juce::PixelARGB(0, 0, 0, 0);

    const int firstRow = clip.getY();
    auto coloursOfRow = [this, firstRow](int y) {
        const auto row = (size_t) (y - firstRow);
        return pixels::ColourPair { rowColours[row], overlayColours[row] };
    };
    blendRegion(target, SampleArrays { firstSample, top.data(), bottom.data(), (int) n }, fullFrom, fullTo,
                coloursOfRow);
}

} // namespace curveraster
