/*
 * Implements the header's preset strip. The bar is split into a 22-px left arrow zone, the name
 * zone and a 22-px right arrow zone, and mouseDown turns the zone under the pointer into a
 * wrap-around step or the preset popup menu. Both paths load through the processor and then call
 * loaded(), which runs onPresetLoaded and repaints. paint records the program it drew in
 * lastShownProgram, and a 4 Hz timer repaints whenever the processor's current program no longer
 * matches it.
 */
#include "editor/PresetBar.h"

#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"
#include "parameters/Presets.h"
#include "processor/ResonidaProcessor.h"

namespace
{
// Width of each arrow zone. zoneAt uses it for hit-testing and paint uses it to carve the arrows
// out of the drawn area, so both agree.
constexpr float arrowZoneWidth = 22.0f;

int numPresets()
{
    return (int) rd::factoryPresets().size();
}
} // namespace

PresetBar::PresetBar(ResonidaProcessor& p) : processor(p)
{
    setTooltip("Factory presets: click the name for the list, or use the arrows to step through them");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    startTimerHz(4);
}

PresetBar::~PresetBar()
{
    stopTimer();
}

int PresetBar::zoneAt(float x) const
{
    if (x < arrowZoneWidth)
        return leftArrow;
    if (x > (float) getWidth() - arrowZoneWidth)
        return rightArrow;
    return name;
}

void PresetBar::step(int direction)
{
    const int n = numPresets();
    // With no presets there is nothing to step to, and the modulo below would divide by zero.
    if (n <= 0)
        return;
    const int p = processor.getCurrentProgram();
    // Adding n before the second modulo keeps the index non-negative. With n = 5 and p = 0,
    // stepping -1 gives ((-1 % 5) + 5) % 5 = 4, the last preset.
    processor.loadPreset(((p + direction) % n + n) % n);
    loaded();
}

void PresetBar::loaded()
{
    if (onPresetLoaded)
        onPresetLoaded();
    repaint();
}

juce::PopupMenu PresetBar::buildMenu() const
{
    const auto& entries = rd::factoryPresets();
    const int n = (int) entries.size();
    const int current = processor.getCurrentProgram();

    // Categories keep the order in which they first appear in the preset list. Presets with an
    // empty category go at the top level instead of into a submenu.
    juce::StringArray categories;
    for (const auto& preset : entries)
        if (preset.category.isNotEmpty() && !categories.contains(preset.category))
            categories.add(preset.category);

    juce::PopupMenu menu;
    menu.addSectionHeader("Factory Presets");
    for (int i = 0; i < n; ++i)
        if (entries[(size_t) i].category.isEmpty())
            menu.addItem(i + 1, entries[(size_t) i].name, true, i == current);
    menu.addSeparator();

    for (const auto& category : categories)
    {
        juce::PopupMenu sub;
        bool holdsCurrent = false;
        for (int i = 0; i < n; ++i)
        {
            if (entries[(size_t) i].category != category)
                continue;
            sub.addItem(i + 1, entries[(size_t) i].name, true, i == current);
            holdsCurrent = holdsCurrent || i == current;
        }
        // The submenu that holds the current preset is ticked as well, so the current preset can
        // be found from the top level.
        menu.addSubMenu(category, sub, true, nullptr, holdsCurrent);
    }
    return menu;
}

void PresetBar::showMenu()
{
    auto menu = buildMenu();
    // A menu shown for a target component alone would take the default look.
    menu.setLookAndFeel(&getLookAndFeel());
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(getWidth()),
                       [bar = juce::Component::SafePointer<PresetBar>(this)](int result) {
                           if (bar != nullptr)
                               bar->menuChosen(result);
                       });
}

void PresetBar::menuChosen(int result)
{
    if (result <= 0)
        return;
    processor.loadPreset(result - 1);
    loaded();
}

bool PresetBar::isStale() const
{
    // Compares against the program paint last drew, not against anything step or the menu set, so
    // a program change from any source is caught.
    return processor.getCurrentProgram() != lastShownProgram;
}

void PresetBar::mouseMove(const juce::MouseEvent& e)
{
    const int zone = zoneAt(e.position.x);
    if (zone != hoverZone)
    {
        // Repaints only when the zone actually changes, not on every mouse move.
        hoverZone = zone;
        repaint();
    }
}

void PresetBar::mouseExit(const juce::MouseEvent&)
{
    if (hoverZone != none)
    {
        hoverZone = none;
        repaint();
    }
}

void PresetBar::mouseDown(const juce::MouseEvent& e)
{
    switch (zoneAt(e.position.x))
    {
        case leftArrow: step(-1); break;
        case rightArrow: step(1); break;
        default: showMenu(); break;
    }
}

void PresetBar::timerCallback()
{
    // The repaint updates lastShownProgram, so each program change costs one repaint and the timer
    // then stays idle.
    if (isStale())
        repaint();
}

juce::Font PresetBar::categoryFont()
{
    return glass::lightFont(11.0f).withExtraKerningFactor(0.08f);
}

float PresetBar::textWidth(const juce::Font& font, const juce::String& text)
{
    return glass::stringWidth(font, text);
}

void PresetBar::drawChevron(juce::Graphics& g, juce::Rectangle<float> area, bool pointsLeft, bool highlighted)
{
    const auto c = area.getCentre();
    // dx sets which way the chevron points. For a left-pointing chevron the two ends sit 1.75 px
    // right of centre and the tip sits 1.75 px left of it.
    const float dx = pointsLeft ? 1.75f : -1.75f;
    juce::Path chevron;
    chevron.startNewSubPath(c.x + dx, c.y - 3.5f);
    chevron.lineTo(c.x - dx, c.y);
    chevron.lineTo(c.x + dx, c.y + 3.5f);
    g.setColour(juce::Colour(highlighted ? 0xf2ffffffu : 0x8cffffffu));
    g.strokePath(chevron, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void PresetBar::paint(juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const juce::Rectangle<float> area(0.5f, 0.5f, juce::jmax(w - 1.0f, 0.0f), juce::jmax(h - 1.0f, 0.0f));
    const bool hovered = hoverZone != none;

    g.setColour(juce::Colour(hovered ? 0x14ffffffu : 0x0dffffffu));
    g.fillRoundedRectangle(area, 6.0f);
    g.setColour(juce::Colour(hovered ? 0x42ffffffu : 0x24ffffffu));
    g.drawRoundedRectangle(area, 6.0f, 1.0f);

    auto middle = area;
    // jmin stops an arrow zone from taking more than is left. On a very narrow bar the right zone
    // shrinks or becomes empty, and middle may end up with no width.
    const auto left = middle.removeFromLeft(juce::jmin(middle.getWidth(), arrowZoneWidth));
    const auto right = middle.removeFromRight(juce::jmin(middle.getWidth(), arrowZoneWidth));

    g.setColour(juce::Colour(0x1affffffu));
    // Separators are drawn only when the inner area is taller than 8 px, which leaves room for the
    // 4-px gaps at top and bottom.
    if (area.getBottom() - 4.0f > area.getY() + 4.0f)
    {
        g.drawVerticalLine((int) left.getRight(), area.getY() + 4.0f, area.getBottom() - 4.0f);
        g.drawVerticalLine((int) right.getX(), area.getY() + 4.0f, area.getBottom() - 4.0f);
    }

    drawChevron(g, left, true, hoverZone == leftArrow);
    drawChevron(g, right, false, hoverZone == rightArrow);

    // Recording the program here is what clears isStale, so the timer stops repainting until the
    // program changes again.
    lastShownProgram = processor.getCurrentProgram();
    const int n = numPresets();
    if (n <= 0)
        return;
    // jlimit keeps an out-of-range program from indexing past the list. For example, program 9
    // with 5 presets shows preset 4.
    const auto& preset = rd::factoryPresets()[(size_t) juce::jlimit(0, n - 1, lastShownProgram)];

    const auto cat = preset.category.toUpperCase();
    const auto catFont = categoryFont();
    const auto nameFont = glass::boldFont(12.0f);
    // Adds 6 px between the category and the name. An empty category takes no width at all.
    const float catWidth = cat.isEmpty() ? 0.0f : textWidth(catFont, cat) + 6.0f;
    const float nameWidth = textWidth(nameFont, preset.name);

    // The name's share is capped at the middle width minus the category and 8 px, so the block
    // stays inside the middle zone. For example, middle 200, category 50 and name 180 give 50 +
    // min(142, 180) = 192.
    const float blockWidth = catWidth + juce::jmin(middle.getWidth() - catWidth - 8.0f, nameWidth);
    const juce::Rectangle<float> block(middle.getX() + (middle.getWidth() - blockWidth) * 0.5f, middle.getY(),
                                       blockWidth, middle.getHeight());
    // If the block is narrower than the category, the category takes all of it and the name area
    // gets zero width.
    const float catPart = juce::jmin(blockWidth, catWidth);

    g.setFont(catFont);
    g.setColour(glass::palette(1).withAlpha((juce::uint8) 0xe6));
    g.drawText(cat, juce::Rectangle<float>(block.getX(), block.getY(), catPart, block.getHeight()),
               juce::Justification::centredLeft, false);

    g.setFont(nameFont);
    g.setColour(juce::Colours::white.withAlpha(hoverZone == name ? 1.0f : 0.88f));
    const juce::Rectangle<float> nameArea(block.getX() + catPart, block.getY(), blockWidth - catPart,
                                          block.getHeight());
    // drawFittedText squeezes a long name horizontally down to 80% scale on one line before it
    // truncates.
    g.drawFittedText(preset.name, nameArea.toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);
}
