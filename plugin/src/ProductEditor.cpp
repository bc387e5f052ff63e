#include "plugin/ProductEditor.h"

#include "BinaryData.h"
#include "plugin/PhoneScreen.h"
#include "plugin/Processor.h"
#include "vxui/Editor.h"
#include "vxui/Palette.h"
#include "vxui/ScaledEditor.h"

namespace linebird::plugin
{
namespace
{
constexpr int kScreenHeight = 190;
// The meter spans the 60 dB below full scale.
constexpr float kMeterRangeDb = 60.0f;

// The read-out above the meter: the level the bar draws, in dBFS. An empty bar is the floor.
juce::String outputLevelText(float meterLevel)
{
    if (meterLevel <= 0.0f)
        return "-inf dB";
    const auto tenthsOfDb = std::round(10.0f * (meterLevel - kMeterRangeDb));
    // Rounded first, so a level just under full scale reads "0.0 dB", not "-0.0 dB".
    return juce::String(tenthsOfDb == 0.0f ? 0.0f : tenthsOfDb / 10.0f, 1) + " dB";
}

// The phone display stacked above the maker's generic panel of controls.
class ProductEditor : public juce::AudioProcessorEditor
{
public:
    ProductEditor(LinebirdProcessor& lineProcessor, std::unique_ptr<vx::Editor> panel)
        : juce::AudioProcessorEditor(lineProcessor), editor(std::move(panel)), screen(lineProcessor)
    {
        addAndMakeVisible(*editor);
        addAndMakeVisible(screen);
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
    PhoneScreen screen;
};

std::unique_ptr<vx::Editor> makePanel(LinebirdProcessor& processor)
{
    using linebird::Param, linebird::declarationOf;
    vx::EditorOptions options;
    options.title = "Linebird";
    options.controls = panelControls();
    options.meter = {"Out",
                     [&processor] { return std::max(0.0f, kMeterRangeDb + processor.outputLevelDb.load()); },
                     kMeterRangeDb, outputLevelText, true};
    options.logo = makerLogo();
    options.comboWidths = {{declarationOf(Param::type).id, 30}};
    options.miniToggles = {{declarationOf(Param::noise).id, declarationOf(Param::noiseMode).id, "ALWAYS"},
                           {declarationOf(Param::codec).id, declarationOf(Param::dtx).id, "DTX"},
                           {declarationOf(Param::codec).id, declarationOf(Param::fec).id, "FEC"}};
    options.hostBypassed = [&processor] { return processor.hostBypassed.load(); };
    return std::make_unique<vx::Editor>(processor, processor.apvts, std::move(options));
}
} // namespace

juce::StringArray panelControls()
{
    using linebird::Param;
    juce::StringArray entries;
    for (const auto& declaration : linebird::parameters())
    {
        // These ride on other controls as small switches.
        if (declaration.param == Param::noiseMode || declaration.param == Param::dtx ||
            declaration.param == Param::fec)
            continue;
        const auto kind = declaration.param == Param::bypass ? "!" : declaration.isChoice() ? "=" : "";
        entries.add(kind + declaration.id);
    }
    return entries;
}

juce::Image makerLogo()
{
    return juce::ImageCache::getFromMemory(BinaryData::logo_png, BinaryData::logo_pngSize);
}

juce::AudioProcessorEditor* LinebirdProcessor::createEditor()
{
    return new vx::ScaledEditor(*this, new ProductEditor(*this, makePanel(*this)));
}
} // namespace linebird::plugin
