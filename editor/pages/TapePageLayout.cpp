/*
 * Splits the page into fixed-role rectangles and places every child control inside them. resized
 * carves the top bar, bottom area, knob strip, reel area and tone area from the local bounds in
 * that order. Each layout method then subdivides one of those stored rectangles, so it must run
 * after the carving. The rectangles it stores, such as bandArea and rotorIcon, are what painting
 * and mouse handling read later. prepareToneCurve runs last because its plot is derived from
 * toneArea.
 */
#include "editor/pages/TapePage.h"

// Every take below is capped by what is left, so small sizes shrink the last
// pieces to nothing instead of overlapping.
namespace
{
// The caption takes up to captionHeight off the top and the slider gets whatever is left, which
// may be zero high.
void placeKnob(PageKnob& knob, juce::Rectangle<int> cell, int captionHeight)
{
    knob.caption.setBounds(cell.removeFromTop(juce::jmin(captionHeight, cell.getHeight())));
    knob.slider.setBounds(cell);
}

// Removes gapBefore and then width from the left of row, shrinking row in place so successive
// calls lay pieces side by side.
juce::Rectangle<int> takeLeft(juce::Rectangle<int>& row, int width, int gapBefore = 0)
{
    row.removeFromLeft(gapBefore);
    return row.removeFromLeft(width);
}

// Mirror of takeLeft working inward from the right edge, so successive calls place pieces right to
// left.
juce::Rectangle<int> takeRight(juce::Rectangle<int>& row, int width, int gapBefore = 0)
{
    row.removeFromRight(gapBefore);
    return row.removeFromRight(width);
}
} // namespace

void TapePage::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    auto rest = getLocalBounds();
    // Order matters: each take comes out of what the previous ones left. With a height of 700, the
    // top bar gets 40 and R is 660. The bottom area gets max(230, 264) = 264 and the knob strip
    // 120, which leaves 276 for the reel and tone areas.
    topBar = rest.removeFromTop(juce::jmin(H, 40));
    const int R = rest.getHeight();
    bottomArea = rest.removeFromBottom(juce::jmin(R, juce::jmax(230, R * 40 / 100)));
    tapeKnobArea = rest.removeFromBottom(juce::jmin(rest.getHeight(), 120));
    // The reel area is two fifths of the width, at least 360 and never more than W; a width of
    // 1200 gives 480, leaving 720 for toneArea.
    reelArea = rest.removeFromLeft(juce::jmin(W, juce::jmax(360, 2 * W / 5)));
    toneArea = rest;

    layoutTopBar();
    layoutTapeKnobs();
    layoutBottom();
    prepareToneCurve();
}

void TapePage::layoutTopBar()
{
    // Measured from the page origin rather than from topBar, which always starts at y = 0.
    juce::Rectangle<int> row(12, 7, juce::jmax(getWidth() - 24, 0), juce::jmax(topBar.getHeight() - 14, 0));
    tapeButton.setBounds(takeLeft(row, 120));
    speedLabel.setBounds(takeLeft(row, 50, 16));
    // The first speed button sits 8 px after the label; the others are 6 px apart.
    for (size_t i = 0; i < speedButtons.size(); ++i)
        speedButtons[i].setBounds(takeLeft(row, 76, i == 0 ? 8 : 6));
}

void TapePage::layoutTapeKnobs()
{
    const auto inner = tapeKnobArea.reduced(16, 8);
    const int count = (int) tapeKnobs.size();
    // Each knob is at most 110 px wide, or the even share of the width when they don't fit, and
    // the group is centred: 6 knobs across 1000 px give kw 110 and start 170 px in.
    const int kw = juce::jmin(110, inner.getWidth() / count);
    const int x0 = inner.getX() + (inner.getWidth() - count * kw) / 2;
    for (int i = 0; i < count; ++i)
        placeKnob(tapeKnobs[(size_t) i], { x0 + i * kw, inner.getY(), kw, inner.getHeight() }, 16);
}

void TapePage::layoutBottom()
{
    auto inner = bottomArea.reduced(14, 10);
    // The rotary panel takes 37% of the width, at most 440, on the right; a 10 px gap follows and
    // the double tracker panel gets the rest.
    rotaryArea = inner.removeFromRight(juce::jmin(440, 37 * inner.getWidth() / 100));
    inner.removeFromRight(juce::jmin(10, inner.getWidth()));
    adtArea = inner;

    layoutRotaryPanel();
    layoutDoubleTrackerPanel();
}

void TapePage::layoutRotaryPanel()
{
    auto inner = rotaryArea.reduced(12, 8);
    const int innerWidth = inner.getWidth();

    auto row = inner.removeFromTop(juce::jmin(26, inner.getHeight()));
    rotaryButton.setBounds(takeLeft(row, 76));
    copyButton.setBounds(takeLeft(row, 52, 6));
    allButton.setBounds(takeLeft(row, 40, 3));

    // rotorIcon is a 28 by 28 square centred in the rightmost 30 px cell, where paintRotorIcon
    // draws it.
    const auto iconCell = takeRight(row, 30);
    rotorIcon = juce::Rectangle<float>(28.0f, 28.0f).withCentre(iconCell.toFloat().getCentre());
    // Placed from the right inward, so left to right they read stop, slow, fast.
    fastButton.setBounds(takeRight(row, 48, 6));
    slowButton.setBounds(takeRight(row, 48, 3));
    stopButton.setBounds(takeRight(row, 48, 3));

    inner.removeFromTop(juce::jmin(6, inner.getHeight()));
    // The knobs fill two rows of equal height with half of them in each row; the cell width uses
    // the panel width measured before the header was taken.
    const int half = inner.getHeight() / 2;
    const int perRow = (int) rotaryKnobs.size() / 2;
    const int cellWidth = innerWidth / perRow;
    for (int r = 0; r < 2; ++r)
    {
        auto rowArea = inner.removeFromTop(half);
        for (int c = 0; c < perRow; ++c)
        {
            auto cell = rowArea.removeFromLeft(cellWidth);
            cell.removeFromBottom(juce::jmin(4, half));
            placeKnob(rotaryKnobs[(size_t) (r * perRow + c)], cell, 13);
        }
    }
}

void TapePage::layoutDoubleTrackerPanel()
{
    auto inner = adtArea.reduced(12, 8);
    const int w = inner.getWidth();

    auto row = inner.removeFromTop(juce::jmin(26, inner.getHeight()));
    adtButton.setBounds(takeLeft(row, 176));
    wholeTrackButton.setBounds(takeLeft(row, 104, 8));
    bandOnlyButton.setBounds(takeLeft(row, 96, 6));
    flipButton.setBounds(takeLeft(row, 96, 6));

    inner.removeFromTop(juce::jmin(8, inner.getHeight()));
    const int r = inner.getHeight();
    const int count = (int) adtKnobs.size();
    // Knob cells are at most 80 wide and leave 230 px on the left for the band display, or are 0
    // when it doesn't fit. With w 600 and 4 knobs, (600 - 230) / 4 = 92 becomes 80, so the block
    // is 320 px wide and right-aligned.
    const int cw = juce::jmax(0, juce::jmin(80, (w - 230) / count));
    const int blockWidth = juce::jmin(w, count * cw);
    // Cell height is the width plus 52 for the caption, capped by the space left, and the block is
    // centred vertically.
    const int k = juce::jmin(cw + 52, r);
    const int blockX = inner.getRight() - blockWidth;
    const int blockY = inner.getY() + (r - k) / 2;
    for (int i = 0; i < count; ++i)
        placeKnob(adtKnobs[(size_t) i], { blockX + i * cw, blockY, cw, k }, 14);

    const int free = w - blockWidth;
    // The band display fills the free space left of the knobs, 4 px in from the left and 22 px
    // down to make room for its caption. It keeps up to 20 px clear of the knobs and stays at most
    // 60 high, with 16 px left below for frequency labels. With 280 px free it is 256 wide.
    bandArea = { (float) inner.getX() + 4.0f, (float) inner.getY() + 22.0f,
                 (float) juce::jmax(0, free - juce::jmin(20, free) - 4),
                 (float) juce::jmin(60, juce::jmax(0, juce::jmax(0, r - 22) - 16)) };
}
