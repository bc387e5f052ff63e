// The look is checked by what it puts on screen: each control is painted into an image without a
// display and sampled at points inside its shapes, away from anti-aliased edges unless an edge is
// what is being checked. Tolerances cover the rounding of gradients and of unpremultiplying pixels.

#include "helpers/ColourNear.h"
#include "helpers/Editors.h"
#include "vxui/JuceCompat.h"
#include "vxui/Look.h"
#include "vxui/Palette.h"

#include <catch2/catch.hpp>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <string>
#include <utility>

using testing::ColourNear;
using testing::samePixels;

namespace
{
// Compares what vx::Look draws with colours worked out here from gradient, alpha and geometry, and
// checks its colour table and the font helpers without painting. Button and combo box tests call
// the look's drawing methods directly, so mouse states are plain arguments, while knob tests paint
// a real slider that finds the look through its parent. Enabled state, toggle state, properties
// and colour overrides are set on the component before painting. Since these persist between
// paints, a loop or helper that changes them must put back what its next paint relies on.
juce::Image blank(int w, int h)
{
    // The last argument clears the pixels. Several checks read alpha as coverage, so anything left
    // in the image would count as drawn.
    return {juce::Image::ARGB, w, h, true};
}

// The colour of a vertical gradient at the centre of pixel row `row`.
juce::Colour gradientAt(juce::Colour top, float topY, juce::Colour bottom, float bottomY, int row)
{
    // The half pixel moves from the row's top edge to its centre. Row 15 of a gradient from 0.5 to
    // 28.5 gives (15.5 - 0.5) / 28, about 0.54 of the way to the bottom colour.
    return top.interpolatedWith(bottom, (static_cast<float>(row) + 0.5f - topY) / (bottomY - topY));
}

// Holds a button with the look attached and paints one layer of it at a time, background or text,
// so that neither hides the other from a sampled pixel.
struct ButtonFixture
{
    explicit ButtonFixture(int w, int h)
    {
        button.setLookAndFeel(&look);
        button.setSize(w, h);
    }

    // Detaches the look before either member is destroyed. The button is declared after the look
    // and so is destroyed first, which keeps it from ever outliving the look it points to.
    ~ButtonFixture() { button.setLookAndFeel(nullptr); }

    // Mouse state comes from the arguments, but enabled state, toggle state, properties and
    // colours are those the button has at the time of the call. Each call paints a new image, so
    // earlier results stay valid for comparison.
    juce::Image background(juce::Colour colour, bool highlighted, bool down)
    {
        auto image = blank(button.getWidth(), button.getHeight());
        juce::Graphics g(image);
        look.drawButtonBackground(g, button, colour, highlighted, down);
        return image;
    }

    juce::Image text()
    {
        auto image = blank(button.getWidth(), button.getHeight());
        juce::Graphics g(image);
        look.drawButtonText(g, button, false, false);
        return image;
    }

    vx::Look look;
    juce::TextButton button;
};
} // namespace

TEST_CASE("the look sets its colour table and keeps every other colour of the framework", "[look]")
{
    const vx::Look look;
    // Values are ARGB and need an unsigned type, as opaque colours exceed the range of int. The
    // top byte is the alpha: 0x80 in the combo box outline is about half, 0x4c in the menu
    // highlight about 0.3. Nothing is painted here, so the comparison is exact.
    const std::pair<int, juce::uint32> table[] = {
        {juce::Slider::textBoxTextColourId, 0xfff7ecd2},
        {juce::Slider::textBoxOutlineColourId, 0x00000000},
        {juce::Label::textColourId, 0xfff7ecd2},
        {juce::ComboBox::backgroundColourId, 0xff181d2a},
        {juce::ComboBox::textColourId, 0xfff7ecd2},
        {juce::ComboBox::outlineColourId, 0x8019f0d8},
        {juce::ComboBox::arrowColourId, 0xff19f0d8},
        {juce::PopupMenu::backgroundColourId, 0xff181d2a},
        {juce::PopupMenu::textColourId, 0xfff7ecd2},
        {juce::PopupMenu::highlightedBackgroundColourId, 0x4c19f0d8},
        {juce::TextButton::buttonColourId, 0xff181d2a},
        {juce::TextButton::buttonOnColourId, 0xff19f0d8},
        {juce::TextButton::textColourOffId, 0xfff7ecd2},
        {juce::TextButton::textColourOnId, 0xff10131c},
        {juce::ComboBox::buttonColourId, 0xff181d2a},
    };
    for (const auto& [id, argb] : table)
    {
        INFO("colour id 0x" << juce::String::toHexString(id));
        CHECK(look.findColour(id) == juce::Colour(argb));
    }

    // A fresh framework look supplies the expected values, so they need not be written out here.
    const juce::LookAndFeel_V4 framework;
    const int untouched[] = {juce::ResizableWindow::backgroundColourId, juce::Slider::thumbColourId,
                             juce::Slider::rotarySliderFillColourId, juce::ScrollBar::thumbColourId};
    for (const auto id : untouched)
    {
        INFO("colour id 0x" << juce::String::toHexString(id));
        CHECK(look.findColour(id) == framework.findColour(id));
    }
}

TEST_CASE("a flat button is filled in its colour, brightened under the mouse and halved when disabled",
          "[look]")
{
    ButtonFixture f(80, 30);
    // This property is what selects the flat style; without it the same call draws the raised
    // button tested further down.
    f.button.getProperties().set(vx::Look::flatKey, true);
    const juce::Colour colour{0xff305070};

    struct Case
    {
        const char* state;
        bool enabled, highlighted, down;
        juce::Colour fill;
    };
    // Pressing replaces the highlight and does not add to it: the third case expects 0.12, not
    // 0.06 and 0.12 together. For the red channel, 0x30 is 48; brighter(0.06) gives 255 - 207 /
    // 1.06, or 59, and brighter(0.12) gives 70, far enough apart for a tolerance of 2 to separate
    // them. Brightening keeps the alpha, so the disabled cases stay at 0x80.
    const Case cases[] = {
        {"resting", true, false, false, colour},
        {"under the mouse", true, true, false, colour.brighter(0.06f)},
        {"pressed under the mouse", true, true, true, colour.brighter(0.12f)},
        {"disabled", false, false, false, colour.withAlpha(static_cast<juce::uint8>(0x80))},
        {"disabled and pressed", false, false, true,
         colour.withAlpha(static_cast<juce::uint8>(0x80)).brighter(0.12f)},
    };
    for (const auto& c : cases)
    {
        INFO(c.state);
        f.button.setEnabled(c.enabled);
        CHECK_THAT(f.background(colour, c.highlighted, c.down).getPixelAt(40, 15), ColourNear(c.fill, 2));
    }
}

TEST_CASE("a flat button's outline is white when on, cream when off, and stays when disabled", "[look]")
{
    ButtonFixture f(80, 30);
    f.button.getProperties().set(vx::Look::flatKey, true);

    // With a clear fill only the 0.7-pixel outline is left: its pixels across the left edge add up
    // to 0.7 of its alpha.
    const auto outlineAt = [&f]
    {
        const auto image = f.background(juce::Colours::transparentBlack, false, false);
        float alpha = 0.0f;
        // How the outline is shared among these columns depends on where its edges fall, but the
        // sum does not. An alpha of 89 leaves about 62 in total, and dividing by 0.7 brings back
        // 89.
        for (int x = 0; x < 3; ++x)
            alpha += static_cast<float>(image.getPixelAt(x, 15).getAlpha());
        // The edge pixel is only partly covered, so its alpha is forced to full to compare the hue
        // alone. The outline's strength is returned separately.
        return std::make_pair(image.getPixelAt(0, 15).withAlpha(static_cast<juce::uint8>(0xff)),
                              alpha / 0.7f);
    };

    struct Case
    {
        bool on;
        juce::Colour colour;
        float alpha;
    };
    // Alphas are on the 0 to 255 scale, so 89 is about 0.35 and 82 about 0.32. They lie 7 apart,
    // and the margin of 3 still tells them apart.
    const Case cases[] = {{true, juce::Colours::white, 89.0f}, {false, vx::kCream, 82.0f}};
    for (const auto& c : cases)
    {
        INFO((c.on ? "on" : "off"));
        f.button.setToggleState(c.on, juce::dontSendNotification);
        // Kept as the reference for the disabled painting below. It must be taken after the toggle
        // state is set and before the button is disabled.
        const auto enabled = f.background(juce::Colours::transparentBlack, false, false);
        const auto [edge, edgeAlpha] = outlineAt();
        CHECK_THAT(edge, ColourNear(c.colour, 4));
        CHECK(edgeAlpha == Approx(c.alpha).margin(3.0));

        f.button.setEnabled(false);
        CHECK(samePixels(f.background(juce::Colours::transparentBlack, false, false), enabled));
        // The fixture is shared by both cases, so the next one must find the button enabled again.
        f.button.setEnabled(true);
    }
}

TEST_CASE("a raised button is lit from above, sinks and inverts when pressed, and loses its outline when on",
          "[look]")
{
    // 80 x 30: the body runs from y 0.5 to 28.5 at rest and from 1.0 to 29.0 pressed.
    ButtonFixture f(80, 30);
    const juce::Colour colour{0xff305070};
    // Paints with a clear outline so that only shadow, body and sheen remain. The override is
    // removed afterwards, which returns the button to the look's own outline colour for later
    // paints in the same section.
    const auto withoutOutline = [&f](juce::Colour c, bool down)
    {
        f.button.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        auto image = f.background(c, false, down);
        f.button.removeColour(juce::ComboBox::outlineColourId);
        return image;
    };

    SECTION("at rest")
    {
        const auto image = withoutOutline(colour, false);
        const auto top = colour.brighter(0.13f);
        const auto bottom = colour.darker(0.2f);
        // These rows lie at about 0.14, 0.54 and 0.96 of the gradient. Row 4 is the first because
        // the sheen lightens the rows just below the top edge.
        for (const int row : {4, 15, 27})
        {
            INFO("row " << row);
            CHECK_THAT(image.getPixelAt(40, row), ColourNear(gradientAt(top, 0.5f, bottom, 28.5f, row), 3));
        }
        // The drop shadow covers half of the last row.
        CHECK_THAT(image.getPixelAt(40, 29), ColourNear(juce::Colour(0x30000000), 6));
    }

    SECTION("pressed")
    {
        const auto image = withoutOutline(colour, true);
        // The two ends swap: the darker colour is now on top, which makes the button look sunken.
        const auto top = colour.darker(0.2f);
        const auto bottom = colour.brighter(0.13f);
        // The body fills rows 1 to 28 exactly when pressed. An empty row 0 shows that it moved
        // down, and an empty row 29 shows that no drop shadow is drawn below it.
        CHECK(image.getPixelAt(40, 0).getAlpha() == 0);
        CHECK(image.getPixelAt(40, 29).getAlpha() == 0);
        // Row 2 would carry the sheen if it were drawn.
        for (const int row : {2, 8, 22})
        {
            INFO("row " << row);
            CHECK_THAT(image.getPixelAt(40, row), ColourNear(gradientAt(top, 1.0f, bottom, 29.0f, row), 3));
        }
    }

    SECTION("under the mouse, brightened at rest but not when pressed")
    {
        // The highlight changes the base colour first, and both gradient ends are then derived
        // from the brightened colour. The outline may stay on here because the sampled centre is
        // far from it.
        const auto lit = colour.brighter(0.08f);
        CHECK_THAT(f.background(colour, true, false).getPixelAt(40, 15),
                   ColourNear(gradientAt(lit.brighter(0.13f), 0.5f, lit.darker(0.2f), 28.5f, 15), 3));
        // Highlighted and down are both true, yet the expected ends come from the plain colour:
        // pressing cancels the highlight.
        CHECK_THAT(f.background(colour, true, true).getPixelAt(40, 15),
                   ColourNear(gradientAt(colour.darker(0.2f), 1.0f, colour.brighter(0.13f), 29.0f, 15), 3));
    }

    SECTION("switched on")
    {
        f.button.setToggleState(true, juce::dontSendNotification);
        const auto image = f.background(colour, false, false);
        // The toggle state is already on for both images, so clearing the outline colour must
        // change nothing. A single differing pixel would mean the outline is still drawn.
        CHECK(samePixels(image, withoutOutline(colour, false)));

        // The switched-on gradient is symmetric, 0.14 each way, unlike the 0.13 and 0.2 used when
        // off.
        const auto top = colour.brighter(0.14f);
        const auto bottom = colour.darker(0.14f);
        for (const int row : {8, 22})
        {
            INFO("row " << row);
            CHECK_THAT(image.getPixelAt(40, row), ColourNear(gradientAt(top, 0.5f, bottom, 28.5f, row), 3));
        }
        // The sheen's stroke covers 0.6 of row 1.
        const auto sheen = juce::Colours::white.withAlpha(0.6f * 0x38 / 255.0f);
        // The sheen's alpha is 0x38, or 56 of 255, about 0.22; at 0.6 coverage that leaves about
        // 0.13 of white over the body colour, which is only 1/28 down the gradient in this row.
        CHECK_THAT(image.getPixelAt(40, 1),
                   ColourNear(gradientAt(top, 0.5f, bottom, 28.5f, 1).overlaidWith(sheen), 3));
    }

    SECTION("switched off, the outline is the button's outline colour")
    {
        CHECK_FALSE(samePixels(f.background(colour, false, false), withoutOutline(colour, false)));
        f.button.setColour(juce::ComboBox::outlineColourId, juce::Colours::red);
        // An exact match requires the opaque outline to cover column 0 completely, and the colour
        // set on the button to win over the look's.
        CHECK(f.background(colour, false, false).getPixelAt(0, 15) == juce::Colours::red);
    }

    SECTION("disabled, the fill is half transparent over the drop shadow")
    {
        f.button.setEnabled(false);
        const auto image = withoutOutline(colour, false);
        const auto half = colour.withAlpha(static_cast<juce::uint8>(0x80));
        // The shadow under the body has alpha 0x61; the half-covered last row at rest shows half
        // of that, 0x30. An opaque fill hides it, but a fill of alpha 0x80 lets it through, so the
        // expected pixel is composited from both and ends at an alpha of about 176.
        const auto expected =
            juce::Colour(0x61000000)
                .overlaidWith(gradientAt(half.brighter(0.13f), 0.5f, half.darker(0.2f), 28.5f, 15));
        CHECK_THAT(image.getPixelAt(40, 15), ColourNear(expected, 3));
    }
}

TEST_CASE("a power button draws its symbol left of its text, white when on and cyan when off", "[look]")
{
    // 120 x 24: the symbol is 13 pixels wide about (15.5, 12.5); the text goes between x 25 and 115.
    ButtonFixture f(120, 24);
    f.button.getProperties().set(vx::Look::powerKey, true);

    struct Case
    {
        bool on;
        const char* text;
        juce::Colour symbol, textColour;
    };
    // The first two cases exchange symbol and text colours with the toggle state. The last has
    // text too wide for the 90 pixels available and checks that it is kept inside them.
    const Case cases[] = {
        {true, "ON", juce::Colours::white, vx::kBg},
        {false, "ON", vx::kCyan, vx::kCream},
        {false, "A LABEL FAR TOO LONG FOR THIS BUTTON", vx::kCyan, vx::kCream},
    };
    for (const auto& c : cases)
    {
        INFO((c.on ? "on, " : "off, ") << c.text);
        f.button.setToggleState(c.on, juce::dontSendNotification);
        f.button.setButtonText(c.text);
        const auto image = f.text();

        // Every solid pixel left of x 25 must be the symbol's colour, every one right of it the
        // text's.
        int symbolPixels = 0;
        int strayPixels = 0;
        // Bounding box of the solid text pixels, started by the first one found and grown by the
        // rest. If no text were drawn it would stay empty with its centre at 0, and the vertical
        // centre check would fail.
        juce::Rectangle<int> ink;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
            {
                const auto pixel = image.getPixelAt(x, y);
                // Pixels under about three quarters alpha are taken for anti-aliased edges and
                // skipped, since their colour is less exact.
                if (pixel.getAlpha() < 0xc0)
                    continue;
                const auto opaque = pixel.withAlpha(static_cast<juce::uint8>(0xff));
                const bool inSymbol = x < 25;
                if (!ColourNear(inSymbol ? c.symbol : c.textColour, 12).match(opaque))
                    ++strayPixels;
                if (inSymbol)
                    ++symbolPixels;
                else
                    ink = ink.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                        : ink.getUnion(juce::Rectangle<int>(x, y, 1, 1));
            }
        CHECK(strayPixels == 0);
        // Without a minimum count, a symbol that was not drawn at all would pass the stray pixel
        // check.
        CHECK(symbolPixels > 20);
        CHECK(ink.getRight() <= 115);
        CHECK(std::abs(ink.getCentreY() - 12) <= 2);
        // Short text must be centred in its area, at (25 + 115) / 2 = 70. Text that is too long
        // has to start near the area's left edge at 25, with a few pixels allowed for the space
        // before the first glyph.
        if (std::string(c.text) == "ON")
            CHECK(std::abs(ink.getCentreX() - 70) <= 2);
        else
            CHECK(ink.getX() <= 28);

        // The ring is open at the top beside the stem and closed at the bottom.
        CHECK(image.getPixelAt(15, 6).getAlpha() > 0xc0);
        CHECK(image.getPixelAt(18, 5).getAlpha() < 0x20);
        CHECK(image.getPixelAt(15, 19).getAlpha() > 0x80);
    }
}

TEST_CASE("a button without the power key draws its text as the framework does", "[look]")
{
    ButtonFixture f(120, 24);
    f.button.setButtonText("BYPASS");
    // A colour set on the button itself differs from both looks' tables, so the match also shows
    // that the override is respected.
    f.button.setColour(juce::TextButton::textColourOffId, juce::Colours::orange);

    auto framework = blank(120, 24);
    {
        // The inner block ends the graphics context before the image is compared.
        juce::Graphics g(framework);
        juce::LookAndFeel_V4().drawButtonText(g, f.button, false, false);
    }
    CHECK(samePixels(f.text(), framework));
}

TEST_CASE("a combo box shows its chevron faint when disabled and leaves its fill and outline alone", "[look]")
{
    vx::Look look;
    juce::Component parent;
    juce::ComboBox box;
    // The look and, later, the enabled state are set on the parent only, so the box has to pick up
    // both by inheritance.
    parent.setLookAndFeel(&look);
    parent.addAndMakeVisible(box);
    const auto paint = [&look, &box]
    {
        auto image = blank(120, 24);
        juce::Graphics g(image);
        // The box has no bounds of its own; the size comes from these arguments. The four zeros
        // are the button area, so the chevron's position must follow from the width and height.
        look.drawComboBox(g, 120, 24, false, 0, 0, 0, 0, box);
        return image;
    };
    // The chevron runs from (101, 10) through (105, 14) to (109, 10).
    const juce::Rectangle<int> chevron{99, 8, 13, 9};
    // For a fixed shape and a single colour this sum is proportional to the alpha used, so a ratio
    // of two sums gives the ratio of their alphas without knowing the coverage of each pixel.
    const auto chevronAlpha = [&chevron](const juce::Image& image)
    {
        float sum = 0.0f;
        for (int y = chevron.getY(); y < chevron.getBottom(); ++y)
            for (int x = chevron.getX(); x < chevron.getRight(); ++x)
                sum += static_cast<float>(image.getPixelAt(x, y).getAlpha());
        return sum;
    };

    const auto enabled = paint();
    CHECK(enabled.getPixelAt(60, 12) == vx::kPanel);

    // The chevron's alpha replaces the colour's own; over a clear box only the chevron is left.
    box.setColour(juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    box.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    box.setColour(juce::ComboBox::arrowColourId, juce::Colours::white);
    const auto opaqueArrow = chevronAlpha(paint());
    box.setColour(juce::ComboBox::arrowColourId, juce::Colours::white.withAlpha(0.25f));
    // Had the arrow colour's own alpha been multiplied in, the sum would drop to about a quarter.
    CHECK(chevronAlpha(paint()) == Approx(opaqueArrow).epsilon(0.01));

    // Disabling the parent disables the box.
    parent.setEnabled(false);
    // The chevron uses alpha 0xe6 when enabled and 0x33 when disabled, a ratio of 51 / 230 or
    // about 0.22.
    CHECK(chevronAlpha(paint()) / opaqueArrow == Approx(0x33 / static_cast<float>(0xe6)).margin(0.01));

    for (const auto id :
         {juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId, juce::ComboBox::arrowColourId})
        box.removeColour(id);
    // The overrides are gone, so the box has the look's colours again as in the first image, but
    // its parent is still disabled. Only the chevron may differ between the two.
    const auto disabled = paint();
    bool sameOutsideChevron = true;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 120; ++x)
            if (!chevron.contains(x, y) && disabled.getPixelAt(x, y) != enabled.getPixelAt(x, y))
                sameOutsideChevron = false;
    CHECK(sameOutsideChevron);

    parent.setLookAndFeel(nullptr);
}

namespace
{
// A 100 x 100 knob with the framework's rotary angles: centre (50, 50), arcs of radius 41 and
// 5 pixels wide, a knob of radius 33 and a cap of radius about 29.4.
struct KnobFixture
{
    // The slider is a child so that tests can set a colour on its parent and see whether it leaks
    // through. The range of 0 to 1 makes the value equal to the proportion of the arc.
    KnobFixture()
    {
        parent.setLookAndFeel(&look);
        parent.setSize(100, 100);
        parent.addAndMakeVisible(slider);
        slider.setBounds(0, 0, 100, 100);
        slider.setRange(0.0, 1.0);
    }

    ~KnobFixture() { parent.setLookAndFeel(nullptr); }

    juce::Image paintAt(double value)
    {
        slider.setValue(value, juce::dontSendNotification);
        auto image = blank(100, 100);
        juce::Graphics g(image);
        // Goes through the slider's own painting, so the position and the rotary angles handed to
        // the look are the framework's.
        slider.paintEntireComponent(g, false);
        return image;
    }

    // The pixel `radius` from the centre at `angle`, clockwise from twelve o'clock.
    static juce::Point<int> at(float angle, float radius)
    {
        // The cosine is subtracted because y grows downwards. At 1.5 pi and radius 41 this gives x
        // 9 near mid height, on the left. Dropping the fraction moves the point by less than a
        // pixel, which stays well inside an arc reaching from radius 38.5 to 43.5.
        return {static_cast<int>(50.0f + radius * std::sin(angle)),
                static_cast<int>(50.0f - radius * std::cos(angle))};
    }

    vx::Look look;
    juce::Component parent;
    juce::Slider slider{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox};
};

constexpr float kPi = juce::MathConstants<float>::pi;
const juce::Colour kTrack{0xff464a54};
} // namespace

TEST_CASE("a knob's value arc is cyan unless the slider itself is given a colour", "[look]")
{
    KnobFixture f;
    const juce::Colour own{0xffe0402a};
    const juce::Colour elsewhere{0xff8030c0};

    struct Case
    {
        const char* where;
        juce::Component* holder;
        juce::Colour arc;
    };
    // Only a colour on the slider itself may change the arc. The parent gets a different colour,
    // so a leak would show up as neither cyan nor the slider's own.
    const Case cases[] = {
        {"nowhere", nullptr, vx::kCyan},
        {"on the slider", &f.slider, own},
        {"on its parent", &f.parent, vx::kCyan},
    };
    for (const auto& c : cases)
    {
        INFO("fill colour set " << c.where);
        if (c.holder != nullptr)
            c.holder->setColour(juce::Slider::rotarySliderFillColourId,
                                c.holder == &f.slider ? own : elsewhere);
        // At half way the value arc ends at twelve o'clock: nine o'clock is on it, three o'clock not.
        const auto image = f.paintAt(0.5);
        // The track runs from 1.2 pi to 2.8 pi, so half way is 2 pi. 1.5 pi lies before that, and
        // 0.5 pi, the same direction as 2.5 pi, lies after it but still on the track.
        const auto onArc = KnobFixture::at(1.5f * kPi, 41.0f);
        const auto beyond = KnobFixture::at(0.5f * kPi, 41.0f);
        CHECK_THAT(image.getPixelAt(onArc.x, onArc.y), ColourNear(c.arc, 1));
        CHECK_THAT(image.getPixelAt(beyond.x, beyond.y), ColourNear(kTrack, 1));
        // Clears the colour so that the next case starts with none set on either component.
        if (c.holder != nullptr)
            c.holder->removeColour(juce::Slider::rotarySliderFillColourId);
    }

    INFO("fill colour set on the look");
    // The look inherits a fill colour from the framework, so a plain colour lookup would always
    // find one. This check shows that the arc ignores it even when it is changed. It comes last
    // because the change is not undone.
    f.look.setColour(juce::Slider::rotarySliderFillColourId, elsewhere);
    const auto onArc = KnobFixture::at(1.5f * kPi, 41.0f);
    CHECK_THAT(f.paintAt(0.5).getPixelAt(onArc.x, onArc.y), ColourNear(vx::kCyan, 1));
}

TEST_CASE("a knob draws its full track, a value arc up to its value and a pointer along it", "[look]")
{
    KnobFixture f;

    SECTION("at the start the whole track shows and the pointer points to the start")
    {
        const auto image = f.paintAt(0.0);
        // All angles lie inside the track's 1.2 pi to 2.8 pi and away from its ends.
        for (const float angle : {1.4f * kPi, 1.7f * kPi, 2.0f * kPi, 2.3f * kPi, 2.6f * kPi, 2.75f * kPi})
        {
            INFO("angle " << angle);
            const auto p = KnobFixture::at(angle, 41.0f);
            CHECK_THAT(image.getPixelAt(p.x, p.y), ColourNear(kTrack, 1));
        }
        // Radius 20 is inside the cap. The start angle puts this sample at (38, 66), on the lower
        // left.
        const auto tip = KnobFixture::at(1.2f * kPi, 20.0f);
        CHECK_THAT(image.getPixelAt(tip.x, tip.y), ColourNear(vx::kCream, 2));
        // This is where the pointer lies at half way, so it must not be cream while the value is
        // at the start.
        CHECK_FALSE(image.getPixelAt(49, 30) == vx::kCream);
    }

    SECTION("at the end the value arc covers the track")
    {
        const auto image = f.paintAt(1.0);
        for (const float angle : {1.3f * kPi, 2.0f * kPi, 2.7f * kPi})
        {
            INFO("angle " << angle);
            const auto p = KnobFixture::at(angle, 41.0f);
            CHECK_THAT(image.getPixelAt(p.x, p.y), ColourNear(vx::kCyan, 1));
        }
        // The end angle mirrors the start: the sample is at (61, 66), on the lower right.
        const auto tip = KnobFixture::at(2.8f * kPi, 20.0f);
        CHECK_THAT(image.getPixelAt(tip.x, tip.y), ColourNear(vx::kCream, 2));
    }

    SECTION("the knob is lit from above and casts its shadow downwards")
    {
        const auto image = f.paintAt(0.5);
        CHECK_THAT(image.getPixelAt(49, 30), ColourNear(vx::kCream, 2));
        // The rim of the body shows between the cap and the body's edge.
        CHECK_THAT(image.getPixelAt(50, 18), ColourNear(juce::Colour(0xff4a546c), 6));
        // This pixel and the one at row 18 both have their centres 31.5 from the middle in height,
        // between the cap at 29.4 and the body's edge at 33. The upper one is light and the lower
        // one nearly black.
        CHECK_THAT(image.getPixelAt(50, 81), ColourNear(juce::Colour(0xff07090d), 6));
        // The cap's light falls on its upper left.
        CHECK_THAT(image.getPixelAt(38, 33), ColourNear(juce::Colour(0xff353d52), 3));
        // Below the knob the shadow is far denser than above it.
        CHECK_THAT(image.getPixelAt(50, 86).withAlpha(static_cast<juce::uint8>(0xff)),
                   ColourNear(juce::Colours::black, 2));
        // Rows 86 and 13 are both 36.5 from the centre, outside the body and inside the arc's
        // inner edge at 38.5, so only the shadow can colour them.
        CHECK(image.getPixelAt(50, 86).getAlpha() > 0x40);
        CHECK(image.getPixelAt(50, 13).getAlpha() < 0x20);
    }
}

TEST_CASE("the font helpers give the asked height and style and measure text as the font does", "[look]")
{
    const auto font = vx::fontOfHeight(20.0f, juce::Font::bold);
    CHECK(font.getHeight() == Approx(20.0f));
    CHECK(font.isBold());
    // Empty text must measure exactly zero, while the width of real text may differ from the
    // font's own figure by about one unit.
    CHECK(vx::stringWidth(font, {}) == 0.0f);
    CHECK(vx::stringWidth(font, "Linebird") == Approx(font.getStringWidthFloat("Linebird")).margin(1.0));
}
