/*
 * Builds the header title as a path of stroke letters. makeTitle walks the text and advances a pen
 * along x. For each known capital it sets up a GlyphPen whose transform maps a unit box onto that
 * glyph's width and the 12-px height, and drawGlyph then adds that letter's sub-paths. glyphWidth
 * supplies each width and also flags characters the alphabet lacks.
 */
#include "editor/TitleBuilder.h"

namespace logo
{
namespace
{
constexpr float glyphHeight = 12.0f;
// Spacings are fractions of the glyph height: the gap between letters is 7.44 px, a space 10.8 px,
// a narrow letter 10.2 px and a round one 11.4 px.
constexpr float letterGap = 0.62f * glyphHeight;
constexpr float spaceAdvance = 0.9f * glyphHeight;
constexpr float narrowWidth = 0.85f * glyphHeight;
constexpr float roundWidth = 0.95f * glyphHeight;

// Draws in the unit box; the caller maps it to the pen position and glyph size.
struct GlyphPen
{
    juce::Path& path;
    juce::AffineTransform toPage;

    // Glyph coordinates run from 0 to 1 across and down the box; the transform scales them by
    // width and height and then shifts them to the pen.
    juce::Point<float> at(float x, float y) const { return juce::Point<float>(x, y).transformedBy(toPage); }
    void start(float x, float y) { path.startNewSubPath(at(x, y)); }
    void line(float x, float y) { path.lineTo(at(x, y)); }
    void curve(float cx, float cy, float x, float y) { path.quadraticTo(at(cx, cy), at(x, y)); }
    void close() { path.closeSubPath(); }
};

// The glyph's width, or a negative width for a character the alphabet does not have.
float glyphWidth(juce::juce_wchar c)
{
    switch (c)
    {
        case 'D':
        case 'O': return roundWidth;
        case 'A':
        case 'E':
        case 'N':
        case 'R':
        case 'S': return narrowWidth;
        case 'I': return 0.0f;
        default: return -1.0f;
    }
}

void drawGlyph(juce::juce_wchar c, GlyphPen& p)
{
    switch (c)
    {
        case 'A':
            p.start(0, 1); p.line(0.5f, 0); p.line(1, 1);
            p.start(0.3f, 0.64f); p.line(0.7f, 0.64f);
            break;
        case 'D':
            p.start(0, 0); p.line(0, 1); p.line(0.5f, 1);
            // Closed: the left upright, the bottom edge and two quadratic bows are drawn, and
            // closing the sub-path adds the top edge back to (0, 0).
            p.curve(1, 1, 1, 0.5f); p.curve(1, 0, 0.5f, 0); p.close();
            break;
        case 'E':
            p.start(1, 0); p.line(0, 0); p.line(0, 1); p.line(1, 1);
            p.start(0, 0.5f); p.line(0.8f, 0.5f);
            break;
        case 'I':
            p.start(0, 0); p.line(0, 1);
            break;
        case 'N':
            p.start(0, 1); p.line(0, 0); p.line(1, 1); p.line(1, 0);
            break;
        case 'O':
            p.start(0.5f, 0);
            // Four quadratic quarter-curves, each with its control point at a corner of the box,
            // go round from the top middle through the right, bottom and left midpoints.
            p.curve(1, 0, 1, 0.5f); p.curve(1, 1, 0.5f, 1); p.curve(0, 1, 0, 0.5f); p.curve(0, 0, 0.5f, 0);
            p.close();
            break;
        case 'R':
            p.start(0, 1); p.line(0, 0); p.line(0.7f, 0);
            p.curve(1, 0, 1, 0.25f); p.curve(1, 0.5f, 0.7f, 0.5f); p.line(0, 0.5f);
            p.start(0.6f, 0.5f); p.line(1, 1);
            break;
        case 'S':
            p.start(1, 0); p.line(0.25f, 0);
            p.curve(0, 0, 0, 0.25f); p.curve(0, 0.5f, 0.25f, 0.5f); p.line(0.75f, 0.5f);
            p.curve(1, 0.5f, 1, 0.75f); p.curve(1, 1, 0.75f, 1); p.line(0, 1);
            break;
        default: break;
    }
}
} // namespace

juce::Path makeTitle(const juce::String& text)
{
    juce::Path path;
    float pen = 0.0f;

    for (auto it = text.getCharPointer(); !it.isEmpty();)
    {
        const auto c = it.getAndAdvance();
        if (c == ' ')
        {
            pen += spaceAdvance;
            continue;
        }

        const float width = glyphWidth(c);
        if (width < 0.0f)
        {
            // An unknown character draws nothing but advances like a narrow letter plus its gap:
            // for 'X', 10.2 + 7.44 = 17.64 px.
            pen += narrowWidth + letterGap;
            continue;
        }

        // Scaling comes before translating, so the unit box becomes width by 12 px with its left
        // edge at the pen. The 0.001 floor keeps the zero-width 'I' from having a zero scale.
        GlyphPen p { path, juce::AffineTransform::scale(juce::jmax(0.001f, width), glyphHeight).translated(pen, 0.0f) };
        drawGlyph(c, p);
        // After "RE" the pen stands at 2 × (10.2 + 7.44) = 35.28, so the final pen includes a
        // trailing gap that the path's bounds do not.
        pen += width + letterGap;
    }
    return path;
}
} // namespace logo
