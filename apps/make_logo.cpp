// Draws the Vexmoor mark into resources/logo.png: a bird perched on a telephone wire inside a
// ring, cyan and cream on transparent, 360 x 360. The PNG is committed; run this again only to
// change the mark.
//
// usage: make_logo resources/logo.png

#include "vxui/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr float kSize = 360.0f;

void drawRing(juce::Graphics& g)
{
    g.setColour(vx::kCyan);
    g.drawEllipse(20.0f, 20.0f, kSize - 40.0f, kSize - 40.0f, 14.0f);
}

// The wire sags a little between the ring's edges, as a real line does between poles.
void drawWire(juce::Graphics& g)
{
    juce::Path wire;
    wire.startNewSubPath(34.0f, 226.0f);
    wire.quadraticTo(kSize * 0.5f, 258.0f, kSize - 34.0f, 226.0f);
    g.setColour(vx::kCream.withAlpha(0.85f));
    g.strokePath(wire,
                 juce::PathStrokeType(7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawBird(juce::Graphics& g)
{
    juce::Path body;
    body.startNewSubPath(118.0f, 214.0f);
    body.cubicTo(132.0f, 160.0f, 196.0f, 132.0f, 236.0f, 150.0f);
    body.cubicTo(252.0f, 128.0f, 276.0f, 126.0f, 290.0f, 138.0f);
    body.lineTo(312.0f, 144.0f);
    body.lineTo(290.0f, 154.0f);
    body.cubicTo(288.0f, 190.0f, 250.0f, 226.0f, 190.0f, 230.0f);
    body.lineTo(96.0f, 252.0f);
    body.closeSubPath();
    g.setColour(vx::kCream);
    g.fillPath(body);

    juce::Path wing;
    wing.startNewSubPath(150.0f, 196.0f);
    wing.cubicTo(176.0f, 170.0f, 214.0f, 164.0f, 246.0f, 176.0f);
    wing.cubicTo(220.0f, 196.0f, 186.0f, 208.0f, 150.0f, 196.0f);
    g.setColour(vx::kBg);
    g.fillPath(wing);

    g.fillEllipse(270.0f, 136.0f, 8.0f, 8.0f);

    juce::Path legs;
    legs.startNewSubPath(196.0f, 228.0f);
    legs.lineTo(190.0f, 242.0f);
    legs.startNewSubPath(214.0f, 226.0f);
    legs.lineTo(212.0f, 242.0f);
    g.setColour(vx::kCream);
    g.strokePath(legs,
                 juce::PathStrokeType(5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Three arcs rising from the bird's head: the voice going down the line.
void drawSignal(juce::Graphics& g)
{
    g.setColour(vx::kCyan);
    for (int i = 0; i < 3; ++i)
    {
        const auto r = 10.0f + 9.0f * static_cast<float>(i);
        juce::Path arc;
        arc.addCentredArc(300.0f, 128.0f, r, r, 0.0f, 0.1f, 1.1f, true);
        g.strokePath(arc,
                     juce::PathStrokeType(4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: make_logo OUTPUT.png" << std::endl;
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::Image logo(juce::Image::ARGB, static_cast<int>(kSize), static_cast<int>(kSize), true);
    {
        juce::Graphics g(logo);
        drawRing(g);
        drawWire(g);
        drawBird(g);
        drawSignal(g);
    }
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(logo, out))
    {
        std::cerr << "make_logo: cannot write " << file.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}
