#pragma once

#include "dsp/InstructionSets.h"
#include "editor/eq/CurveRaster.h"
#include "editor/eq/PixelLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#if RD_HAS_SSE2
 #include <emmintrin.h>
#endif

// The curve rasteriser's pixel work: how much of a pixel a region sampled
// along its columns covers, and blending colours into rows of pixels with
// the framework's own integer steps (four pixels at a time where SSE2 is
// there), so that pixels covered whole match the framework's exactly.
namespace curveraster::pixels
{
// Where the region's edges are sampled: each pixel column's left edge, middle
// and right edge, shared with the neighbouring columns.
inline constexpr int samplesPerPixel = 4;
inline constexpr float sampleStep = 1.0f / (float) samplesPerPixel;
inline constexpr float none = std::numeric_limits<float>::infinity();

// One edge of the region within a pixel column, linear between its samples.
//
// How far down pixel row y the edge reaches, averaged over the column, is
// depth(y) = mean of clamp(e(x) - y, 0, 1) = reach(y) - reach(y + 1), where
// reach(y) = mean of max(0, e(x) - y): per straight piece a line above the
// piece, a parabola across it, zero below it. Walking down the rows, each
// row's reach serves twice.
struct ColumnEdge
{
    float e[samplesPerPixel + 1];
    float highest = 0.0f, lowest = 0.0f;

    void finish() noexcept
    {
        highest = lowest = e[0];
        bool straight = true;
        for (int s = 1; s <= samplesPerPixel; ++s)
        {
            highest = std::min(highest, e[s]);
            lowest = std::max(lowest, e[s]);
            const float chord = e[0] + (e[samplesPerPixel] - e[0]) * ((float) s * sampleStep);
            straight = straight && std::abs(e[s] - chord) < 1.0e-3f;
        }
        pieces = straight ? 1 : samplesPerPixel;
        const float weight = 1.0f / (float) pieces;
        const int step = samplesPerPixel / pieces;
        for (int i = 0; i < pieces; ++i)
        {
            const float a = e[i * step];
            const float b = e[(i + 1) * step];
            auto& piece = piecesOf[i];
            piece.lo = std::min(a, b);
            piece.hi = std::max(a, b);
            piece.mid = 0.5f * (a + b) * weight;
            piece.weight = weight;
            piece.curve = piece.hi - piece.lo > 1.0e-6f ? 0.5f * weight / (piece.hi - piece.lo) : 0.0f;
        }
    }

    float reach(float y) const noexcept
    {
        // Both sides worked out and one picked, without a branch: along a
        // noisy curve which side applies changes from row to row.
        float sum = 0.0f;
        for (int i = 0; i < pieces; ++i)
        {
            const auto& piece = piecesOf[i];
            const float line = piece.mid - y * piece.weight;
            const float parabola = (piece.hi - y) * (piece.hi - y) * piece.curve;
            sum += y <= piece.lo ? line : y < piece.hi ? parabola : 0.0f;
        }
        return sum;
    }

private:
    struct Piece
    {
        float lo, hi, mid, weight, curve;
    };
    Piece piecesOf[samplesPerPixel];
    int pieces = 1;
};

// The framework's level for a pixel covered by this share of its area: out
// of 256, where 255 and more count as covered whole.
inline int levelOf(float share) noexcept { return (int) (share * 256.0f + 0.5f); }

// A region's interval within one pixel column, from its samples at the
// column's left edge to its right edge (top > bottom where it has none).
struct ColumnInterval
{
    ColumnEdge top, bottom;

    // False when no sample is covered. Where the region ends within the
    // column, it narrows to nothing at the nearest covered sample's centre.
    bool set(const float* tops, const float* bottoms) noexcept
    {
        bool covered[samplesPerPixel + 1];
        bool any = false;
        for (int s = 0; s <= samplesPerPixel; ++s)
        {
            covered[s] = tops[s] <= bottoms[s];
            any = any || covered[s];
        }
        if (!any)
            return false;
        for (int s = 0; s <= samplesPerPixel; ++s)
        {
            if (covered[s])
            {
                top.e[s] = tops[s];
                bottom.e[s] = bottoms[s];
                continue;
            }
            int from = -1;
            for (int distance = 1; from < 0; ++distance)
            {
                if (s - distance >= 0 && covered[s - distance])
                    from = s - distance;
                else if (s + distance <= samplesPerPixel && covered[s + distance])
                    from = s + distance;
            }
            top.e[s] = bottom.e[s] = 0.5f * (tops[from] + bottoms[from]);
        }
        top.finish();
        bottom.finish();
        return true;
    }

    // Walks down the rows from `row`, giving each one's covered share.
    struct Rows
    {
        // One edge's depth in successive rows; a row's reach is kept for the next.
        struct Edge
        {
            const ColumnEdge& edge;
            int keptRow = std::numeric_limits<int>::min();
            float kept = 0.0f;

            float depth(int y) noexcept
            {
                const float row = (float) y;
                if (row + 1.0f <= edge.highest)
                    return 1.0f;
                if (row >= edge.lowest)
                    return 0.0f;
                const float reach = keptRow == y ? kept : edge.reach(row);
                kept = edge.reach(row + 1.0f);
                keptRow = y + 1;
                return reach - kept;
            }
        };

        Edge top, bottom;
        int row;

        Rows(const ColumnInterval& i, int firstRow) : top { i.top }, bottom { i.bottom }, row(firstRow) {}

        float next() noexcept
        {
            const int y = row++;
            return bottom.depth(y) - top.depth(y);
        }
    };
};

// Blending at level 256 is blending whole and at level 0 leaves the pixel as
// it was, so every share takes the same steps, without a branch.
template <typename PixelType>
inline void blendShare(PixelType* pixel, juce::PixelARGB colour, float share) noexcept
{
    const int level = levelOf(share);
    pixel->blend(colour, (juce::uint32) (level >= 255 ? 256 : std::max(level, 0)));
}

// Two colours blended one after the other, as two fills of one region
// would blend them (a body and its sheen).
struct ColourPair
{
    juce::PixelARGB first, second;
};

template <typename PixelType>
inline void blendShare(PixelType* pixel, ColourPair colours, float share) noexcept
{
    blendShare(pixel, colours.first, share);
    blendShare(pixel, colours.second, share);
}

// One pixel column of the region: blends the rows it covers in part and
// returns the rows it covers whole, [firstFull, endFull), for the caller to
// blend along the rows.
template <typename PixelType, typename ColourOfRow>
juce::Range<int> blendColumnEdges(const juce::Image::BitmapData& pixels, juce::Rectangle<int> clip, int column,
                                  const ColumnInterval& interval, ColourOfRow& colourOfRow)
{
    const auto& t = interval.top;
    const auto& b = interval.bottom;
    const int firstRow = std::max(clip.getY(), (int) std::floor(t.highest));
    const int endRow = std::min(clip.getBottom(), (int) std::ceil(b.lowest));
    const int firstFull = std::min(endRow, std::max(firstRow, (int) std::ceil(t.lowest)));
    const int endFull = std::max(firstFull, std::min(endRow, (int) std::floor(b.highest)));

    auto blendPartly = [&](int from, int to) {
        if (from >= to)
            return;
        ColumnInterval::Rows rows(interval, from);
        for (int y = from; y < to; ++y)
            blendShare(reinterpret_cast<PixelType*>(pixels.getPixelPointer(column, y)), colourOfRow(y), rows.next());
    };
    blendPartly(firstRow, firstFull);
    blendPartly(endFull, endRow);
    return { firstFull, endFull };
}

// A column whose region lies within one pixel row (a curve's flat stretch
// close to its base): that pixel's share is the region's mean height across
// the column, its samples joined by straight pieces. Returns false, leaving
// the column to the general walk, when the region is not all in one row.
template <typename PixelType, typename ColourOfRow>
bool blendWithinOneRow(const juce::Image::BitmapData& pixels, juce::Rectangle<int> clip, int column,
                       const float* tops, const float* bottoms, ColourOfRow& colourOfRow)
{
    if (!(bottoms[0] - tops[0] < 1.0f)) // a stroke's column, the usual case there
        return false;
    float highest = tops[0], lowest = bottoms[0], height = 0.0f;
    bool covered = true;
    for (int s = 0; s <= samplesPerPixel; ++s)
    {
        highest = std::min(highest, tops[s]);
        lowest = std::max(lowest, bottoms[s]);
        covered = covered && tops[s] <= bottoms[s];
        height += (s == 0 || s == samplesPerPixel ? 0.5f : 1.0f) * (bottoms[s] - tops[s]);
    }
    const float row = std::floor(highest);
    if (!covered || lowest > row + 1.0f)
        return false;
    const int y = (int) row;
    if (y >= clip.getY() && y < clip.getBottom())
        blendShare(reinterpret_cast<PixelType*>(pixels.getPixelPointer(column, y)), colourOfRow(y),
                   height * sampleStep);
    return true;
}

// A column where two intervals share rows: each pixel takes the sum of the
// two shares, as the framework's renderer adds up overlapping outlines (so
// where two edges coincide, their half-covered pixels come out covered).
template <typename PixelType, typename ColourOfRow>
void blendUnionColumn(const juce::Image::BitmapData& pixels, juce::Rectangle<int> clip, int column,
                      const ColumnInterval& a, const ColumnInterval& b, ColourOfRow& colourOfRow)
{
    const int firstRow = std::max(clip.getY(), (int) std::floor(std::min(a.top.highest, b.top.highest)));
    const int endRow = std::min(clip.getBottom(), (int) std::ceil(std::max(a.bottom.lowest, b.bottom.lowest)));
    ColumnInterval::Rows rowsA(a, firstRow), rowsB(b, firstRow);
    for (int y = firstRow; y < endRow; ++y)
    {
        const float share = rowsA.next() + rowsB.next();
        blendShare(reinterpret_cast<PixelType*>(pixels.getPixelPointer(column, y)), colourOfRow(y),
                   std::min(1.0f, share));
    }
}

// Blends one row of a block of columns in the colour, at the columns that
// cover the row whole (fullFrom[i] <= y < fullTo[i]).
template <typename PixelType>
inline void blendCoveredRow(PixelType* row, const int* fullFrom, const int* fullTo, int count, int y,
                            juce::PixelARGB colour) noexcept
{
    int i = 0;
#if RD_HAS_SSE2
    if constexpr (std::is_same_v<PixelType, juce::PixelARGB>)
    {
        // The same integer steps as PixelARGB::blend, four pixels at a time;
        // the columns not covered keep their pixels.
        const auto source = colour.getNativeARGB();
        const __m128i mask = _mm_set1_epi32(0x00ff00ff);
        const __m128i sourceEven = _mm_set1_epi32((int) (source & 0x00ff00ffu));
        const __m128i sourceOdd = _mm_set1_epi32((int) ((source >> 8) & 0x00ff00ffu));
        const __m128i keep = _mm_set1_epi16((short) (0x100 - (source >> 24)));
        const __m128i largest = _mm_set1_epi16(255);
        const __m128i rowBelow = _mm_set1_epi32(y + 1);
        const __m128i thisRow = _mm_set1_epi32(y);
        for (; i + 4 <= count; i += 4)
        {
            const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fullFrom + i));
            const __m128i to = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fullTo + i));
            const __m128i covered = _mm_and_si128(_mm_cmplt_epi32(from, rowBelow), _mm_cmpgt_epi32(to, thisRow));
            if (_mm_movemask_epi8(covered) == 0)
                continue;
            auto* at = reinterpret_cast<__m128i*>(row + i);
            const __m128i d = _mm_loadu_si128(at);
            __m128i even = _mm_and_si128(d, mask);
            __m128i odd = _mm_and_si128(_mm_srli_epi32(d, 8), mask);
            even = _mm_min_epi16(_mm_add_epi16(sourceEven, _mm_srli_epi16(_mm_mullo_epi16(even, keep), 8)), largest);
            odd = _mm_min_epi16(_mm_add_epi16(sourceOdd, _mm_srli_epi16(_mm_mullo_epi16(odd, keep), 8)), largest);
            const __m128i blended = _mm_or_si128(even, _mm_slli_epi32(odd, 8));
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(covered, blended), _mm_andnot_si128(covered, d)));
        }
    }
#endif
    for (; i < count; ++i)
        if (fullFrom[i] <= y && y < fullTo[i])
            row[i].blend(colour);
}

template <typename PixelType>
inline void blendCoveredRow(PixelType* row, const int* fullFrom, const int* fullTo, int count, int y,
                            ColourPair colours) noexcept
{
    blendCoveredRow(row, fullFrom, fullTo, count, y, colours.first);
    if (colours.second.getNativeARGB() != 0) // a transparent colour leaves the pixels as they are
        blendCoveredRow(row, fullFrom, fullTo, count, y, colours.second);
}

// Where a region's samples come from: the Rasteriser's arrays, sample i at
// x = (firstSample + i) / samplesPerPixel.
struct SampleArrays
{
    int firstSample;
    const float* tops;
    const float* bottoms;
    int numSamples;

    juce::Range<int> columns() const noexcept
    {
        return { (firstSample + samplesPerPixel - 1) / samplesPerPixel, (firstSample + numSamples - 1) / samplesPerPixel };
    }

    // The column's samples, left edge to right edge; false when it has none.
    bool load(int column, float* t, float* b) const noexcept
    {
        const int k = column * samplesPerPixel - firstSample;
        if (k < 0 || k + samplesPerPixel >= numSamples)
            return false;
        std::copy(tops + k, tops + k + samplesPerPixel + 1, t);
        std::copy(bottoms + k, bottoms + k + samplesPerPixel + 1, b);
        return true;
    }

    // The intervals of the column: here at most one.
    int intervals(int column, float* t, float* b, float*, float*) const noexcept { return load(column, t, b) ? 1 : 0; }
};

// Blends the region of `samples` into the target's pixels, each row in
// colourOfRow(y): first each column's edge pixels, then the pixels covered
// whole row by row, a block of columns at a time, so that they are blended
// along the rows.
template <typename PixelType, typename Samples, typename ColourOfRow>
void blendRegion(const juce::Image::BitmapData& pixels, juce::Rectangle<int> clip, const Samples& samples,
                 std::vector<int>& fullFrom, std::vector<int>& fullTo, ColourOfRow&& colourOfRow)
{
    const auto columns = samples.columns();
    const int firstColumn = std::max(clip.getX(), columns.getStart());
    const int endColumn = std::min(clip.getRight(), columns.getEnd());
    if (endColumn <= firstColumn)
        return;
    const int count = endColumn - firstColumn;
    fullFrom.assign((size_t) count, 0);
    fullTo.assign((size_t) count, 0);
    for (int i = 0; i < count; ++i)
    {
        constexpr int n = samplesPerPixel + 1;
        float t[n], b[n], t2[n], b2[n];
        const int found = samples.intervals(firstColumn + i, t, b, t2, b2);
        if (found == 1 && blendWithinOneRow<PixelType>(pixels, clip, firstColumn + i, t, b, colourOfRow))
            continue;
        ColumnInterval first, second;
        if (found == 0 || !first.set(t, b))
            continue;
        if (found == 2 && second.set(t2, b2))
        {
            blendUnionColumn<PixelType>(pixels, clip, firstColumn + i, first, second, colourOfRow);
            continue;
        }
        const auto full = blendColumnEdges<PixelType>(pixels, clip, firstColumn + i, first, colourOfRow);
        fullFrom[(size_t) i] = full.getStart();
        fullTo[(size_t) i] = full.getEnd();
    }

    // Narrow blocks: a steep curve's covered rows move down fast along the
    // row, and a block walks every row any of its columns covers.
    constexpr int blockWidth = 16;
    for (int block = 0; block < count; block += blockWidth)
    {
        const int width = std::min(blockWidth, count - block);
        int top = std::numeric_limits<int>::max();
        int bottom = std::numeric_limits<int>::min();
        for (int i = block; i < block + width; ++i)
            if (fullTo[(size_t) i] > fullFrom[(size_t) i])
            {
                top = std::min(top, fullFrom[(size_t) i]);
                bottom = std::max(bottom, fullTo[(size_t) i]);
            }
        for (int y = top; y < bottom; ++y)
            blendCoveredRow(reinterpret_cast<PixelType*>(pixels.getPixelPointer(firstColumn + block, y)),
                            fullFrom.data() + block, fullTo.data() + block, width, y, colourOfRow(y));
    }
}

// Calls blend with a pixel of the type the target's pixels are blended as:
// ARGB as PixelARGB, three-byte RGB as PixelRGB, and RGB kept in four bytes
// as PixelARGB where its colour bytes sit as an ARGB pixel's. Other layouts
// are left alone.
template <typename Blend>
void withPixelType(const juce::Image::BitmapData& pixels, Blend&& blend)
{
    if (pixellayout::laidOutAsArgb(pixels))
        blend(juce::PixelARGB {});
    else if (pixels.pixelFormat == juce::Image::RGB && pixels.pixelStride == (int) sizeof(juce::PixelRGB))
        blend(juce::PixelRGB {});
}

template <typename Samples, typename ColourOfRow>
void blendRegion(const Target& target, const Samples& samples, std::vector<int>& fullFrom, std::vector<int>& fullTo,
                 ColourOfRow&& colourOfRow)
{
    const juce::Image::BitmapData pixels(target.image, juce::Image::BitmapData::readWrite);
    const auto clip = target.clip.getIntersection(target.image.getBounds());
    withPixelType(pixels, [&](auto pixel) {
        blendRegion<decltype(pixel)>(pixels, clip, samples, fullFrom, fullTo, colourOfRow);
    });
}

// A row of premultiplied pixels blended over the destination, as
// PixelARGB::blend does each of them (the same integer steps, four at a time).
template <typename PixelType>
void blendRow(PixelType* dest, const juce::PixelARGB* source, int count) noexcept
{
    int i = 0;
#if RD_HAS_SSE2
    if constexpr (std::is_same_v<PixelType, juce::PixelARGB>)
    {
        const __m128i mask = _mm_set1_epi32(0x00ff00ff);
        const __m128i largest = _mm_set1_epi16(255);
        const __m128i full = _mm_set1_epi16(0x100);
        for (; i + 4 <= count; i += 4)
        {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, _mm_setzero_si128())) == 0xffff)
                continue;
            auto* at = reinterpret_cast<__m128i*>(dest + i);
            const __m128i d = _mm_loadu_si128(at);
            const __m128i sourceEven = _mm_and_si128(s, mask);
            const __m128i sourceOdd = _mm_and_si128(_mm_srli_epi32(s, 8), mask);
            // 0x100 minus the source's alpha, in both halves of each pixel.
            const __m128i alpha = _mm_srli_epi32(s, 24);
            const __m128i keep = _mm_sub_epi16(full, _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)));
            __m128i even = _mm_and_si128(d, mask);
            __m128i odd = _mm_and_si128(_mm_srli_epi32(d, 8), mask);
            even = _mm_min_epi16(_mm_add_epi16(sourceEven, _mm_srli_epi16(_mm_mullo_epi16(even, keep), 8)), largest);
            odd = _mm_min_epi16(_mm_add_epi16(sourceOdd, _mm_srli_epi16(_mm_mullo_epi16(odd, keep), 8)), largest);
            _mm_storeu_si128(at, _mm_or_si128(even, _mm_slli_epi32(odd, 8)));
        }
    }
#endif
    for (; i < count; ++i)
        dest[i].blend(source[i]);
}

} // namespace curveraster::pixels
