#include "vxui/Look.h"

#include "vxui/Palette.h"

namespace vx
{
namespace
{
juce::PathStrokeType roundStroke(float thickness)
{
    return {thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded};
}

void drawFlatBackground(juce::Graphics& g, juce::Button& button, juce::Colour colour, bool highlighted,
                        bool down)
{
    const auto r = button.getLocalBounds().toFloat().reduced(0.75f);

    auto fill = colour.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f);
    if (down)
        fill = fill.brighter(0.12f);
    else if (highlighted)
        fill = fill.brighter(0.06f);

    g.setColour(fill);
    g.fillRoundedRectangle(r, 6.0f);

    // The outline keeps its alpha when the button is disabled, so a greyed-out button still shows
    // where it sits.
    g.setColour(button.getToggleState() ? juce::Colours::white.withAlpha(0.35f) : kCream.withAlpha(0.32f));
    g.drawRoundedRectangle(r, 6.0f, 0.7f);
}

void drawRaisedBackground(juce::Graphics& g, juce::Button& button, juce::Colour colour, bool highlighted,
                          bool down)
{
    // The bottom pixel row is left for the drop shadow; a pressed button sinks by half a pixel.
    auto body = button.getLocalBounds().toFloat().withTrimmedBottom(1.0f).reduced(0.5f);
    if (down)
        body = body.translated(0.0f, 0.5f);
    const auto corner = juce::jmin(body.getHeight() * 0.5f, 6.0f);

    auto base = colour.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f);
    if (highlighted && !down)
        base = base.brighter(0.08f);
    const bool on = button.getToggleState();

    if (!down)
    {
        g.setColour(juce::Colours::black.withAlpha(0.38f));
        g.fillRoundedRectangle(body.translated(0.0f, 1.0f), corner);
    }

    // Lit from above at rest; pressed, the light falls the other way and the button looks hollow.
    const auto top = base.brighter(on ? 0.14f : 0.13f);
    const auto bottom = base.darker(on ? 0.14f : 0.2f);
    g.setGradientFill(juce::ColourGradient::vertical(down ? bottom : top, body.getY(), down ? top : bottom,
                                                     body.getBottom()));
    g.fillRoundedRectangle(body, corner);

    if (!down)
    {
        // A highlight along the upper edge only: the clip keeps it to the strip above the corners'
        // end.
        const juce::Graphics::ScopedSaveState keepClip(g);
        g.reduceClipRegion(body.withHeight(juce::jmax(corner, 2.0f)).toNearestInt());
        g.setColour(juce::Colours::white.withAlpha(on ? 0.22f : 0.07f));
        g.drawRoundedRectangle(body.reduced(0.6f), corner, 1.0f);
    }

    // A switched-on button is marked by its fill alone.
    const auto outline = button.findColour(juce::ComboBox::outlineColourId);
    g.setColour(on ? outline.withAlpha(0.0f) : outline);
    g.drawRoundedRectangle(body, corner, 1.0f);
}
} // namespace

Look::Look()
{
    setColour(juce::Slider::textBoxTextColourId, kCream);
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour(juce::Label::textColourId, kCream);
    setColour(juce::ComboBox::backgroundColourId, kPanel);
    setColour(juce::ComboBox::textColourId, kCream);
    setColour(juce::ComboBox::outlineColourId, kCyan.withAlpha(static_cast<juce::uint8>(0x80)));
    setColour(juce::ComboBox::arrowColourId, kCyan);
    setColour(juce::PopupMenu::backgroundColourId, kPanel);
    setColour(juce::PopupMenu::textColourId, kCream);
    setColour(juce::PopupMenu::highlightedBackgroundColourId,
              kCyan.withAlpha(static_cast<juce::uint8>(0x4c)));
    setColour(juce::TextButton::buttonColourId, kPanel);
    setColour(juce::TextButton::buttonOnColourId, kCyan);
    setColour(juce::TextButton::textColourOffId, kCream);
    setColour(juce::TextButton::textColourOnId, kBg);
    setColour(juce::ComboBox::buttonColourId, kPanel);
}

Look::~Look() = default;

void Look::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (button.getProperties().contains(flatKey))
        drawFlatBackground(g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                           shouldDrawButtonAsDown);
    else
        drawRaisedBackground(g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                             shouldDrawButtonAsDown);
}

void Look::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown)
{
    if (!button.getProperties().contains(powerKey))
    {
        LookAndFeel_V4::drawButtonText(g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());
    const auto size = juce::jmin(h - 10.0f, 13.0f);
    const auto r = size * 0.5f;
    const auto cx = 9.0f + r;
    const auto cy = h * 0.5f + 0.5f;
    const bool on = button.getToggleState();

    // The power symbol: a ring open at the top with the stem standing in the opening.
    g.setColour(on ? juce::Colours::white : kCyan);
    juce::Path ring;
    ring.addCentredArc(cx, cy, r, r, 0.0f, 0.62f, juce::MathConstants<float>::twoPi - 0.62f, true);
    g.strokePath(ring, roundStroke(1.6f));
    g.drawLine(cx, cy - r - 1.5f, cx, cy - 0.5f, 1.6f);

    g.setColour(button.findColour(on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.setFont(getTextButtonFont(button, button.getHeight()));
    const auto textX = size + 12.0f;
    const juce::Rectangle<float> textArea{textX, 0.0f, juce::jmax(0.0f, juce::jmax(0.0f, w - textX) - 5.0f),
                                          h};
    g.drawText(button.getButtonText(), textArea, juce::Justification::centred, true);
}

void Look::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                        juce::ComboBox& box)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const juce::Rectangle<float> r{0.75f, 0.75f, juce::jmax(0.0f, w - 1.5f), juce::jmax(0.0f, h - 1.5f)};

    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(r, 5.0f);
    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle(r, 5.0f, 0.7f);

    // Only the chevron tells that a box is disabled; its fill and outline stay as they are.
    juce::Path chevron;
    chevron.startNewSubPath(w - 19.0f, h * 0.5f - 2.0f);
    chevron.lineTo(w - 15.0f, h * 0.5f + 2.0f);
    chevron.lineTo(w - 11.0f, h * 0.5f - 2.0f);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId).withAlpha(box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath(chevron, roundStroke(1.5f));
}

void Look::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                            float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                            juce::Slider& slider)
{
    const auto area = juce::Rectangle<int>(x, y, width, height).toFloat().reduced(6.0f);
    const auto d = juce::jmin(area.getWidth(), area.getHeight());
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();
    const auto k = (d - 22.0f) * 0.5f;
    const auto arcR = d * 0.5f - 3.0f;
    const auto shadowR = k + 8.0f;

    // The knob stands a little above the panel: its shadow falls 3.5 pixels below it.
    const auto shadowY = cy + 3.5f;
    juce::ColourGradient shadow{juce::Colours::black.withAlpha(0.6f),
                                cx,
                                shadowY,
                                juce::Colours::transparentBlack,
                                cx + shadowR,
                                shadowY,
                                true};
    shadow.addColour(k / shadowR * 0.92f, juce::Colours::black.withAlpha(0.45f));
    g.setGradientFill(shadow);
    g.fillEllipse(cx - shadowR, shadowY - shadowR, 2.0f * shadowR, 2.0f * shadowR);

    const auto arcStroke = roundStroke(5.0f);
    juce::Path track;
    track.addCentredArc(cx, cy, arcR, arcR, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour(kPanel.brighter(0.25f));
    g.strokePath(track, arcStroke);

    // Only a colour given to this slider itself tints its arc: one set on the look or on a parent
    // would recolour every knob beneath it.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    juce::Path value;
    value.addCentredArc(cx, cy, arcR, arcR, 0.0f, rotaryStartAngle, angle, true);
    g.setColour(slider.isColourSpecified(juce::Slider::rotarySliderFillColourId)
                    ? slider.findColour(juce::Slider::rotarySliderFillColourId)
                    : kCyan);
    g.strokePath(value, arcStroke);

    g.setGradientFill(juce::ColourGradient{juce::Colour{0xff4a546c}, cx, cy - k, juce::Colour{0xff07090d}, cx,
                                           cy + k, false});
    g.fillEllipse(cx - k, cy - k, 2.0f * k, 2.0f * k);

    // The cap is lit from the upper left, off its centre, leaving a darker rim of the body around it.
    const auto rim = juce::jmax(k * 0.11f, 2.0f);
    const auto capD = juce::jmax(0.0f, 2.0f * k - 2.0f * rim);
    const auto capR = capD * 0.5f;
    juce::ColourGradient cap{juce::Colour{0xff353d52},
                             cx - 0.4f * capR,
                             cy - 0.55f * capR,
                             juce::Colour{0xff10131c},
                             cx + 0.5f * capR,
                             cy + 1.05f * capR,
                             true};
    cap.addColour(0.55, juce::Colour{0xff1c2130});
    g.setGradientFill(cap);
    g.fillEllipse(cx - capR, cy - capR, capD, capD);

    const juce::PathStrokeType edgeStroke{1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt};
    const auto edgeR = capR - 0.8f;
    constexpr auto pi = juce::MathConstants<float>::pi;
    juce::Path upperEdge;
    upperEdge.addCentredArc(cx, cy, edgeR, edgeR, 0.0f, -1.25f, 1.25f, true);
    g.setColour(juce::Colours::white.withAlpha(0.16f));
    g.strokePath(upperEdge, edgeStroke);
    juce::Path lowerEdge;
    lowerEdge.addCentredArc(cx, cy, edgeR, edgeR, 0.0f, pi - 1.1f, pi + 1.1f, true);
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.strokePath(lowerEdge, edgeStroke);

    // The pointer is laid out pointing up from the origin, then turned to the value and moved onto
    // the knob.
    const auto toKnob = juce::AffineTransform::rotation(angle).translated(cx, cy);
    juce::Path pointerShadow;
    pointerShadow.addRoundedRectangle(-2.6f, 2.0f - capR, 5.2f, capR * 0.5f + 2.0f, 2.6f);
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    g.fillPath(pointerShadow, toKnob);
    juce::Path pointer;
    pointer.addRoundedRectangle(-1.5f, 3.0f - capR, 3.0f, capR * 0.5f, 1.5f);
    g.setColour(kCream);
    g.fillPath(pointer, toKnob);
}
} // namespace vx
