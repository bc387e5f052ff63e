// The plug-in's own editor: the product's panel of controls on vx::Editor, the phone screen above
// it and the window around both, built from the real processor. The editor library's own behaviour
// is checked with a small processor in tests/vxui/.

#include "helpers/ColourNear.h"
#include "helpers/Editors.h"
#include "helpers/Host.h"
#include "helpers/Printers.h"
#include "helpers/TemporaryHome.h"
#include "plugin/Processor.h"
#include "plugin/ProductEditor.h"
#include "shared/TestAudio.h"
#include "vxui/Editor.h"
#include "vxui/JuceCompat.h"
#include "vxui/Palette.h"

#include <catch2/catch.hpp>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <tuple>

using namespace linebird::plugin;

using testing::childOfType;
using testing::click;
using testing::find;
using testing::paintedImage;
using testing::plain;
using testing::samePixels;

TEST_CASE("The product's list builds three combo boxes, ten knobs and a power button on a 780 x 434 panel",
          "[editor]")
{
    // Declared before the editor, so it is destroyed after the editor that was built on it.
    LinebirdProcessor processor;
    vx::EditorOptions options;
    options.title = "Linebird";
    options.controls = panelControls();
    // The 60 is the meter's range in dB: the function returns decibels above -60 dBFS, so 0 is an
    // empty bar and 60 is full scale. The last value chooses whether the bar fills upward.
    options.meter = {"Out", [] { return 0.0f; }, 60.0f, nullptr, false};
    options.comboWidths = {{"type", 30}};
    options.miniToggles = {
        {"noise", "noisemode", "ALWAYS"}, {"codec", "dtx", "DTX"}, {"codec", "fec", "FEC"}};
    auto editor = std::make_unique<vx::Editor>(processor, processor.apvts, std::move(options));

    CHECK(editor->columns == 5);
    CHECK(editor->getWidth() == 780);
    CHECK(editor->getHeight() == 434);
    // The loop and the lookups below rely on this count, so a wrong one ends the test here.
    REQUIRE(editor->controls.size() == 13);

    const juce::StringArray knobs{"quality", "dropouts", "gate",   "leveler", "speaker",
                                  "noise",   "mix",      "output", "jitter",  "drift"};
    for (int i = 0; i < editor->controls.size(); ++i)
    {
        const auto& control = *editor->controls[i];
        INFO(control.id);
        // Controls fill rows of five from left to right, in cells 104 wide and 126 high. The
        // positions are relative to the grid, whose origin lies at (190, 48) in the panel: control
        // 6 has x = 104 and y = 126, which puts noise at (294, 174).
        CHECK(control.x == (i % 5) * 104);
        CHECK(control.y == (i / 5) * 126);
        CHECK(control.height == 122);
        CHECK(control.label.isVisible());
        if (knobs.contains(control.id))
        {
            REQUIRE(control.slider != nullptr);
            CHECK(control.slider->getTextBoxPosition() == juce::Slider::TextBoxBelow);
            CHECK(control.slider->getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag);
            CHECK(control.combo == nullptr);
            CHECK(control.button == nullptr);
        }
    }

    const auto& type = *find(*editor, "type");
    REQUIRE(type.combo != nullptr);
    CHECK(type.combo->getNumItems() == 7);
    CHECK(type.combo->getItemText(6) == "Megaphone");
    CHECK(type.combo->getSelectedItemIndex() == 1);
    // The 30 extra pixels all go to the left. The cell spans 190 to 294, and the list still ends
    // at 288, clear of the quality knob, while its centre moves from 242 to 227. The label moves
    // with it: 175 + 52 is 227 too.
    CHECK(type.combo->getBounds() == juce::Rectangle<int>(166, 105, 122, 26));
    CHECK(type.label.getBounds() == juce::Rectangle<int>(175, 82, 104, 18));

    const auto& codec = *find(*editor, "codec");
    REQUIRE(codec.combo != nullptr);
    CHECK(codec.combo->getItemText(0) == "Modelled");
    CHECK(codec.combo->getSelectedItemIndex() == 0);

    // The second codec offers the real codecs after none, in the codec's own order.
    const auto& bridge = *find(*editor, "bridge");
    REQUIRE(bridge.combo != nullptr);
    CHECK(bridge.label.getText() == "Second Codec");
    REQUIRE(bridge.combo->getNumItems() == codec.combo->getNumItems());
    CHECK(bridge.combo->getItemText(0) == "None");
    // Starts at 1 because the first entries differ on purpose: "Modelled" in one list, "None" in
    // the other. From there on the same index has to mean the same codec in both.
    for (int i = 1; i < codec.combo->getNumItems(); ++i)
        CHECK(bridge.combo->getItemText(i) == codec.combo->getItemText(i));
    CHECK(bridge.combo->getSelectedItemIndex() == 0);

    const auto& quality = *find(*editor, "quality");
    CHECK(quality.label.getText() == "Quality");
    CHECK(quality.label.getBounds() == juce::Rectangle<int>(294, 48, 104, 18));
    CHECK(quality.slider->getBounds() == juce::Rectangle<int>(294, 66, 104, 104));

    const auto& noise = *find(*editor, "noise");
    CHECK(noise.label.getBounds() == juce::Rectangle<int>(294, 174, 104, 18));
    CHECK(noise.slider->getBounds() == juce::Rectangle<int>(294, 192, 104, 104));

    const auto& drift = *find(*editor, "drift");
    CHECK(drift.label.getText() == "Clock Drift");
    CHECK(drift.label.getBounds() == juce::Rectangle<int>(294, 300, 104, 18));
    CHECK(drift.slider->getBounds() == juce::Rectangle<int>(294, 318, 104, 104));

    CHECK(editor->meterBar == juce::Rectangle<int>(734, 66, 22, 342));
    REQUIRE(editor->powerButton != nullptr);
    CHECK(editor->powerButton->getBounds() == juce::Rectangle<int>(604, 11, 98, 24));
    CHECK(editor->powerButton->getButtonText() == "BYPASS");
    CHECK(editor->powerButton->getProperties().contains(vx::Look::flatKey));
    CHECK(editor->powerButton->getProperties().contains(vx::Look::powerKey));

    REQUIRE(editor->minis.size() == 3);
    const auto& always = *editor->minis[0].button;
    CHECK(editor->minis[0].control == &noise);
    CHECK(always.getButtonText() == "ALWAYS");
    CHECK(always.isVisible());
    // Two pixels below the top of the noise label at 174, which centres the 14-pixel button on the
    // 18-pixel label. The label's own centre is x = 346, so the button starts at least 16 pixels
    // to the right of it, beside the word.
    CHECK(always.getY() == 176);
    CHECK(always.getWidth() == 40);
    CHECK(always.getHeight() == 14);
    CHECK(always.getX() >= 362);

    // DTX and FEC flank the codec's name above its list, clear of the name, the list and the
    // output knob's dial beside them.
    const auto name = codec.label.getBounds().withSizeKeepingCentre(
        juce::roundToInt(vx::stringWidth(codec.label.getFont(), codec.label.getText())), 18);
    const auto& outputKnob = *find(*editor, "output")->slider;
    for (size_t i = 1; i < 3; ++i)
    {
        const auto& mini = *editor->minis[i].button;
        INFO(mini.getButtonText().toStdString());
        CHECK(editor->minis[i].control == &codec);
        CHECK(mini.isVisible());
        CHECK(mini.getY() == codec.label.getY() + 2);
        CHECK(mini.getWidth() == 32);
        CHECK(mini.getHeight() == 14);
        CHECK_FALSE(mini.getBounds().intersects(name));
        CHECK(mini.getBottom() < codec.combo->getY());
        // The slider's bounds are a square around a round dial, so the buttons may reach slightly
        // into its edge; 8 pixels are taken off each side before the check.
        CHECK_FALSE(mini.getBounds().intersects(outputKnob.getBounds().reduced(8)));
    }
    CHECK(editor->minis[1].button->getButtonText() == "DTX");
    CHECK(editor->minis[1].button->getX() >= name.getRight());
    CHECK(editor->minis[2].button->getButtonText() == "FEC");
    CHECK(editor->minis[2].button->getRight() <= name.getX());
}

namespace
{
// Leaves out the wider type list and the small toggles, so minis and comboWidths cannot be tested
// on this editor. The meter function is kept by the editor and polled later, so whatever it
// captures must live as long as the editor does.
std::unique_ptr<vx::Editor> makeProductEditor(LinebirdProcessor& processor, std::function<float()> meter,
                                              bool meterUpward = false)
{
    vx::EditorOptions options;
    options.title = "Linebird";
    options.controls = panelControls();
    options.meter = {"Out", std::move(meter), 60.0f, nullptr, meterUpward};
    options.logo = makerLogo();
    return std::make_unique<vx::Editor>(processor, processor.apvts, std::move(options));
}

// Builds one editor with VX_NEON present (set to an empty value) or absent from the environment.
std::unique_ptr<vx::Editor> makeProductEditorWithNeon(LinebirdProcessor& processor, bool neon)
{
    // An empty value is used to show that presence alone counts. The other branch removes a
    // variable the developer's own shell may have set.
    if (neon)
        setenv("VX_NEON", "", 1);
    else
        unsetenv("VX_NEON");
    auto editor = makeProductEditor(processor, [] { return 0.0f; });
    // Removed again at once, so that later tests do not inherit it. The tests paint after this
    // point and still expect the backdrop, so the choice has to be made while the editor is being
    // built.
    unsetenv("VX_NEON");
    return editor;
}
} // namespace

TEST_CASE("The neon backdrop is on only with VX_NEON present, even empty; otherwise the background is plain",
          "[editor]")
{
    // Left column, below the logo: only the background and the backdrop paint there.
    const juce::Point<int> emptySpot{40, 360};
    for (const bool neon : {false, true})
    {
        INFO("VX_NEON present: " << neon);
        LinebirdProcessor processor;
        auto editor = makeProductEditorWithNeon(processor, neon);
        const auto image = paintedImage(*editor);
        CHECK(static_cast<bool>(editor->backdrop) == neon);
        // Reads in both directions: without neon the pixel must be the plain background, with neon
        // it must be something else.
        CHECK((image.getPixelAt(emptySpot.x, emptySpot.y) == vx::kBg) == !neon);
        // The last two rows fade fully back to the background.
        CHECK(image.getPixelAt(emptySpot.x, editor->getHeight() - 1) == vx::kBg);
    }
}

TEST_CASE("The neon picture is cached at twice the editor size and rebuilt only when the size changes",
          "[editor]")
{
    LinebirdProcessor processor;
    auto editor = makeProductEditorWithNeon(processor, true);
    // Building the editor does not draw the picture; the first paint does.
    CHECK_FALSE(editor->backdropCache.isValid());

    const auto first = paintedImage(*editor);
    // Copying a juce::Image shares its pixels, and == asks whether two images share them, not
    // whether they look alike. Keeping this copy also keeps the old pixels alive, so a rebuilt
    // cache cannot pass for the old one.
    const auto cache = editor->backdropCache;
    REQUIRE(cache.isValid());
    CHECK(cache.getWidth() == 2 * editor->getWidth());
    CHECK(cache.getHeight() == 2 * editor->getHeight());
    const auto cachePixels = cache.getPixelAt(100, 500);

    const auto second = paintedImage(*editor);
    CHECK(editor->backdropCache == cache);
    // Sharing the same pixels does not rule out that they were drawn over, so one of them is
    // compared as well. (100, 500) in the cache is (50, 250) in the editor.
    CHECK(editor->backdropCache.getPixelAt(100, 500) == cachePixels);
    CHECK(second.getPixelAt(40, 360) == first.getPixelAt(40, 360));

    // One pixel is enough to make the cache stale; its width has to grow by two.
    editor->setSize(editor->getWidth() + 1, editor->getHeight());
    paintedImage(*editor);
    CHECK_FALSE(editor->backdropCache == cache);
    CHECK(editor->backdropCache.getWidth() == 2 * editor->getWidth());
    CHECK(editor->backdropCache.getHeight() == 2 * editor->getHeight());
}

TEST_CASE("At -6 dBFS the product's meter fills 90 % of its track from the bottom", "[editor]")
{
    LinebirdProcessor processor;
    auto editor = makeProductEditor(
        processor, [] { return 60.0f - 6.0f; }, true);
    // The editor picks the level up on a timer, so the message loop runs in steps of 10 ms, for
    // about a second at most. 54 is a whole number and exact as a float, so it can be compared
    // with !=.
    for (int i = 0; i < 100 && editor->meterLevel != 54.0f; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    REQUIRE(editor->meterLevel == 54.0f);

    const auto image = paintedImage(*editor);
    const auto bar = editor->meterBar;
    REQUIRE(bar == juce::Rectangle<int>(734, 66, 22, 342));
    // The fill's top edge lies at 66 + 0.1 x 342 = 100.2; rows wholly either side are pure colours.
    const int x = bar.getCentreX();
    // The samples near the two ends stay 2 pixels inside the bar, away from its edge.
    CHECK(image.getPixelAt(x, bar.getY() + 2) == vx::kPanel);
    CHECK(image.getPixelAt(x, 99) == vx::kPanel);
    CHECK(image.getPixelAt(x, 101) == vx::kCyan);
    CHECK(image.getPixelAt(x, bar.getBottom() - 3) == vx::kCyan);
}

TEST_CASE("The header shows the processor's latency in milliseconds, or ZERO LATENCY", "[editor]")
{
    struct Case
    {
        int samples;
        double rate;
        const char* text;
    };
    // 128 / 48000 is 2.67 ms and shows one decimal, while 960 / 48000 is exactly 20 ms and shows
    // none. A rate of 0, as before a host has prepared the processor, must give 0.0 and not a
    // division by zero.
    const Case cases[] = {{0, 48000.0, "ZERO LATENCY"},
                          {128, 48000.0, "LATENCY 2.7 ms"},
                          {960, 48000.0, "LATENCY 20 ms"},
                          {128, 0.0, "LATENCY 0.0 ms"}};

    for (const auto& c : cases)
    {
        INFO(c.samples << " samples at " << c.rate << " Hz");
        LinebirdProcessor processor;
        processor.setRateAndBufferSizeDetails(c.rate, 512);
        processor.setLatencySamples(c.samples);
        auto editor = makeProductEditor(processor, [] { return 0.0f; });
        const auto image = paintedImage(*editor);
        CHECK(editor->lastLatencySamples == c.samples);

        // The read-out follows the title: the 190-pixel left column, then the width of "Linebird"
        // in its own font, then a gap of 22. Measuring the text keeps the test independent of the
        // font the machine has.
        const int left =
            190 + juce::roundToInt(vx::stringWidth(vx::fontOfHeight(22.0f, juce::Font::bold), "Linebird")) +
            22;
        const juce::Rectangle<int> readOut{left, 15, 150, 14};
        juce::Image expected(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        {
            // The inner scope ends the Graphics object before any pixel is read, since drawing may
            // still be pending while it lives. The expected image has the editor's full size so
            // that the text lands on the same pixels and is smoothed alike.
            juce::Graphics g(expected);
            g.fillAll(vx::kBg);
            // 0x73 is 115 of 255, about 45 % opacity over the background.
            g.setColour(vx::kCream.withAlpha(static_cast<juce::uint8>(0x73)));
            g.setFont(vx::fontOfHeight(10.5f, juce::Font::bold));
            g.drawText(c.text, readOut.toFloat(), juce::Justification::centredLeft, true);
        }

        int inked = 0;
        int differing = 0;
        for (int y = readOut.getY(); y < readOut.getBottom(); ++y)
            for (int x = readOut.getX(); x < readOut.getRight(); ++x)
            {
                inked += image.getPixelAt(x, y) != vx::kBg ? 1 : 0;
                differing += image.getPixelAt(x, y) != expected.getPixelAt(x, y) ? 1 : 0;
            }
        // Two blank areas would match as well, so some pixels must differ from the background
        // before the comparison means anything.
        CHECK(inked > 20);
        CHECK(differing == 0);
    }
}

TEST_CASE("The maker's logo is compiled in and drawn centred in the left column", "[editor]")
{
    LinebirdProcessor processor;
    auto editor = makeProductEditor(processor, [] { return 0.0f; });
    REQUIRE(editor->logo.isValid());
    CHECK(editor->logo.getWidth() == 360);
    CHECK(editor->logo.getHeight() == 360);
    CHECK(editor->logo.hasAlphaChannel());

    // 360 pixels scaled by 166 / 360 into the column's 166 x 410, from y = 134. The ring's stroke
    // runs 13 to 27 logo pixels in from the edge: about x = 21 at mid height, y = 143 at the top.
    const auto image = paintedImage(*editor);
    // The column starts 12 pixels in, and (410 - 166) / 2 = 122 more rows give the top at 134. The
    // stroke then covers about x = 18 to 24 on the left and y = 140 to 146 at the top, so both
    // points lie near its middle, away from the smoothed edges.
    for (const auto& [x, y] : {std::pair{21, 134 + 83}, std::pair{12 + 83, 143}})
    {
        const auto pixel = image.getPixelAt(x, y);
        INFO("at " << x << ", " << y << ": " << pixel.toDisplayString(true));
        CHECK(static_cast<int>(pixel.getGreen()) > 180);
        CHECK(static_cast<int>(pixel.getRed()) < 90);
    }
    // The logo ends at 134 + 166 = 300, so this spot must show the bare background.
    CHECK(image.getPixelAt(40, 360) == vx::kBg);
}

TEST_CASE("The plug-in's editor: the phone above the panel, scaled in its window, with ALWAYS on noise and "
          "DTX and FEC on the codec",
          "[editor]")
{
    // Comes first so that it is in place before the processor and the editor are built, and goes
    // last.
    TemporaryHome home;
    LinebirdProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> window(processor.createEditor());
    REQUIRE(window != nullptr);
    CHECK(window->getWidth() == 780);
    CHECK(window->getHeight() == 650);

    // The window holds the product editor: 780 x 624 at full size, plus the 26-pixel strip.
    auto* product = childOfType<juce::AudioProcessorEditor>(*window);
    // The window is an AudioProcessorEditor itself and holds a second one, the product's, which in
    // turn holds the panel. The phone takes the top 190 rows, and 190 + 434 makes the 624.
    REQUIRE(product != nullptr);
    CHECK(product->getWidth() == 780);
    CHECK(product->getHeight() == 624);

    auto* panel = childOfType<vx::Editor>(*product);
    REQUIRE(panel != nullptr);
    CHECK(panel->getBounds() == juce::Rectangle<int>(0, 190, 780, 434));
    CHECK(panel->meterUpward);
    CHECK(panel->meterValue() == 0.0f);
    processor.outputLevelDb = -6.0f;
    CHECK(panel->meterValue() == Approx(54.0f));
    processor.outputLevelDb = 6.0f;
    // A level above full scale passes through as 66, beyond the range of 60; the value is not
    // clamped here.
    CHECK(panel->meterValue() == Approx(66.0f));

    auto* type = find(*panel, "type");
    REQUIRE(type != nullptr);
    REQUIRE(type->combo != nullptr);
    CHECK(type->combo->getBounds() == juce::Rectangle<int>(166, 105, 122, 26));

    REQUIRE(panel->minis.size() == 3);
    for (const auto& [mini, text, id] :
         {std::tuple{0, "ALWAYS", "noisemode"}, std::tuple{1, "DTX", "dtx"}, std::tuple{2, "FEC", "fec"}})
    {
        INFO(text);
        auto& button = *panel->minis[static_cast<size_t>(mini)].button;
        CHECK(button.getButtonText() == text);
        // Clicked twice: the first click has to turn the parameter on, the second off again, which
        // shows that the button is tied to this parameter and starts from off.
        click(button);
        CHECK(plain(processor.apvts, id) == 1.0f);
        click(button);
        CHECK(plain(processor.apvts, id) == 0.0f);
    }
}

TEST_CASE("Opening and closing the editor again and again leaves the processor running", "[editor]")
{
    TemporaryHome home;
    LinebirdProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 50; ++i)
    {
        // The window lives until the end of the loop's body, so the block below is processed while
        // the editor is open, and the editor is destroyed before the next one is created.
        std::unique_ptr<juce::AudioProcessorEditor> window(processor.createEditor());
        buffer.clear();
        buffer.setSample(0, 0, 0.5f);
        processor.processBlock(buffer, midi);
    }
    // An editor reports its own end to the processor; a pointer left behind here would refer to a
    // deleted window.
    CHECK(processor.getActiveEditor() == nullptr);
    CHECK(processor.getLatencySamples() == 1024);
}

namespace
{
// The plug-in's own editor, as a host opens it, and the panel of controls inside it.
struct OpenEditor
{
    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so the window goes before its processor, and panel can refer into the window.
    TemporaryHome home;
    LinebirdProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> window{processor.createEditor()};
    vx::Editor& panel = *childOfType<vx::Editor>(*window);

    juce::Label& valueBox(const juce::String& id)
    {
        // A JUCE slider keeps its value box as a child Label. This works for knobs alone: a
        // control with a list has no slider to look in.
        return *childOfType<juce::Label>(*find(panel, id)->slider);
    }

    // Types into the knob's own text box and presses return, as a user does.
    void type(const juce::String& id, const juce::String& text)
    {
        auto& box = valueBox(id);
        box.showEditor();
        auto* editor = box.getCurrentTextEditor();
        REQUIRE(editor != nullptr);
        editor->setText(text, false);
        // False keeps the typed text, as return does; true would throw it away as escape does. The
        // message loop then runs briefly so that updates posted by the label and the slider arrive
        // before the caller looks.
        box.hideEditor(false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
};
} // namespace

TEST_CASE("Text in a knob's box that reads as no finite number leaves the parameter where it is", "[editor]")
{
    OpenEditor open;
    // A valid entry first: it proves that typing reaches the parameter, and it gives the rejected
    // texts below a known value to leave alone.
    open.type("gate", "25");
    REQUIRE(plain(open.processor.apvts, "gate") == 25.0f);
    const auto shown = open.valueBox("gate").getText();

    // "1e999" looks like a number but is too large for a double and reads as infinity. The empty
    // text and the blank must not count as 0.
    for (const auto* text : {"nan", "NaN", "inf", "-inf", "1e999", "abc", "", " "})
    {
        INFO("typed '" << text << "'");
        open.type("gate", text);
        CHECK(plain(open.processor.apvts, "gate") == 25.0f);
        CHECK(open.valueBox("gate").getText() == shown);
    }
    // A valid negative number still has to get through, so the minus sign alone is no ground for
    // rejection.
    open.type("output", "-6");
    CHECK(plain(open.processor.apvts, "output") == Approx(-6.0f));
    open.type("mix", "nan");
    CHECK(plain(open.processor.apvts, "mix") == 100.0f);
}

TEST_CASE("The product's meter reads the level its bar draws, in dBFS", "[editor]")
{
    OpenEditor open;
    struct Case
    {
        float outputDb;
        const char* text;
    };
    // Rising levels, which the bar reaches at its next tick.
    for (const auto& c :
         {Case{-100.0f, "-inf dB"}, Case{-60.0f, "-inf dB"}, Case{-59.9f, "-59.9 dB"}, Case{-6.0f, "-6.0 dB"},
          Case{-0.04f, "0.0 dB"}, Case{0.0f, "0.0 dB"}, Case{4.5f, "4.5 dB"}})
    {
        INFO(c.outputDb << " dBFS");
        open.processor.outputLevelDb = c.outputDb;
        // The bar cannot go below empty, so -100 and -60 both draw 0 and both read "-inf dB".
        // There is no limit at the top: 4.5 draws 64.5. The loop waits for an exact match, so the
        // sum is done in float.
        const auto drawn = std::max(0.0f, 60.0f + c.outputDb);
        for (int i = 0; i < 100 && open.panel.meterLevel != drawn; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        CHECK(open.panel.meterLevel == drawn);
        // The text is made from the drawn level, not from the processor's. -0.04 rounds to zero
        // and must lose its minus sign.
        CHECK(open.panel.meterText(open.panel.meterLevel) == c.text);
    }
}

TEST_CASE("Knob value boxes wear the look's cream text with no outline", "[editor]")
{
    OpenEditor open;
    const auto image = paintedImage(open.panel);
    for (const auto* id :
         {"quality", "dropouts", "gate", "leveler", "speaker", "noise", "mix", "output", "jitter", "drift"})
    {
        INFO(id);
        auto& box = open.valueBox(id);
        CHECK(box.findColour(juce::Label::textColourId) == vx::kCream);
        CHECK(box.findColour(juce::Label::outlineColourId).getAlpha() == 0);

        // The box's border row is the panel behind it, and its brightest pixel is the cream text.
        const auto area = box.getBoundsInParent() + find(open.panel, id)->slider->getPosition();
        // An outline would colour the box's top row differently from the row just above it. The
        // box's bounds are relative to its slider, hence the slider's position added to them.
        CHECK(image.getPixelAt(area.getCentreX(), area.getY()) ==
              image.getPixelAt(area.getCentreX(), area.getY() - 1));
        // A default Colour is transparent black with brightness 0, so the first brighter pixel
        // replaces it. The result is the core of a letter stroke, where smoothing hardly dims the
        // colour; the tolerance of 2 covers the rest.
        juce::Colour brightest;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt(x, y).getBrightness() > brightest.getBrightness())
                    brightest = image.getPixelAt(x, y);
        CHECK_THAT(brightest, testing::ColourNear(vx::kCream, 2));
    }
}

namespace
{
juce::Image paintedArea(juce::Component& component, juce::Rectangle<int> area)
{
    // A clipped JUCE image still refers to the pixels of the whole picture. The copy stands on its
    // own, so it can be kept and compared later.
    return paintedImage(component).getClippedImage(area).createCopy();
}
} // namespace

// The LV2 host bypasses through processBlockBypassed, which no parameter reports. The editor must
// show it as it shows the plug-in's own bypass: the header's button lit, the phone at "BYPASS"
// with its dashes, and the call time standing still.
TEST_CASE("The plug-in's editor shows the host's own bypass as it shows the Bypass parameter", "[editor]")
{
    TemporaryHome home;
    testing::Host host;
    host.prepare();
    const auto speech = testaudio::speechLike(host.sampleRate, 24000);
    // Some speech has to pass before the editor opens, so that a call is under way and its time is
    // above zero.
    host.run(speech);
    std::unique_ptr<juce::AudioProcessorEditor> window(host.processor->createEditor());
    auto* product = childOfType<juce::AudioProcessorEditor>(*window);
    REQUIRE(product != nullptr);
    auto* panel = childOfType<vx::Editor>(*product);
    REQUIRE(panel != nullptr);
    auto& power = *panel->powerButton;
    const auto phone = juce::Rectangle<int>(0, 0, 780, 190);
    // The button's bounds are relative to the panel, and the picture is taken of the product
    // editor, so the panel's position is added.
    const auto button = power.getBounds() + panel->getPosition();
    const auto tick = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(100); };

    tick();
    CHECK_FALSE(power.getToggleState());
    const auto onCall = paintedArea(*product, phone);
    const auto callBefore = host.processor->callSeconds.load();
    // If the call had not started, the check that its time stands still would pass without proving
    // anything.
    REQUIRE(callBefore > 0.0);

    host.hostBypass = true;
    host.run(speech);
    tick();
    CHECK(host.processor->callSeconds.load() == callBefore);
    CHECK(power.getToggleState());
    // The parameter is still off, so the lit button can only come from the host's bypass.
    CHECK(plain(host.processor->apvts, "bypass") == 0.0f);
    const auto hostPhone = paintedArea(*product, phone);
    const auto hostButton = paintedArea(*product, button);

    // The host's bypass goes off before the parameter takes over, so the second pair of pictures
    // shows the parameter's effect alone. The call time stands still under both, which lets the
    // phone match pixel for pixel.
    host.hostBypass = false;
    host.set("bypass", 1.0f);
    host.run(speech);
    tick();
    CHECK(power.getToggleState());
    CHECK(samePixels(hostPhone, paintedArea(*product, phone)));
    CHECK(samePixels(hostButton, paintedArea(*product, button)));
    // Guards the two comparisons above: a phone that did not react to bypass at all would pass
    // them as well.
    CHECK_FALSE(samePixels(hostPhone, onCall));

    host.set("bypass", 0.0f);
    host.run(speech);
    tick();
    CHECK_FALSE(power.getToggleState());
    // With both bypasses off the call goes on counting, so the time was held and not stopped for
    // good.
    CHECK(host.processor->callSeconds.load() > callBefore);
}
