// The editor is checked through the components it builds and the host-visible effects of clicking
// them. A small processor supplies each kind of parameter the editor treats differently; the
// product's own list is checked against the real processor.

#include "CatchPrinters.h"
#include "StubProcessor.h"
#include "TemporaryHome.h"
#include "TestSignals.h"
#include "product/Processor.h"
#include "product/ProductEditor.h"
#include "vxui/Editor.h"
#include "vxui/JuceCompat.h"
#include "vxui/Palette.h"

#include <catch2/catch.hpp>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Components keep their alpha as one byte.
constexpr double kAlphaStep = 1.0 / 255.0;

class TestProcessor : public StubProcessor
{
public:
    TestProcessor() : apvts(*this, nullptr, "TEST", layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout params;
        params.add(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{"level", 1}, "Level", juce::NormalisableRange<float>(0.0f, 100.0f), 50.0f));
        params.add(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{"drive", 1}, "Drive", juce::NormalisableRange<float>(0.0f, 10.0f), 2.0f));
        params.add(choice("mode", "Mode", {"Clean", "Dirty"}));
        params.add(choice("switch", "Switch", {"Off", "Fast"}));
        params.add(choice("mute", "Mute", {"On", "Off"}));
        params.add(choice("cycle", "Cycle", {"Low", "Mid", "High"}));
        params.add(choice("cycleoff", "Cycle Off", {"Slow", "Fast", "Off"}));
        params.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"hold", 1}, "Hold", false));
        return params;
    }

    juce::AudioProcessorValueTreeState apvts;

private:
    static std::unique_ptr<juce::AudioParameterChoice> choice(const char* id, const char* name,
                                                              juce::StringArray names)
    {
        return std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, 1}, name, names, 0);
    }
};

// Counts gestures as a host sees them through the processor's listeners.
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }

    int begins = 0;
    int ends = 0;
    int changes = 0;
};

std::unique_ptr<vx::Editor> makeEditor(juce::AudioProcessor& processor,
                                       juce::AudioProcessorValueTreeState& state, juce::StringArray entries)
{
    return std::make_unique<vx::Editor>(
        processor, state, std::move(entries), "Test", "Out", [] { return 0.0f; }, 60.0f, nullptr, 0, 0);
}

// A click goes through the button's own message, as a mouse click would.
void click(juce::Button& button)
{
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

vx::Editor::Control* find(vx::Editor& editor, const juce::String& id)
{
    for (auto* control : editor.controls)
        if (control->id == id)
            return control;
    return nullptr;
}

float plain(juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return state.getRawParameterValue(id)->load();
}

void setPlain(juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    auto* param = state.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}
} // namespace

TEST_CASE("The product's list builds a combo box, eight knobs and a power button on a 780 x 308 panel",
          "[editor]")
{
    LinebirdProcessor processor;
    auto editor = std::make_unique<vx::Editor>(
        processor, processor.apvts, lbd::panelControls(), "Linebird", "Out", [] { return 0.0f; }, 60.0f,
        nullptr, 0, 0);
    editor->addMiniToggle("noise", "noisemode", "ALWAYS");
    editor->comboWidths.push_back({"type", 30});
    editor->resized();

    CHECK(editor->columns == 5);
    CHECK(editor->getWidth() == 780);
    CHECK(editor->getHeight() == 308);
    REQUIRE(editor->controls.size() == 9);

    const juce::StringArray knobs{"quality", "dropouts", "gate", "leveler",
                                  "speaker", "noise",    "mix",  "output"};
    for (int i = 0; i < editor->controls.size(); ++i)
    {
        const auto& control = *editor->controls[i];
        INFO(control.id);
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
    CHECK(type.combo->getBounds() == juce::Rectangle<int>(166, 105, 122, 26));
    CHECK(type.label.getBounds() == juce::Rectangle<int>(175, 82, 104, 18));

    const auto& quality = *find(*editor, "quality");
    CHECK(quality.label.getText() == "Quality");
    CHECK(quality.label.getBounds() == juce::Rectangle<int>(294, 48, 104, 18));
    CHECK(quality.slider->getBounds() == juce::Rectangle<int>(294, 66, 104, 104));

    const auto& noise = *find(*editor, "noise");
    CHECK(noise.label.getBounds() == juce::Rectangle<int>(294, 174, 104, 18));
    CHECK(noise.slider->getBounds() == juce::Rectangle<int>(294, 192, 104, 104));

    CHECK(editor->meterBar == juce::Rectangle<int>(734, 66, 22, 216));
    REQUIRE(editor->powerButton != nullptr);
    CHECK(editor->powerButton->getBounds() == juce::Rectangle<int>(604, 11, 98, 24));
    CHECK(editor->powerButton->getButtonText() == "BYPASS");
    CHECK(editor->powerButton->getProperties().contains(vx::Look::flatKey));
    CHECK(editor->powerButton->getProperties().contains(vx::Look::powerKey));

    REQUIRE(editor->minis.size() == 1);
    const auto& always = *editor->minis[0].button;
    CHECK(editor->minis[0].control == &noise);
    CHECK(always.getButtonText() == "ALWAYS");
    CHECK(always.isVisible());
    CHECK(always.getY() == 176);
    CHECK(always.getWidth() == 40);
    CHECK(always.getHeight() == 14);
    CHECK(always.getX() >= 362);
}

TEST_CASE("The grid cursor sizes the editor from its columns, rows, sections and groups", "[editor]")
{
    TestProcessor processor;
    struct Case
    {
        juce::StringArray entries;
        int width, height;
        std::vector<juce::Point<int>> cells;
    };
    const std::vector<Case> cases{
        {{}, 364, 220, {}},
        {{"level", "drive", "level", "drive", "level", "drive"},
         780,
         308,
         {{0, 0}, {104, 0}, {208, 0}, {312, 0}, {416, 0}, {0, 126}}},
        {{"_", "level"}, 468, 220, {{104, 0}}},
        {{"#A", "level", "drive", "#B", "mode"}, 572, 378, {{0, 30}, {104, 30}, {0, 196}}},
        {{"|level", "drive", "mode", "cycle"}, 676, 266, {{0, 0}, {104, 0}, {208, 0}, {312, 0}}},
        {{"[level", "drive]", "[mode]", "cycle", "switch", "mute"},
         780,
         315,
         {{0, 0}, {104, 0}, {208, 0}, {312, 0}, {416, 0}, {0, 126}}},
    };

    for (const auto& c : cases)
    {
        INFO(c.entries.joinIntoString(" "));
        auto editor = makeEditor(processor, processor.apvts, c.entries);
        CHECK(editor->getWidth() == c.width);
        CHECK(editor->getHeight() == c.height);
        REQUIRE(editor->controls.size() == static_cast<int>(c.cells.size()));
        for (int i = 0; i < editor->controls.size(); ++i)
            CHECK(juce::Point<int>(editor->controls[i]->x, editor->controls[i]->y) ==
                  c.cells[static_cast<size_t>(i)]);
    }
}

TEST_CASE("Tall cells, sections and groups keep their own records", "[editor]")
{
    TestProcessor processor;

    SECTION("a tall control makes a fader and a taller row; its neighbours keep normal cells")
    {
        auto editor = makeEditor(processor, processor.apvts, {"|level", "drive", "|mode"});
        const auto& fader = *editor->controls[0];
        CHECK(fader.height == 206);
        CHECK(fader.slider->getSliderStyle() == juce::Slider::LinearVertical);
        CHECK(fader.slider->getBounds() == juce::Rectangle<int>(190, 66, 104, 188));
        CHECK(editor->controls[1]->height == 122);
        CHECK(editor->controls[2]->height == 206);
        CHECK(editor->controls[2]->button != nullptr);
    }

    SECTION("a section after a partial row closes the row, then leaves the gap")
    {
        auto editor = makeEditor(processor, processor.apvts, {"#First", "level", "#Second", "drive"});
        REQUIRE(editor->sections.size() == 2);
        CHECK(editor->sections[0].title == "First");
        CHECK(editor->sections[0].y == 0);
        CHECK(editor->sections[1].y == 30 + 126 + 10);
        CHECK(editor->getNumChildComponents() == 4);
    }

    SECTION("groups record first and last control; a single-string group records itself")
    {
        auto editor =
            makeEditor(processor, processor.apvts, {"mode", "[level", "drive]", "[cycle]", "switch"});
        REQUIRE(editor->groups.size() == 2);
        CHECK(editor->groups[0] == std::pair<int, int>(1, 2));
        CHECK(editor->groups[1] == std::pair<int, int>(3, 3));
        CHECK_FALSE(editor->controls[0]->grouped);
        CHECK(editor->controls[1]->grouped);
        CHECK(editor->controls[2]->grouped);
        CHECK(editor->controls[3]->grouped);
        CHECK_FALSE(editor->controls[4]->grouped);
        CHECK_FALSE(editor->groupOpen);
    }

    SECTION("a grouped switch sits narrower with its caption above it")
    {
        auto editor = makeEditor(processor, processor.apvts, {"[mode]", "switch"});
        CHECK(editor->controls[0]->button->getBounds() == juce::Rectangle<int>(190 + 10, 66 + 38, 84, 28));
        CHECK(editor->controls[1]->button->getBounds() == juce::Rectangle<int>(294 + 6, 66 + 38, 92, 28));
        CHECK(editor->controls[0]->label.getBounds() == juce::Rectangle<int>(190, 66 + 43 - 27, 104, 18));
    }
}

TEST_CASE("Each string becomes the control its prefix and parameter type ask for", "[editor]")
{
    TestProcessor processor;
    enum Kind
    {
        knob,
        combo,
        button
    };
    struct Case
    {
        juce::String entry, id;
        Kind kind;
    };
    const std::vector<Case> cases{
        {"level", "level", knob},    {"=level", "level", knob},     {"mode", "mode", button},
        {"=mode", "mode", combo},    {"?mode", "mode", button},     {"cycle", "cycle", combo},
        {"~cycle", "cycle", button}, {"level>hold", "level", knob}, {"level>a>b", "level", knob},
        {"*Reset", "", button},
    };

    for (const auto& c : cases)
    {
        INFO(c.entry);
        auto editor = makeEditor(processor, processor.apvts, {c.entry});
        REQUIRE(editor->controls.size() == 1);
        const auto& control = *editor->controls[0];
        CHECK(control.id == c.id);
        CHECK((control.slider != nullptr) == (c.kind == knob));
        CHECK((control.combo != nullptr) == (c.kind == combo));
        CHECK((control.button != nullptr) == (c.kind == button || control.hasToggle));
    }
}

TEST_CASE("A dormant knob starts dimmed and click-through", "[editor]")
{
    TestProcessor processor;
    auto editor = makeEditor(processor, processor.apvts, {"?level"});
    const auto& control = *editor->controls[0];
    CHECK(control.dormant);
    CHECK(control.slider->getAlpha() == Approx(0.38f).margin(kAlphaStep));
    CHECK(control.label.getAlpha() == Approx(0.55f).margin(kAlphaStep));
    bool children = true, self = true;
    control.slider->getInterceptsMouseClicks(self, children);
    CHECK_FALSE(self);
}

TEST_CASE("An override toggle shows the knob's value while off and its on-text while on", "[editor]")
{
    TestProcessor processor;
    auto editor = makeEditor(processor, processor.apvts, {"level>hold", "drive>mute"});
    auto& level = *editor->controls[0];
    auto& drive = *editor->controls[1];

    CHECK(level.hasToggle);
    CHECK(level.toggleParam == processor.apvts.getParameter("hold"));
    CHECK(level.slider->getTextBoxPosition() == juce::Slider::NoTextBox);
    CHECK(level.button->getButtonText() == level.slider->getTextFromValue(50.0));
    CHECK(level.slider->getBounds() == juce::Rectangle<int>(190, 66, 104, 84));
    CHECK(level.button->getBounds() == juce::Rectangle<int>(204, 150, 76, 20));

    setPlain(processor.apvts, "level", 75.0f);
    CHECK(level.button->getButtonText() == level.slider->getTextFromValue(75.0));

    setPlain(processor.apvts, "hold", 1.0f);
    CHECK(level.button->getButtonText() == "BYPASS");
    CHECK(level.button->getToggleState());
    CHECK(level.slider->getAlpha() == Approx(0.35f).margin(kAlphaStep));

    setPlain(processor.apvts, "mute", 1.0f);
    CHECK(drive.button->getButtonText() == "OFF");
    CHECK(drive.button->findColour(juce::TextButton::buttonOnColourId) == juce::Colour(0xff3a4050));

    click(*level.button);
    CHECK(plain(processor.apvts, "hold") == 0.0f);
    CHECK_FALSE(level.button->getToggleState());
    CHECK(level.slider->getAlpha() == Approx(1.0f).margin(kAlphaStep));
}

TEST_CASE("Two-state buttons flip their parameter as one complete gesture and follow automation", "[editor]")
{
    TestProcessor processor;
    auto editor = makeEditor(processor, processor.apvts, {"!mode", "switch", "level>hold"});
    editor->addMiniToggle("level", "mute", "M");

    struct Case
    {
        const char* name;
        juce::Button& button;
        const char* id;
    };
    const std::vector<Case> cases{
        {"power button", *editor->powerButton, "mode"},
        {"choice button", *find(*editor, "switch")->button, "switch"},
        {"override toggle", *find(*editor, "level")->button, "hold"},
        {"mini toggle", *editor->minis[0].button, "mute"},
    };

    for (const auto& c : cases)
    {
        INFO(c.name);
        GestureLog log;
        processor.addListener(&log);

        click(c.button);
        CHECK(plain(processor.apvts, c.id) == 1.0f);
        CHECK(c.button.getToggleState());
        click(c.button);
        CHECK(plain(processor.apvts, c.id) == 0.0f);
        CHECK_FALSE(c.button.getToggleState());
        CHECK(log.begins == 2);
        CHECK(log.ends == 2);
        CHECK(log.changes == 2);

        setPlain(processor.apvts, c.id, 1.0f);
        CHECK(c.button.getToggleState());
        setPlain(processor.apvts, c.id, 0.0f);
        CHECK_FALSE(c.button.getToggleState());
        processor.removeListener(&log);
    }
}

TEST_CASE("The power button also lights for the host's bypass, and a click still flips only its parameter",
          "[editor]")
{
    TestProcessor processor;
    auto editor = makeEditor(processor, processor.apvts, {"!mode", "level"});
    auto& power = *editor->powerButton;
    bool hostBypassed = true;
    editor->followHostBypass([&hostBypassed] { return hostBypassed; });
    CHECK(power.getToggleState());
    CHECK(plain(processor.apvts, "mode") == 0.0f);

    GestureLog log;
    processor.addListener(&log);
    click(power);
    CHECK(plain(processor.apvts, "mode") == 1.0f);
    CHECK(power.getToggleState());
    click(power);
    CHECK(plain(processor.apvts, "mode") == 0.0f);
    CHECK(power.getToggleState());
    CHECK(log.begins == 2);
    CHECK(log.ends == 2);
    CHECK(log.changes == 2);
    processor.removeListener(&log);

    // Nothing tells the editor when the host lets go: its timer asks.
    hostBypassed = false;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    CHECK_FALSE(power.getToggleState());
    setPlain(processor.apvts, "mode", 1.0f);
    CHECK(power.getToggleState());
}

TEST_CASE("A two-choice button shows the selected name; '~' inverts which choice lights it", "[editor]")
{
    TestProcessor processor;
    auto editor = makeEditor(processor, processor.apvts, {"~switch", "mode"});
    auto& inverted = *editor->controls[0]->button;
    auto& plainButton = *editor->controls[1]->button;

    CHECK(inverted.getButtonText() == "Off");
    CHECK(inverted.getToggleState());
    CHECK(plainButton.getButtonText() == "Clean");
    CHECK_FALSE(plainButton.getToggleState());

    setPlain(processor.apvts, "switch", 1.0f);
    setPlain(processor.apvts, "mode", 1.0f);
    CHECK(inverted.getButtonText() == "Fast");
    CHECK_FALSE(inverted.getToggleState());
    CHECK(plainButton.getButtonText() == "Dirty");
    CHECK(plainButton.getToggleState());
}

TEST_CASE("A cycle button steps through three choices, visiting Off last when it has one", "[editor]")
{
    TestProcessor processor;
    auto editor = makeEditor(processor, processor.apvts, {"~cycle", "~cycleoff"});

    struct Case
    {
        const char* id;
        std::vector<float> order;
        juce::Colour atIndexTwo;
    };
    const std::vector<Case> cases{{"cycle", {1, 2, 0}, vx::kCyan},
                                  {"cycleoff", {2, 1, 0}, juce::Colour(0xffff9f43)}};

    for (const auto& c : cases)
    {
        INFO(c.id);
        auto& button = *find(*editor, c.id)->button;
        GestureLog log;
        processor.addListener(&log);
        for (const float expected : c.order)
        {
            click(button);
            CHECK(plain(processor.apvts, c.id) == expected);
            if (expected == 2.0f)
                CHECK(button.findColour(juce::TextButton::buttonOnColourId) == c.atIndexTwo);
        }
        CHECK(log.begins == 3);
        CHECK(log.ends == 3);
        processor.removeListener(&log);
    }

    auto& withOff = *find(*editor, "cycleoff")->button;
    setPlain(processor.apvts, "cycleoff", 2.0f);
    CHECK(withOff.getButtonText() == "Off");
    CHECK_FALSE(withOff.getToggleState());
    setPlain(processor.apvts, "cycleoff", 1.0f);
    CHECK(withOff.getButtonText() == "Fast");
    CHECK(withOff.getToggleState());
    CHECK(withOff.findColour(juce::TextButton::buttonOnColourId) == vx::kCyan);
}

TEST_CASE("An action button resets its listed parameters, each in its own gesture", "[editor]")
{
    TestProcessor processor;
    auto editor = makeEditor(processor, processor.apvts, {"*Reset:level, drive,nothing", "*Idle"});
    REQUIRE(editor->controls.size() == 2);
    CHECK(editor->controls[0]->button->getButtonText() == "Reset");
    CHECK_FALSE(editor->controls[0]->label.isVisible());

    setPlain(processor.apvts, "level", 80.0f);
    setPlain(processor.apvts, "drive", 7.0f);
    GestureLog log;
    processor.addListener(&log);
    click(*editor->controls[1]->button);
    CHECK(log.changes == 0);

    click(*editor->controls[0]->button);
    CHECK(plain(processor.apvts, "level") == Approx(50.0f));
    CHECK(plain(processor.apvts, "drive") == Approx(2.0f));
    CHECK(log.begins == 2);
    CHECK(log.ends == 2);
    processor.removeListener(&log);
}

TEST_CASE("Mini toggles sit beside the caption: the first on the right, later ones on the left", "[editor]")
{
    TestProcessor processor;
    auto editor = makeEditor(processor, processor.apvts, {"level", "drive"});
    editor->addMiniToggle("level", "mode", "A");
    editor->addMiniToggle("level", "switch", "AB");
    editor->addMiniToggle("level", "missing", "X");
    editor->addMiniToggle("nothing", "mode", "X");
    REQUIRE(editor->minis.size() == 2);

    const auto label = editor->controls[0]->label.getBounds();
    const auto right = editor->minis[0].button->getBounds();
    const auto left = editor->minis[1].button->getBounds();
    CHECK(right.getWidth() == 18);
    CHECK(left.getWidth() == 32);
    CHECK(right.getRight() >= label.getRight() + 4);
    CHECK(left.getX() <= label.getX() - 4);
    CHECK(right.getY() == label.getY() + 2);
    CHECK(left.getY() == label.getY() + 2);
}

TEST_CASE("IDs that name no parameter leave their cell empty instead of crashing", "[editor]")
{
    TestProcessor processor;
    auto editor =
        makeEditor(processor, processor.apvts,
                   {"!missing", "level", "[missing", "drive", "missing]", "mode>missing", "~=mode"});
    CHECK(editor->powerButton == nullptr);
    REQUIRE(editor->controls.size() == 3);
    CHECK(editor->controls[1]->x == 208);
    CHECK(editor->groups.empty());
    CHECK_FALSE(editor->controls[1]->grouped);
    CHECK(editor->columns == 5);
}

TEST_CASE("The meter fills from the bottom in proportion to its level", "[editor]")
{
    TestProcessor processor;
    auto editor = makeEditor(processor, processor.apvts, {"level"});
    editor->meterUpward = true;
    editor->meterLevel = 54.0f;
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
    const auto bar = editor->meterBar;
    const int x = bar.getCentreX();
    CHECK(image.getPixelAt(x, bar.getY() + bar.getHeight() / 20) == vx::kPanel);
    CHECK(image.getPixelAt(x, bar.getY() + bar.getHeight() / 2) == vx::kCyan);
}

TEST_CASE("A press on the editor wakes a dormant knob or releases a knob's override", "[editor]")
{
    TestProcessor processor;
    auto editor = makeEditor(processor, processor.apvts, {"?level", "drive>hold"});
    auto& level = *editor->controls[0];
    auto& drive = *editor->controls[1];
    const auto press = [&editor](juce::Point<int> p)
    {
        const auto position = p.toFloat();
        const auto now = juce::Time::getCurrentTime();
        editor->mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                           juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                           editor.get(), editor.get(), now, position, now, 1, false));
    };

    press({5, 5});
    CHECK(level.dormant);

    press(level.slider->getBounds().getCentre());
    CHECK_FALSE(level.dormant);
    CHECK(level.slider->getAlpha() == Approx(1.0f).margin(kAlphaStep));
    CHECK(level.label.getAlpha() == Approx(1.0f).margin(kAlphaStep));
    bool self = false, children = false;
    level.slider->getInterceptsMouseClicks(self, children);
    CHECK(self);
    CHECK(plain(processor.apvts, "level") == Approx(50.0f));

    setPlain(processor.apvts, "hold", 1.0f);
    GestureLog log;
    processor.addListener(&log);
    press(drive.slider->getBounds().getCentre());
    CHECK(plain(processor.apvts, "hold") == 0.0f);
    CHECK(log.begins == 1);
    CHECK(log.ends == 1);
    processor.removeListener(&log);
}

TEST_CASE("The meter rises at once and falls by a factor of 0.8 per tick", "[editor]")
{
    TestProcessor processor;
    const std::vector<float> source{30.0f, 0.0f, 0.0f, -5.0f, 0.0f};
    std::vector<float> levelsSeen;
    vx::Editor* editorSeen = nullptr;
    vx::Editor editor(
        processor, processor.apvts, {"level"}, "Test", "Out",
        [&]
        {
            levelsSeen.push_back(editorSeen->meterLevel);
            return source[std::min(levelsSeen.size(), source.size()) - 1];
        },
        60.0f, nullptr, 0, 0);
    editorSeen = &editor;

    for (int i = 0; i < 100 && levelsSeen.size() < source.size(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);

    REQUIRE(levelsSeen.size() >= source.size());
    CHECK(levelsSeen[0] == 0.0f);
    CHECK(levelsSeen[1] == Approx(30.0f));
    CHECK(levelsSeen[2] == Approx(24.0f));
    CHECK(levelsSeen[3] == Approx(19.2f));
    CHECK(levelsSeen[4] == Approx(15.36f));
}

namespace
{
std::unique_ptr<vx::Editor> makeProductEditor(LinebirdProcessor& processor, std::function<float()> meter)
{
    auto editor = std::make_unique<vx::Editor>(processor, processor.apvts, lbd::panelControls(), "Linebird",
                                               "Out", std::move(meter), 60.0f, nullptr, 0, 0);
    editor->logo = lbd::makerLogo();
    return editor;
}

juce::Image paintedImage(vx::Editor& editor)
{
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g(image);
    editor.paintEntireComponent(g, false);
    return image;
}

// Builds one editor with VX_NEON present (set to an empty value) or absent from the environment.
std::unique_ptr<vx::Editor> makeProductEditorWithNeon(LinebirdProcessor& processor, bool neon)
{
    if (neon)
        setenv("VX_NEON", "", 1);
    else
        unsetenv("VX_NEON");
    auto editor = makeProductEditor(processor, [] { return 0.0f; });
    unsetenv("VX_NEON");
    return editor;
}
} // namespace

TEST_CASE("The neon backdrop is on only with VX_NEON present, even empty; otherwise the background is plain",
          "[editor]")
{
    // Left column, below the header: only the background and the backdrop paint there.
    const juce::Point<int> emptySpot{40, 248};
    for (const bool neon : {false, true})
    {
        INFO("VX_NEON present: " << neon);
        LinebirdProcessor processor;
        auto editor = makeProductEditorWithNeon(processor, neon);
        const auto image = paintedImage(*editor);
        CHECK(static_cast<bool>(editor->backdrop) == neon);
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
    CHECK_FALSE(editor->backdropCache.isValid());

    const auto first = paintedImage(*editor);
    const auto cache = editor->backdropCache;
    REQUIRE(cache.isValid());
    CHECK(cache.getWidth() == 2 * editor->getWidth());
    CHECK(cache.getHeight() == 2 * editor->getHeight());
    const auto cachePixels = cache.getPixelAt(100, 500);

    const auto second = paintedImage(*editor);
    CHECK(editor->backdropCache == cache);
    CHECK(editor->backdropCache.getPixelAt(100, 500) == cachePixels);
    CHECK(second.getPixelAt(40, 248) == first.getPixelAt(40, 248));

    editor->setSize(editor->getWidth() + 1, editor->getHeight());
    paintedImage(*editor);
    CHECK_FALSE(editor->backdropCache == cache);
    CHECK(editor->backdropCache.getWidth() == 2 * editor->getWidth());
    CHECK(editor->backdropCache.getHeight() == 2 * editor->getHeight());
}

TEST_CASE("At -6 dBFS the product's meter fills 90 % of its track from the bottom", "[editor]")
{
    LinebirdProcessor processor;
    auto editor = makeProductEditor(processor, [] { return 60.0f - 6.0f; });
    editor->meterUpward = true;
    for (int i = 0; i < 100 && editor->meterLevel != 54.0f; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    REQUIRE(editor->meterLevel == 54.0f);

    const auto image = paintedImage(*editor);
    const auto bar = editor->meterBar;
    REQUIRE(bar == juce::Rectangle<int>(734, 66, 22, 216));
    // The fill's top edge lies at 66 + 0.1 x 216 = 87.6; rows wholly either side are pure colours.
    const int x = bar.getCentreX();
    CHECK(image.getPixelAt(x, bar.getY() + 2) == vx::kPanel);
    CHECK(image.getPixelAt(x, 86) == vx::kPanel);
    CHECK(image.getPixelAt(x, 88) == vx::kCyan);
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

        const int left =
            190 + juce::roundToInt(vx::stringWidth(vx::fontOfHeight(22.0f, juce::Font::bold), "Linebird")) +
            22;
        const juce::Rectangle<int> readOut{left, 15, 150, 14};
        juce::Image expected(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        {
            juce::Graphics g(expected);
            g.fillAll(vx::kBg);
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

    // 360 pixels scaled by 166 / 360 into the column's 166 x 284, from y = 71. The ring's stroke
    // runs 13 to 27 logo pixels in from the edge: about x = 21 at mid height, y = 80 at the top.
    const auto image = paintedImage(*editor);
    for (const auto& [x, y] : {std::pair{21, 71 + 83}, std::pair{12 + 83, 80}})
    {
        const auto pixel = image.getPixelAt(x, y);
        INFO("at " << x << ", " << y << ": " << pixel.toDisplayString(true));
        CHECK(static_cast<int>(pixel.getGreen()) > 180);
        CHECK(static_cast<int>(pixel.getRed()) < 90);
    }
    CHECK(image.getPixelAt(40, 248) == vx::kBg);
}

namespace
{
// The first component of the type inside `parent`, at any depth.
template <typename Child> Child* childOfType(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Child*>(child))
            return found;
        if (auto* found = childOfType<Child>(*child))
            return found;
    }
    return nullptr;
}
} // namespace

TEST_CASE("The plug-in's editor: the phone above the panel, scaled in its window, with ALWAYS on noise",
          "[editor]")
{
    TemporaryHome home;
    LinebirdProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> window(processor.createEditor());
    REQUIRE(window != nullptr);
    CHECK(window->getWidth() == 780);
    CHECK(window->getHeight() == 524);

    // The window holds the product editor: 780 x 498 at full size, plus the 26-pixel strip.
    auto* product = childOfType<juce::AudioProcessorEditor>(*window);
    REQUIRE(product != nullptr);
    CHECK(product->getWidth() == 780);
    CHECK(product->getHeight() == 498);

    auto* panel = childOfType<vx::Editor>(*product);
    REQUIRE(panel != nullptr);
    CHECK(panel->getBounds() == juce::Rectangle<int>(0, 190, 780, 308));
    CHECK(panel->meterUpward);
    CHECK(panel->meterValue() == 0.0f);
    processor.outputLevelDb = -6.0f;
    CHECK(panel->meterValue() == Approx(54.0f));
    processor.outputLevelDb = 6.0f;
    CHECK(panel->meterValue() == Approx(66.0f));

    auto* type = find(*panel, "type");
    REQUIRE(type != nullptr);
    REQUIRE(type->combo != nullptr);
    CHECK(type->combo->getBounds() == juce::Rectangle<int>(166, 105, 122, 26));

    REQUIRE(panel->minis.size() == 1);
    auto& always = *panel->minis.front().button;
    CHECK(always.getButtonText() == "ALWAYS");
    click(always);
    CHECK(plain(processor.apvts, "noisemode") == 1.0f);
    click(always);
    CHECK(plain(processor.apvts, "noisemode") == 0.0f);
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
        std::unique_ptr<juce::AudioProcessorEditor> window(processor.createEditor());
        buffer.clear();
        buffer.setSample(0, 0, 0.5f);
        processor.processBlock(buffer, midi);
    }
    CHECK(processor.getActiveEditor() == nullptr);
    CHECK(processor.getLatencySamples() == 1024);
}

namespace
{
// The plug-in's own editor, as a host opens it, and the panel of controls inside it.
struct OpenEditor
{
    TemporaryHome home;
    LinebirdProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> window{processor.createEditor()};
    vx::Editor& panel = *childOfType<vx::Editor>(*window);

    juce::Label& valueBox(const juce::String& id)
    {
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
        box.hideEditor(false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
};
} // namespace

TEST_CASE("Text in a knob's box that reads as no finite number leaves the parameter where it is", "[editor]")
{
    OpenEditor open;
    open.type("gate", "25");
    REQUIRE(plain(open.processor.apvts, "gate") == 25.0f);
    const auto shown = open.valueBox("gate").getText();

    for (const auto* text : {"nan", "NaN", "inf", "-inf", "1e999", "abc", "", " "})
    {
        INFO("typed '" << text << "'");
        open.type("gate", text);
        CHECK(plain(open.processor.apvts, "gate") == 25.0f);
        CHECK(open.valueBox("gate").getText() == shown);
    }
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
        const auto drawn = std::max(0.0f, 60.0f + c.outputDb);
        for (int i = 0; i < 100 && open.panel.meterLevel != drawn; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        CHECK(open.panel.meterLevel == drawn);
        CHECK(open.panel.meterText() == c.text);
    }
}

TEST_CASE("Knob value boxes wear the look's cream text with no outline", "[editor]")
{
    OpenEditor open;
    const auto image = paintedImage(open.panel);
    for (const auto* id : {"quality", "dropouts", "gate", "leveler", "speaker", "noise", "mix", "output"})
    {
        INFO(id);
        auto& box = open.valueBox(id);
        CHECK(box.findColour(juce::Label::textColourId) == vx::kCream);
        CHECK(box.findColour(juce::Label::outlineColourId).getAlpha() == 0);

        // The box's border row is the panel behind it, and its brightest pixel is the cream text.
        const auto area = box.getBoundsInParent() + find(open.panel, id)->slider->getPosition();
        CHECK(image.getPixelAt(area.getCentreX(), area.getY()) ==
              image.getPixelAt(area.getCentreX(), area.getY() - 1));
        juce::Colour brightest;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt(x, y).getBrightness() > brightest.getBrightness())
                    brightest = image.getPixelAt(x, y);
        CHECK(std::abs(brightest.getRed() - vx::kCream.getRed()) <= 2);
        CHECK(std::abs(brightest.getGreen() - vx::kCream.getGreen()) <= 2);
        CHECK(std::abs(brightest.getBlue() - vx::kCream.getBlue()) <= 2);
    }
}

namespace
{
juce::Image paintedArea(juce::Component& component, juce::Rectangle<int> area)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image.getClippedImage(area).createCopy();
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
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
    const auto speech = testing::speechLike(host.sampleRate, 24000);
    host.run(speech);
    std::unique_ptr<juce::AudioProcessorEditor> window(host.processor->createEditor());
    auto* product = childOfType<juce::AudioProcessorEditor>(*window);
    REQUIRE(product != nullptr);
    auto* panel = childOfType<vx::Editor>(*product);
    REQUIRE(panel != nullptr);
    auto& power = *panel->powerButton;
    const auto phone = juce::Rectangle<int>(0, 0, 780, 190);
    const auto button = power.getBounds() + panel->getPosition();
    const auto tick = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(100); };

    tick();
    CHECK_FALSE(power.getToggleState());
    const auto onCall = paintedArea(*product, phone);
    const auto callBefore = host.processor->callSeconds.load();
    REQUIRE(callBefore > 0.0);

    host.hostBypass = true;
    host.run(speech);
    tick();
    CHECK(host.processor->callSeconds.load() == callBefore);
    CHECK(power.getToggleState());
    CHECK(plain(host.processor->apvts, "bypass") == 0.0f);
    const auto hostPhone = paintedArea(*product, phone);
    const auto hostButton = paintedArea(*product, button);

    host.hostBypass = false;
    host.set("bypass", 1.0f);
    host.run(speech);
    tick();
    CHECK(power.getToggleState());
    CHECK(samePixels(hostPhone, paintedArea(*product, phone)));
    CHECK(samePixels(hostButton, paintedArea(*product, button)));
    CHECK_FALSE(samePixels(hostPhone, onCall));

    host.set("bypass", 0.0f);
    host.run(speech);
    tick();
    CHECK_FALSE(power.getToggleState());
    CHECK(host.processor->callSeconds.load() > callBefore);
}
