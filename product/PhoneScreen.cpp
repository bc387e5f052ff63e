/*
 * Draws a phone with signal bars, call timer, status and level arcs, and beside it a chart of the
 * line's pass band on a logarithmic frequency axis. A timer asks for repaints, and each paint
 * reads the parameters and the processor's published values afresh, so the component keeps no copy
 * that could go stale. Small helpers turn those values into bar counts and text. Bypass, whether
 * from the parameter or from the host, overrides the line's status in all of them.
 */
#include "product/PhoneScreen.h"

#include "product/Processor.h"
#include "product/line/Limits.h"
#include "product/line/LineStatus.h"
#include "vxui/JuceCompat.h"
#include "vxui/Palette.h"

#include <cmath>

namespace lbd
{
namespace
{
const juce::Colour kPhoneBody{0xff0b0e15};
const juce::Colour kAlert{0xffff4d5e};

// The cast picks the overload that takes 0 to 255; a plain int would be ambiguous between it and
// the one taking a float from 0 to 1. 0x40 gives about a quarter opacity.
juce::Colour withAlphaByte(juce::Colour c, int alpha)
{
    return c.withAlpha(static_cast<juce::uint8>(alpha));
}

struct BarRect
{
    float x, y, w, h;
};

// Bottoms aligned at y = 54, each bar 3.5 px taller than the one before.
constexpr BarRect kBars[] = {
    {42.0f, 49.0f, 5.0f, 5.0f},  {49.0f, 45.5f, 5.0f, 8.5f},  {56.0f, 42.0f, 5.0f, 12.0f},
    {63.0f, 38.5f, 5.0f, 15.5f}, {70.0f, 35.0f, 5.0f, 19.0f},
};

// A fault overrides the quality: silence lights no bar, garbling one. Otherwise q from 0 to 1
// gives one to five bars, so a working line shows at least one; q = 0.5 gives 2 + 1 = 3.
int litBars(int status, float q)
{
    if (status == linestatus::silenced)
        return 0;
    if (status == linestatus::garbled)
        return 1;
    return juce::roundToInt(q * 4.0f) + 1;
}
} // namespace

PhoneScreen::PhoneScreen(LinebirdProcessor& p) : processor(p)
{
    // About 30 repaints a second. The values are polled here, so the audio side need not call into
    // the component.
    startTimer(33);
}

PhoneScreen::~PhoneScreen()
{
    stopTimer();
}

void PhoneScreen::timerCallback()
{
    repaint();
}

juce::String PhoneScreen::timerText(bool bypassed, double seconds)
{
    if (bypassed)
        return "--:--";
    // Fractions of a second are dropped and the minutes wrap at 100 to stay two digits: 6125 s is
    // 102 min 5 s and reads "02:05".
    const auto s = static_cast<juce::int64>(seconds);
    return juce::String::formatted("%02d:%02d", static_cast<int>((s / 60) % 100), static_cast<int>(s % 60));
}

juce::String PhoneScreen::statusText(bool bypassed, int status)
{
    if (bypassed)
        return "BYPASS";
    if (status == linestatus::silenced)
        return "SIGNAL LOST";
    if (status == linestatus::garbled)
        return "POOR CONNECTION";
    return "ON CALL";
}

// The line's upper edge as its filters have it: a low host rate caps it below Nyquist. Before the
// host has named a rate there is nothing to cap.
float PhoneScreen::passBandTop(const LineProfile& profile, double sampleRate)
{
    return sampleRate > 0.0 ? belowNyquist(profile.highHz, static_cast<float>(sampleRate)) : profile.highHz;
}

juce::String PhoneScreen::bandLabel(const LineProfile& profile, double sampleRate)
{
    const auto top = passBandTop(profile, sampleRate);
    // From 1000 Hz up the edge reads in kHz with one decimal, so 300 to 3400 Hz ends in "3.4 kHz".
    // The dash is built from its code point, which keeps the source file's encoding out of it.
    const auto high = top >= 1000.0f ? juce::String(top / 1000.0f, 1) + " kHz"
                                     : juce::String(juce::roundToInt(top)) + " Hz";
    return juce::String(juce::roundToInt(profile.lowHz)) + " Hz " + juce::String::charToString(0x2013) + " " +
           high;
}

void PhoneScreen::paint(juce::Graphics& g)
{
    auto& state = processor.apvts;
    const bool bypassed =
        state.getRawParameterValue("bypass")->load() > 0.5f || processor.hostBypassed.load();
    const auto& profile =
        LinebirdProcessor::profile(juce::roundToInt(state.getRawParameterValue("type")->load()));
    const float q = state.getRawParameterValue("quality")->load() * 0.01f;
    // Under bypass the status counts as on call, so an earlier dropout leaves no red bars or text
    // behind; the bars then follow the quality alone. Each value is loaded once, so everything
    // drawn in this frame agrees on it.
    const int status = bypassed ? linestatus::onCall : processor.lineStatus.load();
    const double seconds = processor.callSeconds.load();
    const float level = processor.outputLevelDb.load();

    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // Every size is floored at zero, so a very small component yields empty rectangles instead of
    // negative ones. At 600 by 190, W is 580, H 178, L 190, and the phone is 154 by 154.
    const float W = juce::jmax(0.0f, w - 20.0f);
    const float H = juce::jmax(0.0f, h - 12.0f);
    const float L = juce::jmin(W, 190.0f);
    const float pw = juce::jmax(0.0f, L - 36.0f);
    const float ph = juce::jmax(0.0f, H - 24.0f);
    const float iw = juce::jmax(0.0f, pw - 20.0f);
    const float ih = juce::jmax(0.0f, ph - 28.0f);

    g.setColour(withAlphaByte(vx::kPanel, 0xbf));
    g.fillRoundedRectangle({10.0f, 6.0f, W, H}, 10.0f);

    const juce::Rectangle<float> phone{28.0f, 18.0f, pw, ph};
    g.setColour(kPhoneBody);
    g.fillRoundedRectangle(phone, 18.0f);
    g.setColour(withAlphaByte(vx::kCream, 0x40));
    g.drawRoundedRectangle(phone, 18.0f, 1.5f);

    const int lit = litBars(status, q);
    const auto litColour = status == linestatus::onCall ? vx::kCyan : kAlert;
    for (int i = 0; i < 5; ++i)
    {
        const auto& bar = kBars[i];
        g.setColour(i < lit ? litColour : withAlphaByte(vx::kCream, 0x2e));
        g.fillRoundedRectangle({bar.x, bar.y, bar.w, bar.h}, 1.0f);
    }

    g.setColour(withAlphaByte(vx::kCream, 0x99));
    g.setFont(vx::fontOfHeight(10.0f, juce::Font::bold));
    g.drawText(juce::String(profile.name).toUpperCase(),
               juce::Rectangle<float>{38.0f, 38.0f, juce::jmax(0.0f, iw - 4.0f), 14.0f},
               juce::Justification::centredRight, true);

    g.setColour(vx::kCream);
    g.setFont(vx::fontOfHeight(22.0f, juce::Font::bold));
    g.drawText(timerText(bypassed, seconds), juce::Rectangle<float>{38.0f, 66.0f, iw, 28.0f},
               juce::Justification::centred, true);

    g.setColour(status == linestatus::onCall ? withAlphaByte(vx::kCream, 0x8c) : kAlert);
    g.setFont(vx::fontOfHeight(11.0f, juce::Font::bold));
    g.drawText(statusText(bypassed, status), juce::Rectangle<float>{38.0f, 96.0f, iw, 16.0f},
               juce::Justification::centred, true);

    // Maps -48 dB to 0 and -6 dB to 1, clamped outside that span; -27 dB gives 0.5. The arcs and
    // the pass band's glow both use it.
    const float t = juce::jlimit(0.0f, 1.0f, (level + 48.0f) / 42.0f);
    const float cx = 38.0f + iw * 0.5f;
    const float cy = 32.0f + ih - 4.0f;
    const float radii[] = {9.0f, 16.0f, 23.0f};
    for (int k = 0; k < 3; ++k)
    {
        // Each arc covers a third of t and they fill from the inside out. At t = 0.5 the lifts are
        // 1.5, 0.5 and -0.5, giving alphas of 1, 0.575 and the resting 0.15.
        const float lift = 3.0f * t - static_cast<float>(k);
        juce::Path arc;
        arc.addCentredArc(cx, cy, radii[k], radii[k], 0.0f, -0.9f, 0.9f, true);
        g.setColour(vx::kCyan.withAlpha(lift < 0.0f ? 0.15f : 0.15f + 0.85f * juce::jmin(1.0f, lift)));
        g.strokePath(arc,
                     juce::PathStrokeType(2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour(withAlphaByte(vx::kCream, 0xcc));
    g.fillEllipse(cx - 3.0f, cy - 3.0f, 6.0f, 6.0f);

    const float chartX = L + 26.0f;
    const float cw = juce::jmax(0.0f, W - L - 32.0f);
    const float ch = juce::jmax(0.0f, H - 36.0f);
    const float th = juce::jmin(ch, 18.0f);
    g.setColour(vx::kCream);
    g.setFont(vx::fontOfHeight(13.0f, juce::Font::bold));
    g.drawText("WHAT GETS THROUGH THE LINE", juce::Rectangle<float>{chartX, 24.0f, cw, th},
               juce::Justification::centredLeft, true);

    // The height is shared out in order: title, gap, tick labels, then the plot gets what is left.
    // Each share is capped by the remainder, so none goes negative. With H = 178, ch is 142 and
    // the plot gets 142 - 18 - 8 - 16 = 100.
    const float gap = juce::jmin(ch - th, 8.0f);
    const float py = 24.0f + th + gap;
    const float rest = ch - th - gap;
    const float lb = juce::jmin(rest, 16.0f);
    const float phh = rest - lb;

    g.setColour(withAlphaByte(vx::kCream, 0x0f));
    g.fillRoundedRectangle({chartX, py, cw, phh}, 6.0f);

    // Logarithmic axis from 20 Hz at the left edge to 20 kHz at the right, a ratio of 1000. 300 Hz
    // lands at about 0.39 of the width and 3400 Hz at about 0.74. f must be above zero.
    const auto xOf = [&](float f) { return chartX + cw * std::log(f / 20.0f) / std::log(1000.0f); };
    const float xl = xOf(profile.lowHz);
    const float xh = xOf(passBandTop(profile, processor.getSampleRate()));

    const auto edge = withAlphaByte(vx::kCyan, 0x0d);
    // The gradient runs sideways only, faint at both band edges and brightest midway, where its
    // alpha rises with the level from 0.35 to 0.75.
    juce::ColourGradient band(edge, xl, 0.0f, edge, xh, 0.0f, false);
    band.addColour(0.5, vx::kCyan.withAlpha(bypassed ? 0.15f : 0.35f + 0.4f * t));
    g.setGradientFill(band);
    g.fillRoundedRectangle({xl, py + 4.0f, xh - xl, juce::jmax(0.0f, phh - 8.0f)}, 6.0f);

    g.setColour(vx::kCyan);
    // The edge lines are inset 4 px at top and bottom, so a plot of 8 px or less has no room for
    // them. Rounding x down starts each on a whole coordinate.
    if (py + phh - 4.0f > py + 4.0f)
    {
        for (const float x : {xl, xh})
            g.fillRect(juce::Rectangle<float>{std::floor(x), py + 4.0f, 1.0f, phh - 8.0f});
    }

    g.setFont(vx::fontOfHeight(12.0f, juce::Font::bold));
    g.drawText(bandLabel(profile, processor.getSampleRate()),
               juce::Rectangle<float>{xl, py + phh * 0.5f - 9.0f, xh - xl, 18.0f},
               juce::Justification::centred, true);

    g.setColour(withAlphaByte(vx::kCream, 0x73));
    g.setFont(vx::fontOfHeight(10.0f, juce::Font::plain));
    const std::pair<float, const char*> ticks[] = {{50.0f, "50"},   {100.0f, "100"}, {500.0f, "500"},
                                                   {1000.0f, "1k"}, {5000.0f, "5k"}, {10000.0f, "10k"}};
    // Each label's box is 40 px wide and starts 20 px left of its frequency, which centres the
    // text on it.
    for (const auto& [f, text] : ticks)
        g.drawText(text, juce::Rectangle<float>{xOf(f) - 20.0f, py + phh, 40.0f, 14.0f},
                   juce::Justification::centred, true);
}
} // namespace lbd
