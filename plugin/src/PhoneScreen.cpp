#include "plugin/PhoneScreen.h"

#include "line/LineStatus.h"
#include "line/codecs/VoiceCodec.h"
#include "line/stages/BandFilters.h"
#include "plugin/Processor.h"
#include "vxui/JuceCompat.h"
#include "vxui/Palette.h"

#include <cmath>

namespace linebird::plugin
{
namespace
{
const juce::Colour kPhoneBody{0xff0b0e15};
const juce::Colour kAlert{0xffff4d5e};
// The phone's share of the panel's width; the chart has the rest.
constexpr float kPhoneColumnWidth = 190.0f;
constexpr int kTimerMs = 33;
// The buffer's delay moves with every stretch and squeeze; read twice a second its digits stay
// readable.
constexpr int kBufferRefreshTicks = 500 / kTimerMs;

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

int litBars(int status, float q)
{
    if (status == linebird::linestatus::silenced)
        return 0;
    if (status == linebird::linestatus::garbled)
        return 1;
    return juce::roundToInt(q * 4.0f) + 1;
}

// What one paint shows, each value read once from the processor.
struct CallReading
{
    bool bypassed;
    const linebird::LineProfile& profile;
    float quality;
    int status;
    double seconds;
    // The output level from -48 dB (0) to -6 dB (1), which lights the arcs and the pass band.
    float loudness;
    double sampleRate;
    int codec, bridge;
    // Below 0 with no buffer to show.
    int bufferMs;
};

CallReading readCall(LinebirdProcessor& processor, int bufferMs)
{
    using linebird::Param;
    const bool bypassed = processor.parameterValue(Param::bypass) > 0.5f || processor.hostBypassed.load();
    const float level = processor.outputLevelDb.load();
    return {bypassed,
            LinebirdProcessor::profile(juce::roundToInt(processor.parameterValue(Param::type))),
            processor.parameterValue(Param::quality) * 0.01f,
            bypassed ? linebird::linestatus::onCall : processor.lineStatus.load(),
            processor.callSeconds.load(),
            juce::jlimit(0.0f, 1.0f, (level + 48.0f) / 42.0f),
            processor.getSampleRate(),
            juce::roundToInt(processor.parameterValue(Param::codec)),
            juce::roundToInt(processor.parameterValue(Param::bridge)),
            bypassed ? -1 : bufferMs};
}

// A rounded panel inset from the screen's edges; on its left the phone, with its display inset in
// it, and to the phone's right the chart, which takes what width is left.
struct ScreenLayout
{
    juce::Rectangle<float> panel;
    juce::Rectangle<float> phone;
    juce::Rectangle<float> display;
    juce::Rectangle<float> chart;
};

ScreenLayout layoutFor(float width, float height)
{
    const float panelWidth = juce::jmax(0.0f, width - 20.0f);
    const float panelHeight = juce::jmax(0.0f, height - 12.0f);
    const float phoneColumn = juce::jmin(panelWidth, kPhoneColumnWidth);
    const float phoneWidth = juce::jmax(0.0f, phoneColumn - 36.0f);
    const float phoneHeight = juce::jmax(0.0f, panelHeight - 24.0f);
    ScreenLayout layout;
    layout.panel = {10.0f, 6.0f, panelWidth, panelHeight};
    layout.phone = {28.0f, 18.0f, phoneWidth, phoneHeight};
    layout.display = {38.0f, 32.0f, juce::jmax(0.0f, phoneWidth - 20.0f),
                      juce::jmax(0.0f, phoneHeight - 28.0f)};
    layout.chart = {phoneColumn + 26.0f, 24.0f, juce::jmax(0.0f, panelWidth - phoneColumn - 32.0f),
                    juce::jmax(0.0f, panelHeight - 36.0f)};
    return layout;
}

void paintPanel(juce::Graphics& g, juce::Rectangle<float> panel)
{
    g.setColour(withAlphaByte(vx::kPanel, 0xbf));
    g.fillRoundedRectangle(panel, 10.0f);
}

void paintPhoneBody(juce::Graphics& g, juce::Rectangle<float> phone)
{
    g.setColour(kPhoneBody);
    g.fillRoundedRectangle(phone, 18.0f);
    g.setColour(withAlphaByte(vx::kCream, 0x40));
    g.drawRoundedRectangle(phone, 18.0f, 1.5f);
}

void paintSignalBars(juce::Graphics& g, int status, float quality)
{
    const int lit = litBars(status, quality);
    const auto litColour = status == linebird::linestatus::onCall ? vx::kCyan : kAlert;
    for (int i = 0; i < 5; ++i)
    {
        const auto& bar = kBars[i];
        g.setColour(i < lit ? litColour : withAlphaByte(vx::kCream, 0x2e));
        g.fillRoundedRectangle({bar.x, bar.y, bar.w, bar.h}, 1.0f);
    }
}

// The profile's name in the display's top corner, the call timer and the line status below it.
void paintDisplayTexts(juce::Graphics& g, juce::Rectangle<float> display, const CallReading& call)
{
    const float x = display.getX();
    const float width = display.getWidth();

    g.setColour(withAlphaByte(vx::kCream, 0x99));
    g.setFont(vx::fontOfHeight(10.0f, juce::Font::bold));
    g.drawText(juce::String(call.profile.name).toUpperCase(),
               juce::Rectangle<float>{x, 38.0f, juce::jmax(0.0f, width - 4.0f), 14.0f},
               juce::Justification::centredRight, true);
    g.setFont(vx::fontOfHeight(9.0f, juce::Font::bold));
    const auto codecWidth = juce::jmax(0.0f, width - 4.0f);
    auto codecs = PhoneScreen::codecText(call.codec, call.bridge, call.quality);
    if (g.getCurrentFont().getStringWidthFloat(codecs) > codecWidth)
        codecs = PhoneScreen::codecText(call.codec, call.bridge, call.quality, false);
    g.drawText(codecs, juce::Rectangle<float>{x, 51.0f, codecWidth, 12.0f}, juce::Justification::centredRight,
               true);

    g.setColour(vx::kCream);
    g.setFont(vx::fontOfHeight(22.0f, juce::Font::bold));
    g.drawText(PhoneScreen::timerText(call.bypassed, call.seconds),
               juce::Rectangle<float>{x, 66.0f, width, 28.0f}, juce::Justification::centred, true);

    g.setColour(call.status == linebird::linestatus::onCall ? withAlphaByte(vx::kCream, 0x8c) : kAlert);
    g.setFont(vx::fontOfHeight(11.0f, juce::Font::bold));
    g.drawText(PhoneScreen::statusText(call.bypassed, call.status),
               juce::Rectangle<float>{x, 96.0f, width, 16.0f}, juce::Justification::centred, true);

    g.setColour(withAlphaByte(vx::kCream, 0x99));
    g.setFont(vx::fontOfHeight(9.0f, juce::Font::bold));
    g.drawText(PhoneScreen::bufferText(call.bufferMs), juce::Rectangle<float>{x, 113.0f, width, 12.0f},
               juce::Justification::centred, true);
}

// Three arcs over a dot near the display's bottom, lit one after another as the level rises.
void paintLevelArcs(juce::Graphics& g, juce::Rectangle<float> display, float loudness)
{
    const float cx = display.getX() + display.getWidth() * 0.5f;
    const float cy = display.getY() + display.getHeight() - 4.0f;
    const float radii[] = {9.0f, 16.0f, 23.0f};
    for (int k = 0; k < 3; ++k)
    {
        const float lift = 3.0f * loudness - static_cast<float>(k);
        juce::Path arc;
        arc.addCentredArc(cx, cy, radii[k], radii[k], 0.0f, -0.9f, 0.9f, true);
        g.setColour(vx::kCyan.withAlpha(lift < 0.0f ? 0.15f : 0.15f + 0.85f * juce::jmin(1.0f, lift)));
        g.strokePath(arc,
                     juce::PathStrokeType(2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour(withAlphaByte(vx::kCream, 0xcc));
    g.fillEllipse(cx - 3.0f, cy - 3.0f, 6.0f, 6.0f);
}

void paintPhone(juce::Graphics& g, const ScreenLayout& layout, const CallReading& call)
{
    paintPhoneBody(g, layout.phone);
    paintSignalBars(g, call.status, call.quality);
    paintDisplayTexts(g, layout.display, call);
    paintLevelArcs(g, layout.display, call.loudness);
}

// The chart's column from its top: the title, a gap, the plot and a strip for the axis labels. A
// short column gives its height to the title first, then to the gap and the strip; the plot has
// what is left.
struct ChartRows
{
    float titleHeight;
    float plotTop;
    float plotHeight;
};

ChartRows chartRowsFor(juce::Rectangle<float> chart)
{
    const float titleHeight = juce::jmin(chart.getHeight(), 18.0f);
    const float gap = juce::jmin(chart.getHeight() - titleHeight, 8.0f);
    const float belowGap = chart.getHeight() - titleHeight - gap;
    const float labelStrip = juce::jmin(belowGap, 16.0f);
    return {titleHeight, chart.getY() + titleHeight + gap, belowGap - labelStrip};
}

// 20 Hz at the chart's left edge, 20 kHz at its right, on a log scale.
float xOfFrequency(juce::Rectangle<float> chart, float hz)
{
    return chart.getX() + chart.getWidth() * std::log(hz / 20.0f) / std::log(1000.0f);
}

// The profile's band, brighter the louder the line, with its edges and its range written across it.
void paintPassBand(juce::Graphics& g, juce::Rectangle<float> chart, const ChartRows& rows,
                   const CallReading& call)
{
    const float plotTop = rows.plotTop;
    const float plotHeight = rows.plotHeight;
    const float lowX = xOfFrequency(chart, call.profile.lowHz);
    const float highX = xOfFrequency(chart, PhoneScreen::passBandTop(call.profile, call.sampleRate));

    const auto edge = withAlphaByte(vx::kCyan, 0x0d);
    juce::ColourGradient band(edge, lowX, 0.0f, edge, highX, 0.0f, false);
    band.addColour(0.5, vx::kCyan.withAlpha(call.bypassed ? 0.15f : 0.35f + 0.4f * call.loudness));
    g.setGradientFill(band);
    g.fillRoundedRectangle({lowX, plotTop + 4.0f, highX - lowX, juce::jmax(0.0f, plotHeight - 8.0f)}, 6.0f);

    g.setColour(vx::kCyan);
    if (plotTop + plotHeight - 4.0f > plotTop + 4.0f)
    {
        for (const float x : {lowX, highX})
            g.fillRect(juce::Rectangle<float>{std::floor(x), plotTop + 4.0f, 1.0f, plotHeight - 8.0f});
    }

    g.setFont(vx::fontOfHeight(12.0f, juce::Font::bold));
    g.drawText(PhoneScreen::bandLabel(call.profile, call.sampleRate),
               juce::Rectangle<float>{lowX, plotTop + plotHeight * 0.5f - 9.0f, highX - lowX, 18.0f},
               juce::Justification::centred, true);
}

void paintAxisLabels(juce::Graphics& g, juce::Rectangle<float> chart, const ChartRows& rows)
{
    g.setColour(withAlphaByte(vx::kCream, 0x73));
    g.setFont(vx::fontOfHeight(10.0f, juce::Font::plain));
    const std::pair<float, const char*> ticks[] = {{50.0f, "50"},   {100.0f, "100"}, {500.0f, "500"},
                                                   {1000.0f, "1k"}, {5000.0f, "5k"}, {10000.0f, "10k"}};
    const float labelTop = rows.plotTop + rows.plotHeight;
    for (const auto& [f, text] : ticks)
        g.drawText(text, juce::Rectangle<float>{xOfFrequency(chart, f) - 20.0f, labelTop, 40.0f, 14.0f},
                   juce::Justification::centred, true);
}

void paintChart(juce::Graphics& g, juce::Rectangle<float> chart, const CallReading& call)
{
    const auto rows = chartRowsFor(chart);
    g.setColour(vx::kCream);
    g.setFont(vx::fontOfHeight(13.0f, juce::Font::bold));
    g.drawText("WHAT GETS THROUGH THE LINE", chart.withHeight(rows.titleHeight),
               juce::Justification::centredLeft, true);

    g.setColour(withAlphaByte(vx::kCream, 0x0f));
    g.fillRoundedRectangle({chart.getX(), rows.plotTop, chart.getWidth(), rows.plotHeight}, 6.0f);

    paintPassBand(g, chart, rows, call);
    paintAxisLabels(g, chart, rows);
}
} // namespace

PhoneScreen::PhoneScreen(LinebirdProcessor& p) : processor(p)
{
    startTimer(kTimerMs);
}

PhoneScreen::~PhoneScreen()
{
    stopTimer();
}

void PhoneScreen::timerCallback()
{
    takeInBufferDelay();
    repaint();
}

// A buffer that starts or stops shows so at once; a running one's delay waits for its turn.
void PhoneScreen::takeInBufferDelay()
{
    const auto delay = processor.bufferDelayMs.load();
    const bool running = delay >= 0.0f;
    if (++ticksSinceBufferRead < kBufferRefreshTicks && running == (shownBufferMs >= 0))
        return;
    shownBufferMs = running ? juce::roundToInt(delay) : -1;
    ticksSinceBufferRead = 0;
}

juce::String PhoneScreen::timerText(bool bypassed, double seconds)
{
    if (bypassed)
        return "--:--";
    const auto s = static_cast<juce::int64>(seconds);
    return juce::String::formatted("%02d:%02d", static_cast<int>((s / 60) % 100), static_cast<int>(s % 60));
}

juce::String PhoneScreen::statusText(bool bypassed, int status)
{
    if (bypassed)
        return "BYPASS";
    return juce::String(linebird::linestatus::label(status)).toUpperCase();
}

juce::String PhoneScreen::bufferText(int delayMs)
{
    return delayMs < 0 ? juce::String() : "BUFFER " + juce::String(delayMs) + " ms";
}

namespace
{
juce::String oneCodecText(int codec, float quality, bool withRate)
{
    const auto choice = linebird::codecChoiceFrom(static_cast<float>(codec));
    if (choice == linebird::CodecChoice::modelled)
        return {};
    const auto& traits = linebird::traitsOf(choice);
    if (!withRate)
        return traits.display;
    return juce::String(traits.display) + " " +
           traits.modes[static_cast<size_t>(linebird::modeForQuality(traits, quality))].name;
}
} // namespace

// The modelled line before a second codec shows as the arrow alone, so the second codec still reads
// as the one the call crossed to.
juce::String PhoneScreen::codecText(int codec, int bridge, float quality, bool withRates)
{
    const auto first = oneCodecText(codec, quality, withRates);
    const auto second = oneCodecText(bridge, quality, withRates);
    if (second.isEmpty())
        return first;
    return first.isEmpty() ? "> " + second : first + " > " + second;
}

// The line's upper edge as its filters have it: a low host rate caps it below Nyquist. Before the
// host has named a rate there is nothing to cap.
float PhoneScreen::passBandTop(const linebird::LineProfile& profile, double sampleRate)
{
    return sampleRate > 0.0 ? linebird::BandFilters::topEdge(profile, static_cast<float>(sampleRate))
                            : profile.highHz;
}

juce::String PhoneScreen::bandLabel(const linebird::LineProfile& profile, double sampleRate)
{
    const auto top = passBandTop(profile, sampleRate);
    const auto high = top >= 1000.0f ? juce::String(top / 1000.0f, 1) + " kHz"
                                     : juce::String(juce::roundToInt(top)) + " Hz";
    return juce::String(juce::roundToInt(profile.lowHz)) + " Hz " + juce::String::charToString(0x2013) + " " +
           high;
}

void PhoneScreen::paint(juce::Graphics& g)
{
    const auto call = readCall(processor, shownBufferMs);
    const auto layout = layoutFor(static_cast<float>(getWidth()), static_cast<float>(getHeight()));
    paintPanel(g, layout.panel);
    paintPhone(g, layout, call);
    paintChart(g, layout.chart, call);
}
} // namespace linebird::plugin
