/*
 * Builds the plugin's window: the phone screen on top, the generic control panel below it, and a
 * scaling wrapper around both. The panel is fully configured before the combined editor takes it
 * over, because that editor derives its own size from the panel's.
 */
#include "product/PhoneScreen.h"
#include "product/Processor.h"
#include "vxui/Editor.h"
#include "vxui/Palette.h"
#include "vxui/ScaledEditor.h"

namespace
{
constexpr int kScreenHeight = 190;

// The phone display stacked above the maker's generic panel of controls.
class LbdEditor : public juce::AudioProcessorEditor
{
public:
    LbdEditor(LinebirdProcessor& lineProcessor, std::unique_ptr<vx::Editor> panel)
        : juce::AudioProcessorEditor(lineProcessor), editor(std::move(panel)), screen(lineProcessor)
    {
        addAndMakeVisible(*editor);
        addAndMakeVisible(screen);
        // Comes last because a change of size calls resized(), which places both children.
        setSize(editor->getWidth(), editor->getHeight() + kScreenHeight);
    }

    void paint(juce::Graphics& g) override { g.fillAll(vx::kBg); }

    void resized() override
    {
        screen.setBounds(0, 0, getWidth(), kScreenHeight);
        editor->setBounds(0, kScreenHeight, editor->getWidth(), editor->getHeight());
    }

private:
    std::unique_ptr<vx::Editor> editor;
    lbd::PhoneScreen screen;
};

std::unique_ptr<vx::Editor> makePanel(LinebirdProcessor& processor)
{
    // The noise mode is absent from this list because it is added below as a mini toggle on the
    // noise knob. The meter's reading is shifted to start at zero: -12 dB gives 48 of 60, and -60
    // dB or less gives an empty bar.
    auto panel = std::make_unique<vx::Editor>(
        processor, processor.apvts,
        juce::StringArray{"!bypass", "=type", "quality", "dropouts", "gate", "leveler", "speaker", "noise",
                          "mix", "output"},
        "Linebird", "Out", [&processor] { return std::max(0.0f, 60.0f + processor.outputLevelDb.load()); },
        60.0f, nullptr, 0, 0);
    panel->meterUpward = true;
    panel->comboWidths.push_back({"type", 30});
    // Adding to the width list triggers no layout by itself, so one is run here.
    panel->resized();
    panel->addMiniToggle("noise", "noisemode", "ALWAYS");
    panel->followHostBypass([&processor] { return processor.hostBypassed.load(); });
    return panel;
}
} // namespace

juce::AudioProcessorEditor* LinebirdProcessor::createEditor()
{
    return new vx::ScaledEditor(*this, new LbdEditor(*this, makePanel(*this)));
}
