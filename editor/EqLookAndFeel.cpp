/*
 * Draws the editor's buttons, tick boxes, combo boxes, popup menus and sliders in the glass style
 * by overriding LookAndFeel_V4 hooks, building each control from layered fills and strokes and the
 * shared painters of the glass namespace. The constructor only seeds default colours; the drawing
 * code reads the accents back from the component with findColour, so a colour set on a control or
 * its parents replaces these. Linear and rotary sliders share originProportion, so on a range that
 * spans zero the value bar or arc grows from zero rather than from the minimum. Every slider text
 * box made here is wired to tabToNextBox.
 */
#include "editor/EqLookAndFeel.h"

#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"

#include <cmath>

namespace
{
juce::PathStrokeType roundStroke(float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Gives a derived colour, such as a brightened accent, the opacity of the colour it came from, so
// a translucent accent stays equally translucent across a gradient.
juce::Colour keepingAlphaOf(juce::Colour colour, juce::Colour alphaSource)
{
    return colour.withAlpha(alphaSource.getAlpha());
}

// Proportion of the slider's travel at which the value 0 sits, for ranges that
// span 0; otherwise the start of the travel.
double originProportion(juce::Slider& slider)
{
    // Both ends must lie strictly either side of zero: -12..12 gives 0.5 on a linear slider, while
    // 0..1 and -12..0 both give 0, the start of travel.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        return slider.valueToProportionOfLength(0.0);
    return 0.0;
}
} // namespace

// Only defaults: buttonOnColourId, arrowColourId, rotarySliderFillColourId and the popup
// background are read back below through findColour, so a component's own colour overrides them.
EqLookAndFeel::EqLookAndFeel()
{
    setColour(juce::ResizableWindow::backgroundColourId, juce::Colour(0xff12161cu));
    setColour(juce::ComboBox::textColourId, juce::Colour(0xffffffffu));
    setColour(juce::ComboBox::arrowColourId, juce::Colour(0xffcfe6ffu));
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xf0141a22u));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0x800a84ffu));
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xffffffffu));
    setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff0a84ffu));
    setColour(juce::TextButton::textColourOffId, juce::Colour(0xffd8e2eeu));
    setColour(juce::TextButton::textColourOnId, juce::Colour(0xffffffffu));
    setColour(juce::ToggleButton::textColourId, juce::Colour(0xffd8e2eeu));
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0x00000000u));
    setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xffe8eef5u));
    setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0xff0a84ffu));
    setColour(juce::Label::textColourId, juce::Colour(0xffaab6c4u));
}

// The backgroundColour argument is ignored; the accent always comes from buttonOnColourId. r is
// the button inset by 2 pixels on each side, clamped to zero size, and cr of half its height makes
// a pill; for a 24-pixel button r is 20 high and cr is 10.
void EqLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                         bool highlighted, bool down)
{
    const float w = (float) button.getWidth();
    const float h = (float) button.getHeight();
    const juce::Rectangle<float> r(2.0f, 2.0f, juce::jmax(0.0f, w - 4.0f), juce::jmax(0.0f, h - 4.0f));
    const float rw = r.getWidth();
    const float rh = r.getHeight();
    const float cr = rh * 0.5f;
    const auto oc = button.findColour(juce::TextButton::buttonOnColourId);

    // Toggled on: a halo 3 pixels wider than the body, brighter when hovered, then a dark base,
    // the accent's top-to-bottom tint, a white sheen and a gradient rim, each over the last.
    if (button.getToggleState())
    {
        g.setColour(oc.withAlpha((juce::uint8) (highlighted ? 0x66 : 0x47)));
        g.fillRoundedRectangle(r.expanded(3.0f), cr + 3.0f);

        g.setColour(juce::Colour(0x99101520u));
        g.fillRoundedRectangle(r, cr);

        g.setGradientFill(glass::verticalGradient(oc.withAlpha((juce::uint8) 0x29), 2.0f,
                                                  oc.withAlpha((juce::uint8) 0x80), h - 2.0f));
        g.fillRoundedRectangle(r, cr);

        // The sheen covers the top 46% of r and is inset by 0.45 of the corner radius on each
        // side; at cr 10 that is 9.2 pixels high from y 3.5, inset 4.5.
        const float t = 0.45f * cr;
        const float sh = juce::jmax(0.0f, 0.46f * rh);
        g.setGradientFill(glass::verticalGradient(juce::Colour(0x6bffffffu), 3.5f, juce::Colour(0x05ffffffu), 3.5f + sh));
        g.fillRoundedRectangle({ 2.0f + t, 3.5f, juce::jmax(0.0f, rw - 2.0f * t), sh }, sh * 0.5f);

        g.setGradientFill(glass::verticalGradient(juce::Colour(0xbfffffffu), 2.0f,
                                                  keepingAlphaOf(oc.brighter(0.2f), oc), h - 2.0f));
        // Half a pixel inside r, so the 1.3-pixel rim lies within the body rather than straddling
        // its edge.
        g.drawRoundedRectangle({ 2.5f, 2.5f, juce::jmax(0.0f, rw - 1.0f), juce::jmax(0.0f, rh - 1.0f) }, cr, 1.3f);
    }
    else
    {
        // Off state: a neutral panel whose tint grows from 0.4 to 0.9 when hovered.
        glass::drawPanel(g, r, cr, juce::Colours::white, highlighted ? 0.9f : 0.4f);
    }

    // Drawn last, so the press darkens either state by the same quarter-opaque black.
    if (down)
    {
        g.setColour(juce::Colour(0x40000000u));
        g.fillRoundedRectangle(r, cr);
    }
}

juce::Font EqLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // Half the button height, capped at 13: a 20-pixel button gets 10, a 30-pixel one 13.
    return glass::boldFont(juce::jmin(0.5f * (float) buttonHeight, 13.0f));
}

void EqLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                bool ticked, bool enabled, bool, bool)
{
    // The box is inset 1 pixel each side, and the tick's points are proportions of it, so the mark
    // scales with the box; the highlighted and down flags are not used.
    const juce::Rectangle<float> r(x + 1.0f, y + 1.0f, juce::jmax(0.0f, w - 2.0f), juce::jmax(0.0f, h - 2.0f));
    const float rx = r.getX();
    const float ry = r.getY();
    const float rw = r.getWidth();
    const float rh = r.getHeight();
    const float rb = ry + rh;

    if (!ticked)
    {
        glass::drawPanel(g, r, 5.0f, juce::Colours::white, 0.5f);
        return;
    }

    // Ticked: green halo, dark base, green tint darkening downwards, a white sheen over the top
    // half and a white-to-green rim, then the tick itself.
    g.setColour(juce::Colour(0x4c30d158u));
    g.fillRoundedRectangle(r.expanded(2.5f), 7.0f);

    g.setColour(juce::Colour(0x99101520u));
    g.fillRoundedRectangle(r, 5.0f);

    g.setGradientFill(glass::verticalGradient(juce::Colour(0x3330d158u), ry, juce::Colour(0x9930d158u), rb));
    g.fillRoundedRectangle(r, 5.0f);

    g.setGradientFill(glass::verticalGradient(juce::Colour(0x66ffffffu), ry, juce::Colour(0x00ffffffu), ry + rh * 0.5f));
    g.fillRoundedRectangle({ x + 2.5f, y + 2.5f, juce::jmax(0.0f, w - 5.0f), juce::jmax(0.0f, rh * 0.5f) }, 3.0f);

    g.setGradientFill(glass::verticalGradient(juce::Colour(0xbfffffffu), ry, juce::Colour(0xff30d158u), rb));
    g.drawRoundedRectangle(r.reduced(0.5f), 5.0f, 1.2f);

    juce::Path tick;
    tick.startNewSubPath(rx + 0.25f * rw, ry + 0.5f * rh);
    tick.lineTo(rx + 0.43f * rw, rb - 0.27f * rh);
    tick.lineTo(rx + 0.78f * rw, ry + 0.27f * rh);
    // A disabled box keeps its green body and shows only the tick in grey.
    g.setColour(juce::Colour(enabled ? 0xffffffffu : 0xff808080u));
    g.strokePath(tick, roundStroke(2.0f));
}

void EqLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // The whole menu is filled with the slightly translucent background, then framed by a faint
    // 1-pixel white line.
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
    g.setColour(juce::Colour(0x24ffffffu));
    g.drawRect(juce::Rectangle<float>(0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void EqLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                 juce::ComboBox& box)
{
    const juce::Rectangle<float> r(1.0f, 1.0f, juce::jmax(0.0f, (float) width - 2.0f),
                                   juce::jmax(0.0f, (float) height - 2.0f));
    // isMouseOver(true) also counts the box's child label, so the glow stays raised while the
    // pointer is over the text.
    glass::drawPanel(g, r, r.getHeight() * 0.5f, juce::Colour(0xff64d2ffu), box.isMouseOver(true) ? 1.4f : 0.6f);

    // A small chevron 8 pixels wide and 4 high, centred 15 pixels from the right edge;
    // positionComboBoxText keeps the label clear of it.
    const float ax = (float) width - 15.0f;
    const float ay = (float) height * 0.5f;
    juce::Path arrow;
    arrow.startNewSubPath(ax - 4.0f, ay - 2.0f);
    arrow.lineTo(ax, ay + 2.0f);
    arrow.lineTo(ax + 4.0f, ay - 2.0f);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId).withAlpha((juce::uint8) (box.isEnabled() ? 0xe6 : 0x4c)));
    g.strokePath(arrow, roundStroke(1.6f));
}

juce::Font EqLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // 55% of the box height, capped at 13: a 20-pixel box gets 11.
    return juce::Font(juce::jmin(0.55f * (float) box.getHeight(), 13.0f));
}

void EqLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The label stops 20 pixels short of the right edge, just left of the arrow, which spans width
    // - 19 to width - 11.
    label.setBounds(10, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

void EqLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                     juce::Slider& slider)
{
    // Only the horizontal style is drawn here; every other style falls back to the framework's
    // drawing.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                               slider);
        return;
    }

    const float fx = (float) x;
    const float fw = (float) width;
    // A 6-pixel track centred vertically; ty is its top.
    const float ty = (float) y + (float) height * 0.5f - 3.0f;
    const juce::Rectangle<float> track(fx, ty, fw, 6.0f);
    g.setColour(juce::Colour(0x60000000u));
    g.fillRoundedRectangle(track, 3.0f);
    g.setColour(juce::Colour(0x1fffffffu));
    g.drawRoundedRectangle(track, 3.0f, 1.0f);

    const auto fc = slider.findColour(juce::Slider::rotarySliderFillColourId);
    // ox is the pixel of the origin, and lo and hi order it with the thumb so a value below zero
    // fills leftwards: on a -1..1 slider 200 pixels wide at x 0, ox is 100 and a thumb at 60 fills
    // 60..100.
    const float ox = fx + fw * (float) originProportion(slider);
    const float lo = juce::jmin(sliderPos, ox);
    const float hi = juce::jmax(sliderPos, ox);

    g.setColour(fc.withAlpha((juce::uint8) 0x4c));
    // A soft band 12 pixels tall, centred on the track, under the brighter fill.
    g.fillRoundedRectangle({ lo, ty - 3.0f, juce::jmax(0.0f, hi - lo), 12.0f }, 6.0f);

    g.setGradientFill(juce::ColourGradient(keepingAlphaOf(fc.brighter(0.4f), fc), lo, 0.0f, fc, hi, 0.0f, false));
    g.fillRoundedRectangle({ lo, ty, hi - lo, 6.0f }, 3.0f);

    // A 14-pixel orb centred on sliderPos, lit while hovered or dragged and dimmed when disabled.
    glass::drawOrb(g, { sliderPos - 7.0f, (float) y + (float) height * 0.5f - 7.0f, 14.0f, 14.0f }, fc,
                   slider.isMouseOverOrDragging(), !slider.isEnabled());
}

void EqLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The 7-pixel inset leaves room for the glow's widest stroke, 7 times its width of 2, which
    // reaches 7 pixels beyond each side of the arc.
    const auto b = juce::Rectangle<int>(x, y, width, height).toFloat().reduced(7.0f);
    const float radius = juce::jmin(b.getWidth(), b.getHeight()) * 0.5f;
    const auto centre = b.getCentre();
    const float cx = centre.x;
    const float cy = centre.y;
    // sliderPos is a 0..1 proportion here, mapped linearly between the rotary start and end
    // angles.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const bool enabled = slider.isEnabled();

    auto fc = slider.findColour(juce::Slider::rotarySliderFillColourId);
    // Disabled knobs are drawn grey and 40% opaque, and lose their glow below.
    if (!enabled)
        fc = fc.withSaturation(0.0f).withAlpha((juce::uint8) 0x66);

    juce::Path track;
    track.addCentredArc(cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour(juce::Colour(0xff222935u));
    g.strokePath(track, roundStroke(4.0f));

    // The value arc runs between the origin's angle and the current one in whichever order, so a
    // bipolar knob fills from its centre towards either side.
    const float originAngle =
        rotaryStartAngle + (float) originProportion(slider) * (rotaryEndAngle - rotaryStartAngle);
    juce::Path valueArc;
    valueArc.addCentredArc(cx, cy, radius, radius, 0.0f, juce::jmin(angle, originAngle), juce::jmax(angle, originAngle),
                           true);

    if (enabled)
        glass::drawGlow(g, valueArc, fc, 2.0f, 0.9f);

    g.setGradientFill(juce::ColourGradient(keepingAlphaOf(fc.brighter(0.4f), fc), cx - radius, cy - radius, fc,
                                           cx + radius, cy + radius, false));
    g.strokePath(valueArc, roundStroke(4.0f));

    // The cap is 58% of the arc radius; its pointer runs from 25% to 85% of the cap's radius, with
    // the angle measured clockwise from twelve o'clock (x along sin, y up along cos).
    const float r2 = 0.58f * radius;
    glass::drawOrb(g, { cx - r2, cy - r2, 2.0f * r2, 2.0f * r2 }, juce::Colour(0xff3a4454u), false, !enabled);

    const float s = std::sin(angle);
    const float c = std::cos(angle);
    g.setColour(juce::Colour(enabled ? 0xffffffffu : 0xff808080u));
    g.drawLine(cx + 0.25f * r2 * s, cy - 0.25f * r2 * c, cx + 0.85f * r2 * s, cy - 0.85f * r2 * c, 2.0f);
}

juce::Label* EqLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox(slider);
    label->setColour(juce::Label::outlineColourId, juce::Colour(0x00000000u));
    // Rotary value boxes get no background; linear ones a faint dark one.
    label->setColour(juce::Label::backgroundColourId, juce::Colour(slider.isRotary() ? 0x00000000u : 0x40000000u));
    label->setColour(juce::Label::textColourId, juce::Colour(0xffe8eef5u));
    label->setFont(glass::lightFont(13.0f));
    // The listener is this object's own member, so it is only valid while this look-and-feel
    // exists.
    label->addListener(&tabToNextBox);
    return label;
}
