// The wrapper is checked through what the host sees: the window's size, the button's text, where the
// wrapped editor lands and what the window-size file holds. Every test runs against a temporary home
// folder so that the user's own window-size file is never read or written.

#include "helpers/Editors.h"
#include "helpers/Printers.h"
#include "helpers/StubProcessor.h"
#include "helpers/TemporaryHome.h"
#include "vxui/Palette.h"
#include "vxui/ScaledEditor.h"

#include <catch2/catch.hpp>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::Colour kInnerColour{0xffc03020};

using TestProcessor = StubProcessor;

// The product's editor size, filled with one colour so that the painted window shows where it lands.
class InnerEditor : public juce::AudioProcessorEditor
{
public:
    explicit InnerEditor(juce::AudioProcessor& p) : juce::AudioProcessorEditor(p) { setSize(780, 498); }
    void paint(juce::Graphics& g) override { g.fillAll(kInnerColour); }
};

// Points HOME at a fresh folder for the test's lifetime; JUCE 7 finds the application-data folder
// under HOME, later versions may honour XDG_CONFIG_HOME.

struct Window
{
    // Declared first, so it is built before the two editors that are given it and destroyed after
    // `editor`.
    TestProcessor processor;
    InnerEditor* inner = new InnerEditor(processor);
    vx::ScaledEditor editor{processor, inner};

    juce::TextButton& sizeButton()
    {
        juce::TextButton* found = nullptr;
        for (auto* child : editor.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child))
                found = button;
        REQUIRE(found != nullptr);
        return *found;
    }

    void click() { testing::click(sizeButton()); }
};

// Tells a missing file, `nullopt`, from one that holds no text. A folder under that name counts as
// missing too, because existsAsFile() is false for it.
std::optional<juce::String> fileText()
{
    const auto file = vx::uiScaleFile();
    if (!file.existsAsFile())
        return std::nullopt;
    return file.loadFileAsString();
}

// Appends to whatever the file already holds, so each text needs a fresh home. The two `false`
// flags and the null line ending keep JUCE from writing UTF-16 or changing line breaks: the text
// lands as given.
void writeFile(const juce::String& text)
{
    const auto file = vx::uiScaleFile();
    REQUIRE(file.getParentDirectory().createDirectory().wasOk());
    REQUIRE(file.create().wasOk());
    REQUIRE(file.appendText(text, false, false, nullptr));
}

// Root reads and writes whatever the permission bits say, so while one of these lives a test run as
// root acts as the unprivileged user "nobody"; for any other user the bits already hold.
class UnprivilegedUser
{
public:
    UnprivilegedUser()
    {
        if (geteuid() != 0)
            return;
        const auto* nobody = getpwnam("nobody");
        REQUIRE(nobody != nullptr);
        // The group goes first: once the user id is dropped, the process no longer has the right
        // to change its group.
        REQUIRE(setegid(nobody->pw_gid) == 0);
        REQUIRE(seteuid(nobody->pw_uid) == 0);
        switched = true;
    }

    // Undoes the switch in the opposite order, since the group can be set back only after user 0
    // is. Does nothing when the constructor left the user alone.
    ~UnprivilegedUser()
    {
        // A test process left without its rights would fail every later test for the wrong reason.
        if (switched && (seteuid(0) != 0 || setegid(0) != 0))
            std::abort();
    }

    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

private:
    bool switched = false;
};

void setMode(const juce::File& file, mode_t mode)
{
    REQUIRE(chmod(file.getFullPathName().toRawUTF8(), mode) == 0);
}

// Checks one whole look of the window. `scale` has to match `windowBounds`: at 0.85 the 780 x 498
// editor becomes 663 x 423.3, and with the 26 pixel strip the window is 663 x 449.
void checkShownAt(Window& window, float scale, juce::Rectangle<int> windowBounds, const juce::String& label)
{
    CHECK(window.editor.getBounds() == windowBounds);
    CHECK(window.sizeButton().getButtonText() == label);
    CHECK(window.sizeButton().getBounds() == juce::Rectangle<int>(windowBounds.getWidth() - 50, 4, 44, 18));
    // The wrapped editor keeps its own unscaled size; the shrinking has to come from a transform,
    // which getBounds() leaves out and getLocalPoint() applies.
    CHECK(window.inner->getBounds() == juce::Rectangle<int>(0, 0, 780, 498));
    // Scaled first and moved below the strip after: the strip's height itself is not scaled.
    const auto topLeft = window.editor.getLocalPoint(window.inner, juce::Point<float>(0.0f, 0.0f));
    const auto bottomRight = window.editor.getLocalPoint(window.inner, juce::Point<float>(780.0f, 498.0f));
    CHECK(topLeft.x == Approx(0.0f));
    CHECK(topLeft.y == Approx(26.0f));
    CHECK(bottomRight.x == Approx(780.0f * scale));
    CHECK(bottomRight.y == Approx(498.0f * scale + 26.0f));
}
} // namespace

TEST_CASE("the size button steps the window through 100, 85 and 75 percent and remembers the step", "[scale]")
{
    TemporaryHome home;
    Window window;
    checkShownAt(window, 1.0f, {0, 0, 780, 524}, "100%");
    CHECK_FALSE(fileText().has_value());

    struct Step
    {
        float scale;
        juce::Rectangle<int> bounds;
        const char* label;
        const char* file;
    };
    // 498 x 0.75 = 373.5 rounds up to 374.
    for (const auto& step :
         {Step{0.85f, {0, 0, 663, 449}, "85%", "85"}, Step{0.75f, {0, 0, 585, 400}, "75%", "75"},
          Step{1.0f, {0, 0, 780, 524}, "100%", "100"}})
    {
        INFO(step.label);
        // One window takes all three clicks, so the third shows the wrap from 75 back to 100,
        // which is stored as "100" and not by removing the file.
        window.click();
        checkShownAt(window, step.scale, step.bounds, step.label);
        CHECK(fileText() == juce::String(step.file));
    }
}

TEST_CASE("a new window opens at the size the window-size file holds", "[scale]")
{
    struct Case
    {
        const char* text;
        float scale;
        juce::Rectangle<int> bounds;
        const char* label;
    };
    // The look expected for each text that names no step, and a case of its own at the end of the
    // list. Being a number is not enough: 90 falls back too, while 85 or 75 is taken with white
    // space around it, a plus sign right before it or a percent sign after it.
    const Case full{"", 1.0f, {0, 0, 780, 524}, "100%"};
    for (const auto& c :
         {Case{"85\n", 0.85f, {0, 0, 663, 449}, "85%"}, Case{" 75 ", 0.75f, {0, 0, 585, 400}, "75%"},
          Case{"+85", 0.85f, {0, 0, 663, 449}, "85%"}, Case{"85%", 0.85f, {0, 0, 663, 449}, "85%"},
          Case{"90", full.scale, full.bounds, full.label}, Case{"-85", full.scale, full.bounds, full.label},
          Case{"+ 85", full.scale, full.bounds, full.label}, Case{"big", full.scale, full.bounds, full.label},
          full})
    {
        INFO(juce::String(c.text).quoted());
        // Made anew for each case because writeFile() appends: in a shared home the second text
        // would land behind the first.
        TemporaryHome home;
        writeFile(c.text);
        Window window;
        checkShownAt(window, c.scale, c.bounds, c.label);
    }

    SECTION("no file")
    {
        TemporaryHome home;
        Window window;
        checkShownAt(window, full.scale, full.bounds, full.label);
    }
}

// Catch2 runs the body anew for each section, so each run sets up one obstacle and then goes
// through the shared checks below.
TEST_CASE("a window-size file that cannot be written still lets the window change size", "[scale]")
{
    TemporaryHome home;
    const auto file = vx::uiScaleFile();

    SECTION("the maker's folder is taken by a file")
    {
        REQUIRE(file.getParentDirectory().getParentDirectory().createDirectory().wasOk());
        REQUIRE(file.getParentDirectory().create().wasOk());
    }
    SECTION("the window-size file is a folder that is not empty")
    {
        // Creating the child also creates its parents, so the window-size file's own path becomes
        // a folder, and one that cannot simply be deleted as an empty one could.
        REQUIRE(file.getChildFile("x").create().wasOk());
    }
    // Lives outside the sections so that the switched user still applies to the checks below.
    // Being declared after `home`, it gives the rights back before `home` is destroyed.
    std::optional<UnprivilegedUser> user;
    SECTION("the maker's folder may not be written")
    {
        REQUIRE(file.getParentDirectory().createDirectory().wasOk());
        setMode(file.getParentDirectory(), 0555);
        user.emplace();
        REQUIRE_FALSE(file.getSiblingFile("probe").create().wasOk());
    }

    Window window;
    checkShownAt(window, 1.0f, {0, 0, 780, 524}, "100%");
    window.click();
    checkShownAt(window, 0.85f, {0, 0, 663, 449}, "85%");
    CHECK_FALSE(file.existsAsFile());

    // Opened while the first window still stands at 85, so the step is neither stored nor shared
    // between windows of one process.
    Window next;
    checkShownAt(next, 1.0f, {0, 0, 780, 524}, "100%");
}

TEST_CASE("a window-size file that cannot be read opens the window at 100 percent and the button still steps",
          "[scale]")
{
    TemporaryHome home;
    const auto file = vx::uiScaleFile();
    REQUIRE(file.getParentDirectory().createDirectory().wasOk());

    std::optional<UnprivilegedUser> user;
    SECTION("the file holds 85 but its reader may not read it")
    {
        writeFile("85");
        setMode(file, 0);
        user.emplace();
        REQUIRE_FALSE(juce::FileInputStream(file).openedOk());
    }
    SECTION("the file is a symbolic link to itself")
    {
        REQUIRE(symlink(file.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0);
    }
    SECTION("the file is a named pipe that nobody writes")
    {
        // Opening a pipe for reading normally blocks until a writer comes, so a window that waited
        // for one would hang the test instead of failing a check.
        REQUIRE(mkfifo(file.getFullPathName().toRawUTF8(), 0644) == 0);
    }
    SECTION("the file is an empty folder")
    {
        REQUIRE(file.createDirectory().wasOk());
    }
    SECTION("the file holds binary garbage")
    {
        juce::MemoryBlock garbage(1 << 16);
        // The fixed seed gives the same 65536 bytes on each run, so a failure can be repeated.
        juce::Random(85).fillBitsRandomly(garbage.getData(), garbage.getSize());
        REQUIRE(file.replaceWithData(garbage.getData(), garbage.getSize()));
    }

    Window window;
    checkShownAt(window, 1.0f, {0, 0, 780, 524}, "100%");
    window.click();
    checkShownAt(window, 0.85f, {0, 0, 663, 449}, "85%");
    window.click();
    checkShownAt(window, 0.75f, {0, 0, 585, 400}, "75%");
}

TEST_CASE("the window follows the wrapped editor when it resizes or moves itself", "[scale]")
{
    TemporaryHome home;
    writeFile("85");
    Window window;

    window.inner->setSize(600, 400);
    // 600 x 0.85 = 510 and 400 x 0.85 + 26 = 366; the button moves to 510 - 50 = 460.
    CHECK(window.editor.getBounds() == juce::Rectangle<int>(0, 0, 510, 366));
    CHECK(window.sizeButton().getBounds() == juce::Rectangle<int>(460, 4, 44, 18));

    window.inner->setTopLeftPosition(30, 40);
    CHECK(window.inner->getBounds() == juce::Rectangle<int>(0, 0, 600, 400));
}

TEST_CASE("the strip is painted above the scaled editor with a faint rule under it", "[scale]")
{
    TemporaryHome home;
    writeFile("75");
    Window window;

    juce::Image image(juce::Image::ARGB, 585, 400, true);
    juce::Graphics g(image);
    window.editor.paintEntireComponent(g, false);

    const auto rule = vx::kBg.overlaidWith(vx::kCream.withAlpha(static_cast<juce::uint8>(0x0f)));
    // Allows a difference of one per channel for rounding when colours are blended.
    const auto near = [](juce::Colour a, juce::Colour b)
    {
        return std::abs(a.getRed() - b.getRed()) <= 1 && std::abs(a.getGreen() - b.getGreen()) <= 1 &&
               std::abs(a.getBlue() - b.getBlue()) <= 1;
    };
    CHECK(near(image.getPixelAt(10, 10), vx::kBg));
    CHECK(near(image.getPixelAt(10, 25), rule));
    // Without a visible difference between the two colours, the check of row 25 would pass with no
    // rule painted.
    CHECK_FALSE(near(rule, vx::kBg));
    CHECK(near(image.getPixelAt(10, 26), kInnerColour));
    // The scaled editor ends at 373.5 + 26 = 399.5, yet the window's last row has to be covered
    // too.
    CHECK(near(image.getPixelAt(584, 399), kInnerColour));
}
