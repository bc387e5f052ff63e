/*
 * Paints a decorative backdrop of glows and wavy ribbons into an image held by the caller, then
 * draws that image on each call. The costly painting runs only when the image is missing or its
 * size no longer fits the area. The image has twice the area's width and height, and is scaled
 * back down when drawn. Inside the painting the order of layers matters, since each one is blended
 * over those before it.
 */
#include "vxui/NeonBackdrop.h"

#include "vxui/GridMetrics.h"
#include "vxui/Palette.h"

#include <algorithm>
#include <cmath>

namespace vx
{
namespace
{
const juce::Colour kViolet{0xffb45cff};

// Opacity falls from alpha at the centre to 30 percent of it at half the radius and to nothing at
// the full radius. Filling the whole area is therefore harmless beyond the glow, and a centre
// outside the area shows only its rim.
void fillGlow(juce::Graphics& g, juce::Rectangle<float> area, juce::Point<float> centre, float radius,
              juce::Colour colour, float alpha)
{
    juce::ColourGradient glow(colour.withAlpha(alpha), centre, colour.withAlpha(0.0f),
                              centre.translated(radius, 0.0f), true);
    glow.addColour(0.5, colour.withAlpha(0.3f * alpha));
    g.setGradientFill(glow);
    g.fillRect(area);
}

// The shape of one bundle of curves. Lengths are in pixels, phase is in radians, and cycles counts
// the waves between start and end. Intensity multiplies the opacity of everything drawn for the
// ribbon.
struct Ribbon
{
    juce::Point<float> start;
    juce::Point<float> end;
    float amplitude;
    float cycles;
    float phase;
    // Must be at least 2, because ribbonPoint() divides by one less than this.
    int lines;
    // Distance between the outermost lines where the envelope peaks, before the ripple and the
    // wave are added.
    float spread;
    float intensity;
};

// Every curve of a ribbon leaves its start and reaches its end; the sine envelope spreads them
// apart only in between.
juce::Point<float> ribbonPoint(const Ribbon& r, int line, float t)
{
    const auto d = r.end - r.start;
    // The floor of 1 avoids dividing by zero when start and end coincide.
    const float len = std::max(std::hypot(d.x, d.y), 1.0f);
    const juce::Point<float> normal{-d.y / len, d.x / len};
    // Runs from 0 for the first line to 1 for the last. With 6 lines and a spread of 34, the
    // offsets go from -17 to 17.
    const float u = static_cast<float>(line) / static_cast<float>(r.lines - 1);
    const float off = (u - 0.5f) * r.spread;
    // Rounding can make the sine slightly negative at t = 1, and a negative base with a fractional
    // power would give NaN.
    const float env = std::pow(std::max(0.0f, std::sin(juce::MathConstants<float>::pi * t)), 1.3f);
    // The first term fans the lines out with a slight ripple. The second moves them along a shared
    // wave, shifted a little for each line so that they don't run parallel.
    const float o =
        env * off * (1.0f + 0.35f * std::sin(5.0f * t + 2.0f * u)) +
        env * r.amplitude * std::sin(juce::MathConstants<float>::twoPi * r.cycles * t + r.phase + 0.9f * u);
    return r.start + d * t + normal * o;
}

juce::ColourGradient ribbonStrokeGradient(const Ribbon& r, bool bright)
{
    const float i = r.intensity;
    juce::ColourGradient gradient(kCyan.withAlpha((bright ? 0.9f : 0.45f) * i), r.start,
                                  kViolet.withAlpha((bright ? 1.0f : 0.6f) * i), r.end, false);
    // The middle stop is violet with 35 percent cyan mixed in, placed just before the halfway
    // point.
    gradient.addColour(0.45, kViolet.interpolatedWith(kCyan, 0.35f).withAlpha((bright ? 1.0f : 0.5f) * i));
    return gradient;
}

void drawRibbon(juce::Graphics& g, const Ribbon& r)
{
    constexpr int bandSteps = 120;
    constexpr int strokeSteps = 160;
    const auto step = [](int s, int steps) { return static_cast<float>(s) / static_cast<float>(steps); };

    // Set once, as every band below uses the same faint fill.
    g.setGradientFill(juce::ColourGradient(kCyan.withAlpha(0.1f * r.intensity), r.start,
                                           kViolet.withAlpha(0.16f * r.intensity), r.end, false));
    for (int j = 0; j + 1 < r.lines; j += 2)
    {
        juce::Path band;
        band.startNewSubPath(r.start);
        for (int s = 1; s <= bandSteps; ++s)
            band.lineTo(ribbonPoint(r, j, step(s, bandSteps)));
        // Coming back along the second line from its end keeps the outline from turning into a bow
        // tie.
        for (int s = bandSteps; s >= 0; --s)
            band.lineTo(ribbonPoint(r, j + 1, step(s, bandSteps)));
        band.closeSubPath();
        g.fillPath(band);
    }

    for (int j = 0; j < r.lines; ++j)
    {
        juce::Path curve;
        curve.startNewSubPath(r.start);
        for (int s = 1; s <= strokeSteps; ++s)
            curve.lineTo(ribbonPoint(r, j, step(s, strokeSteps)));

        // The first and fourth lines are the bright ones, with a thicker stroke and a glow.
        const bool bright = j == 0 || j == 3;
        const auto gradient = ribbonStrokeGradient(r, bright);
        if (bright)
        {
            // The glow is a wide stroke in the same colours at 16 percent of their opacity, so a
            // stop with alpha 200 drops to 32. It goes down first so that the sharp line lies on
            // top.
            auto glow = gradient;
            for (int c = 0; c < glow.getNumColours(); ++c)
            {
                const auto colour = glow.getColour(c);
                glow.setColour(c, colour.withAlpha(static_cast<juce::uint8>(
                                      std::min(255, juce::roundToInt(colour.getAlpha() * 0.16f)))));
            }
            g.setGradientFill(glow);
            g.strokePath(
                curve, juce::PathStrokeType(5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
        g.setGradientFill(gradient);
        g.strokePath(curve, juce::PathStrokeType(bright ? 1.3f : 0.7f, juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::butt));
    }
}

// Soft cyan and violet glows in the corners, two ribbons of wavy lines, a fade to the background
// along the bottom edge and a dark halo behind the logo.
void paintNeon(juce::Graphics& g, juce::Rectangle<float> area)
{
    // Dims the glows and ribbons together; the fade and the halo don't use it.
    constexpr float k = 0.55f;
    const float x = area.getX();
    const float y = area.getY();
    const float w = area.getWidth();
    const float h = area.getHeight();
    const float right = area.getRight();
    const float bottom = area.getBottom();

    fillGlow(g, area, {x - 40.0f, bottom - 125.0f}, 200.0f, kCyan, 0.18f * k);
    fillGlow(g, area, {x + 30.0f, bottom - 35.0f}, 230.0f, kViolet, 0.32f * k);
    fillGlow(g, area, {right - 90.0f, y - 40.0f}, 250.0f, kViolet, 0.24f * k);
    fillGlow(g, area, {right - 300.0f, y - 60.0f}, 200.0f, kCyan, 0.08f * k);

    // The fade begins at zero opacity on the upper edge of its strip, so no seam shows, and
    // reaches the full background colour 2 pixels above the bottom. The ribbons come after it and
    // are not faded.
    g.setGradientFill(
        juce::ColourGradient(kBg.withAlpha(0.0f), 0.0f, bottom - 44.0f, kBg, 0.0f, bottom - 2.0f, false));
    g.fillRect(juce::Rectangle<float>(x, bottom - 44.0f, w, 44.0f));

    // Both ribbons have one end outside the area, which hides the point where their lines meet on
    // that side.
    drawRibbon(
        g,
        {{x - 50.0f, bottom - 90.0f}, {x + 186.0f, bottom - 14.0f}, 10.0f, 0.62f, 2.5f, 6, 34.0f, 0.85f * k});
    drawRibbon(
        g, {{right - 330.0f, y + 34.0f}, {right + 40.0f, y + 2.0f}, 11.0f, 1.0f, 0.3f, 6, 16.0f, 0.8f * k});

    // The logo sits centred in the left column; the halo keeps it legible over the glows.
    const juce::Point<float> logoCentre{x + static_cast<float>(kLeftColumn) * 0.5f, y + h * 0.5f};
    juce::ColourGradient halo(kBg.withAlpha(static_cast<juce::uint8>(0xeb)), logoCentre,
                              kBg.withAlpha(static_cast<juce::uint8>(0)), logoCentre.translated(135.0f, 0.0f),
                              true);
    // The halo stays dense, going from about 92 to 80 percent, over the first 84 of its 135
    // pixels, then falls off quickly.
    halo.addColour(0.62, kBg.withAlpha(static_cast<juce::uint8>(0xcc)));
    g.setGradientFill(halo);
    g.fillRect(area);
}
} // namespace

// The caller should keep the cache between calls, otherwise everything is painted again each time.
void drawNeonBackdrop(juce::Graphics& g, juce::Rectangle<int> area, juce::Image& cache)
{
    // An empty area would lead to an image without pixels and a division by zero in the scale
    // below.
    if (area.isEmpty())
        return;
    const int w = area.getWidth();
    const int h = area.getHeight();
    if (!cache.isValid() || cache.getWidth() != 2 * w || cache.getHeight() != 2 * h)
    {
        cache = juce::Image(juce::Image::ARGB, 2 * w, 2 * h, true, juce::NativeImageType());
        juce::Graphics cacheGraphics(cache);
        // Lets paintNeon() work in the area's own units while filling twice as many pixels each
        // way: an area of 600 by 60 gets an image of 1200 by 120.
        cacheGraphics.addTransform(juce::AffineTransform::scale(2.0f));
        paintNeon(cacheGraphics, area.toFloat());
    }
    g.drawImageTransformed(
        cache, juce::AffineTransform::scale(static_cast<float>(w) / static_cast<float>(cache.getWidth()),
                                            static_cast<float>(h) / static_cast<float>(cache.getHeight()))
                   .translated(static_cast<float>(area.getX()), static_cast<float>(area.getY())));
}
} // namespace vx
