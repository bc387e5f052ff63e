// The phone screen is painted into an image over the editor's background and read back at points
// whose colour the drawing fixes: inside the signal bars, on the tops of the level arcs and inside
// the chart's pass band. Texts are checked through the functions the painter draws them with.

#include "helpers/ColourNear.h"
#include "helpers/Parameters.h"
#include "helpers/Printers.h"
#include "plugin/PhoneScreen.h"
#include "plugin/Processor.h"
#include "vxui/Palette.h"

#include <catch2/catch.hpp>

#include <cmath>

using namespace linebird::plugin;

using namespace linebird;

using testing::ColourNear;

namespace
{
// The phone body's opaque base colour. Expected values for translucent drawing are blended over
// it, and anyInkIn takes a pixel that departs from it as drawn content.
const juce::Colour kBody{0xff0b0e15};
const juce::Colour kRed{0xffff4d5e};

// The processor is declared before the screen because members are constructed in that order and
// the screen is built from the processor.
struct Fixture
{
    LinebirdProcessor processor;
    PhoneScreen screen{processor};

    // The default width of 780 is the one chartX is worked out for; a test that uses chartX must
    // keep it.
    explicit Fixture(int width = 780) { screen.setSize(width, 190); }

    void set(const char* id, float value) { testing::setPlain(processor.apvts, id, value); }

    // Each call paints from scratch by calling paint directly, so no window is needed. The
    // background is filled first so that translucent layers blend over a known colour rather than
    // over transparent pixels.
    juce::Image paint()
    {
        juce::Image image(juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(vx::kBg);
        screen.paint(g);
        return image;
    }
};

// Screen x of a frequency on the chart of a 780-pixel-wide screen.
float chartX(float hz)
{
    // The axis is logarithmic: 20 Hz lies at x = 216 and 20 kHz, a thousand times higher, at 754.
    // Each decade takes a third of the 538 pixels, so 200 Hz falls at about 395.3.
    return 216.0f + 538.0f * std::log(hz / 20.0f) / std::log(1000.0f);
}

// The colours inside a bar with its left edge at x, for bars 1 to 5.
int litBarsOf(const juce::Image& image, juce::Colour lit)
{
    int count = 0;
    // The bars stand 7 pixels apart, and one row, y = 51, samples all five. A bar counts once, by
    // a single pixel, within a tolerance of 1.
    for (int x : {44, 51, 58, 65, 72})
        count += ColourNear(lit, 1).match(image.getPixelAt(x, 51)) ? 1 : 0;
    return count;
}

// Any ink on the phone's body in the area: text drawn there.
bool anyInkIn(const juce::Image& image, juce::Rectangle<int> area)
{
    // The tolerance of 4 lets rounding in the blend pass as bare body; the scan stops at the first
    // pixel beyond it.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!ColourNear(kBody, 4).match(image.getPixelAt(x, y)))
                return true;
    return false;
}

// The comparison is exact, with no tolerance, so even a change of one digit in a drawn text shows
// as long as it alters a pixel in the area.
bool samePixelsIn(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// The limits are loose because antialiased text rarely has the pure colour. kRed over kBody passes
// once it covers about 57 percent of a pixel: red is then 11 + 0.57 * 244 = 150, and green stays
// at 77 or below.
bool anyRedIn(const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt(x, y); c.getRed() > 150 && c.getGreen() < 130)
                return true;
    return false;
}
} // namespace

TEST_CASE("signal bars follow quality, and the line status overrides them unless bypassed", "[phone]")
{
    struct Case
    {
        float quality;
        int status;
        bool bypassed;
        int lit;
        juce::Colour colour;
    };
    // The undisturbed rows fit 1 + round(quality / 25): 12 gives 0.48 and one bar, 13 gives 0.52
    // and two, 37 gives 1.48 and two, 38 gives 1.52 and three. Status 1 lights none and status 2 a
    // single red bar whatever the quality, while the bypassed row goes back to the quality count
    // in cyan.
    const Case cases[] = {
        {0.0f, 0, false, 1, vx::kCyan},   {12.0f, 0, false, 1, vx::kCyan}, {13.0f, 0, false, 2, vx::kCyan},
        {37.0f, 0, false, 2, vx::kCyan},  {38.0f, 0, false, 3, vx::kCyan}, {50.0f, 0, false, 3, vx::kCyan},
        {100.0f, 0, false, 5, vx::kCyan}, {100.0f, 1, false, 0, kRed},     {100.0f, 2, false, 1, kRed},
        {50.0f, 1, true, 3, vx::kCyan},
    };
    // An unlit bar is cream at 46/255, about 18 percent, over the body.
    const auto unlit = kBody.overlaidWith(vx::kCream.withAlpha(static_cast<juce::uint8>(0x2e)));

    // One fixture serves all rows, so each pass must set quality, bypass and status, or a value
    // from the row before would carry over.
    Fixture f;
    for (const auto& c : cases)
    {
        CAPTURE(c.quality, c.status, c.bypassed);
        f.set("quality", c.quality);
        f.set("bypass", c.bypassed ? 1.0f : 0.0f);
        f.processor.lineStatus = c.status;
        const auto image = f.paint();
        // The lit and unlit counts must add up to five, which also catches a bar painted in some
        // third colour.
        CHECK(litBarsOf(image, c.colour) == c.lit);
        CHECK(litBarsOf(image, unlit) == 5 - c.lit);
    }
}

TEST_CASE("status text names the line state and turns red for a lost or poor line", "[phone]")
{
    struct Case
    {
        int status;
        bool bypassed;
        const char* text;
        bool red;
    };
    // Bypass wins over the status: a poor line reads BYPASS, and not in red.
    const Case cases[] = {
        {0, false, "ON CALL", false}, {1, false, "SIGNAL LOST", true}, {2, false, "POOR CONNECTION", true},
        {2, true, "BYPASS", false},   {0, true, "BYPASS", false},
    };
    const juce::Rectangle<int> statusArea{38, 96, 134, 16};

    Fixture f;
    for (const auto& c : cases)
    {
        CAPTURE(c.status, c.bypassed);
        CHECK(PhoneScreen::statusText(c.bypassed, c.status) == c.text);
        f.set("bypass", c.bypassed ? 1.0f : 0.0f);
        f.processor.lineStatus = c.status;
        // The pixels only prove the colour; the wording is checked by the statusText call above.
        CHECK(anyRedIn(f.paint(), statusArea) == c.red);
    }
}

TEST_CASE("the display names a real codec and the mode quality picks, and nothing for the modelled one; a "
          "second codec after the first",
          "[phone]")
{
    // The arguments are the first codec, the second codec and quality from 0 to 1. Index 0 is the
    // modelled codec, which has no name to show.
    CHECK(PhoneScreen::codecText(0, 0, 0.6f) == "");
    CHECK(PhoneScreen::codecText(1, 0, 0.0f) == "G.711 64k");
    CHECK(PhoneScreen::codecText(2, 0, 1.0f) == "GSM 13k");
    // AMR-NB has eight rates, and 7.95k is number 5 counted from 0. That agrees with 0.71 * 7 =
    // 4.97 taken to the nearest step.
    CHECK(PhoneScreen::codecText(3, 0, 0.71f) == "AMR-NB 7.95k");
    CHECK(PhoneScreen::codecText(5, 0, 0.0f) == "Opus 6k");
    CHECK(PhoneScreen::codecText(6, 0, 0.5f) == "Speex 16.8k");
    CHECK(PhoneScreen::codecText(7, 0, 0.0f) == "G.722 64k");
    CHECK(PhoneScreen::codecText(8, 0, 1.0f) == "G.729 8k");

    // One quality value picks the mode of both codecs; a codec with a single rate, such as G.711,
    // shows that rate at any quality. The optional last argument, when false, leaves the rates
    // out.
    CHECK(PhoneScreen::codecText(3, 1, 1.0f) == "AMR-NB 12.2k > G.711 64k");
    CHECK(PhoneScreen::codecText(3, 1, 1.0f, false) == "AMR-NB > G.711");
    CHECK(PhoneScreen::codecText(1, 3, 0.0f) == "G.711 64k > AMR-NB 4.75k");
    // With a modelled first codec the arrow stays, so the name still reads as the second leg of
    // the call.
    CHECK(PhoneScreen::codecText(0, 1, 0.5f) == "> G.711 64k");
}

TEST_CASE("the playout buffer's delay shows under the status while a buffer runs, as the timer takes it in",
          "[phone]")
{
    // A negative delay means that no buffer runs; 0 is a real delay and is shown.
    CHECK(PhoneScreen::bufferText(-1) == "");
    CHECK(PhoneScreen::bufferText(0) == "BUFFER 0 ms");
    CHECK(PhoneScreen::bufferText(80) == "BUFFER 80 ms");

    // This strip starts at y = 113, just below the status area, which ends at 112, so the status
    // text cannot count as ink here.
    const juce::Rectangle<int> bufferArea{38, 113, 134, 12};
    Fixture f;
    f.set("codec", 5.0f);
    f.set("bridge", 1.0f);
    f.processor.bufferDelayMs = 79.6f;
    // Setting the processor's value is not enough: paint draws what the last timer tick took in,
    // and no tick has been called yet.
    CHECK_FALSE(anyInkIn(f.paint(), bufferArea));
    f.screen.timerCallback();
    const auto shown = f.paint();
    CHECK(anyInkIn(shown, bufferArea));

    // Catch runs the test case from the top for each section, so both start with the 80 ms text
    // already on screen.
    SECTION("a new delay waits for the next refresh, a few times a second")
    {
        f.processor.bufferDelayMs = 240.0f;
        f.screen.timerCallback();
        CHECK(samePixelsIn(f.paint(), shown, bufferArea));
        // Together with the tick above this makes 21, enough for the slower text refresh to come
        // round without the test fixing its exact period.
        for (int tick = 0; tick < 20; ++tick)
            f.screen.timerCallback();
        CHECK_FALSE(samePixelsIn(f.paint(), shown, bufferArea));
    }
    SECTION("a buffer that stops, or a bypassed line, shows none at once")
    {
        // Bypass hides the text at the next paint, with no tick in between. The stopped buffer
        // further down needs one tick, but does not wait for the slower refresh.
        f.set("bypass", 1.0f);
        CHECK_FALSE(anyInkIn(f.paint(), bufferArea));
        f.set("bypass", 0.0f);
        f.processor.bufferDelayMs = -1.0f;
        f.screen.timerCallback();
        CHECK_FALSE(anyInkIn(f.paint(), bufferArea));
    }
}

TEST_CASE("call timer shows minutes modulo 100 and seconds, or dashes when bypassed", "[phone]")
{
    CHECK(PhoneScreen::timerText(false, 0.0) == "00:00");
    // Seconds are cut, not rounded: 75.9 is one minute and 15 seconds. At 6000 seconds the minutes
    // reach 100 and wrap to 00.
    CHECK(PhoneScreen::timerText(false, 75.9) == "01:15");
    CHECK(PhoneScreen::timerText(false, 5999.0) == "99:59");
    CHECK(PhoneScreen::timerText(false, 6000.0) == "00:00");
    CHECK(PhoneScreen::timerText(true, 75.9) == "--:--");
}

TEST_CASE("level arcs light one after another from -48 dB to -6 dB", "[phone]")
{
    struct Case
    {
        float levelDb;
        float alpha[3];
    };
    // Each arc covers 14 dB: -48 to -34, -34 to -20 and -20 to -6, going from alpha 0.15 to 1. At
    // -27 dB the second arc is half way, 0.15 + 0.5 * 0.85 = 0.575. Levels outside the range stay
    // at the end values.
    const Case cases[] = {
        {-100.0f, {0.15f, 0.15f, 0.15f}}, {-34.0f, {1.0f, 0.15f, 0.15f}}, {-27.0f, {1.0f, 0.575f, 0.15f}},
        {-20.0f, {1.0f, 1.0f, 0.15f}},    {-6.0f, {1.0f, 1.0f, 1.0f}},    {3.0f, {1.0f, 1.0f, 1.0f}},
    };
    const int radii[] = {9, 16, 23};

    Fixture f;
    for (const auto& c : cases)
    {
        CAPTURE(c.levelDb);
        f.processor.outputLevelDb = c.levelDb;
        const auto image = f.paint();
        for (int k = 0; k < 3; ++k)
        {
            CAPTURE(k);
            // The arc centre is (105, 154); the pixel just above each radius lies inside the 2.5 px stroke.
            CHECK_THAT(image.getPixelAt(105, 153 - radii[k]),
                       ColourNear(kBody.overlaidWith(vx::kCyan.withAlpha(c.alpha[k])), 3));
        }
    }
}

TEST_CASE("band label gives each profile's pass band with an en dash", "[phone]")
{
    // The entries stand in profile order, one for each index below lineprofile::count. The escapes
    // are the UTF-8 bytes of the en dash, so the text must go through CharPointer_UTF8.
    const char* expected[] = {
        "300 Hz \xe2\x80\x93 3.4 kHz", "300 Hz \xe2\x80\x93 3.4 kHz", "120 Hz \xe2\x80\x93 7.0 kHz",
        "260 Hz \xe2\x80\x93 6.0 kHz", "500 Hz \xe2\x80\x93 2.8 kHz", "150 Hz \xe2\x80\x93 4.5 kHz",
        "450 Hz \xe2\x80\x93 4.2 kHz",
    };
    for (int i = 0; i < lineprofile::count; ++i)
    {
        CAPTURE(i);
        CHECK(PhoneScreen::bandLabel(lineprofile::at(i), 48000.0) ==
              juce::String(juce::CharPointer_UTF8(expected[i])));
    }
    // A made-up profile with its upper edge below 1 kHz shows that this end then reads in whole Hz
    // instead of kHz.
    CHECK(PhoneScreen::bandLabel({300.0f, 950.0f, 0, 0, 0, "x", "x", {}}, 48000.0) ==
          juce::String(juce::CharPointer_UTF8("300 Hz \xe2\x80\x93 950 Hz")));
}

TEST_CASE("at a low host rate the chart shows the edge the filters keep, 0.45 of the rate", "[phone]")
{
    struct Case
    {
        double rate;
        const char* label;
        float top;
    };
    // At 8000 Hz the limit is 0.45 * 8000 = 3600 Hz and at 11025 Hz it is 4961.25 Hz, labelled
    // 5.0. At 48000 Hz it would be 21600 Hz, so the profile's own 7 kHz stands.
    for (const auto& c : {Case{8000.0, "120 Hz \xe2\x80\x93 3.6 kHz", 3600.0f},
                          Case{11025.0, "120 Hz \xe2\x80\x93 5.0 kHz", 4961.25f},
                          Case{48000.0, "120 Hz \xe2\x80\x93 7.0 kHz", 7000.0f}})
    {
        CAPTURE(c.rate);
        Fixture f;
        f.set("type", static_cast<float>(lineprofile::internet));
        // prepareToPlay alone does not change what JUCE's getSampleRate returns; this call does,
        // so both are made with the same rate.
        f.processor.setRateAndBufferSizeDetails(c.rate, 512);
        f.processor.prepareToPlay(c.rate, 512);
        CHECK(PhoneScreen::bandLabel(lineprofile::at(lineprofile::internet), c.rate) ==
              juce::String(juce::CharPointer_UTF8(c.label)));
        const auto image = f.paint();
        // The cast picks the pixel column that holds the edge: 3600 Hz maps to about 620.4, so
        // column 620 must be cyan and column 623 must not.
        const auto edge = static_cast<int>(chartX(c.top));
        CHECK(image.getPixelAt(edge, 70) == vx::kCyan);
        CHECK_THAT(image.getPixelAt(edge + 3, 70), !ColourNear(vx::kCyan, 60));
    }
}

TEST_CASE("chart places the pass band on the log axis and dims it while bypassed", "[phone]")
{
    Fixture f;
    f.set("type", static_cast<float>(lineprofile::walkie));
    // The edges come to about 466.7 and 600.9, and the middle to column 534, far from either edge
    // line.
    const auto xl = chartX(500.0f);
    const auto xh = chartX(2800.0f);
    const int middle = juce::roundToInt((xl + xh) * 0.5f);
    // The chart's bare ground outside the band: the panel at 191/255 over the background, then
    // cream at 15/255.
    const auto plot = vx::kBg.overlaidWith(vx::kPanel.withAlpha(static_cast<juce::uint8>(0xbf)))
                          .overlaidWith(vx::kCream.withAlpha(static_cast<juce::uint8>(0x0f)));

    SECTION("edges are one-pixel cyan lines at the band's ends")
    {
        const auto image = f.paint();
        for (const int x : {static_cast<int>(xl), static_cast<int>(xh)})
        {
            CAPTURE(x);
            CHECK(image.getPixelAt(x, 70) == vx::kCyan);
            // Two pixels to the left is outside the band for the lower edge and inside it for the
            // upper one; neither may come near solid cyan.
            CHECK_THAT(image.getPixelAt(x - 2, 70), !ColourNear(vx::kCyan, 60));
        }
        CHECK_THAT(image.getPixelAt(static_cast<int>(xl) - 3, 70), ColourNear(plot, 3));
    }

    SECTION("middle of the band follows the level, and sits at 0.15 when bypassed")
    {
        struct Case
        {
            bool bypassed;
            float levelDb;
            float alpha;
        };
        // The fill's alpha runs from 0.35 at silence to 0.75 at -6 dB. The bypassed row keeps the
        // loud level to show that bypass overrides it.
        for (const auto& c :
             {Case{false, -100.0f, 0.35f}, Case{false, -6.0f, 0.75f}, Case{true, -6.0f, 0.15f}})
        {
            CAPTURE(c.bypassed, c.levelDb);
            f.set("bypass", c.bypassed ? 1.0f : 0.0f);
            f.processor.outputLevelDb = c.levelDb;
            CHECK_THAT(f.paint().getPixelAt(middle, 70),
                       ColourNear(plot.overlaidWith(vx::kCyan.withAlpha(c.alpha)), 3));
        }
    }
}

TEST_CASE("a narrow screen drops the chart but keeps the phone", "[phone]")
{
    Fixture f(210);
    // Full quality lights all five bars, so the count below proves that the whole row of bars is
    // still drawn at this width.
    f.set("quality", 100.0f);
    const auto image = f.paint();
    CHECK(litBarsOf(image, vx::kCyan) == 5);
    // The axis labels keep their 40-pixel boxes at the chart's left edge, so only the rows above
    // their strip (y = 150) must be empty.
    for (int y = 0; y < 150; ++y)
        for (int x = 201; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) != vx::kBg)
                FAIL("painted at " << x << ", " << y);
}
