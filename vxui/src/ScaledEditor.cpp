#include "vxui/ScaledEditor.h"

#include "vxui/Palette.h"

namespace vx
{
namespace
{
constexpr int kStripHeight = 26;

// JUCE's own integer parsing takes no plus sign, and would skip white space left behind one.
int leadingInteger(const juce::String& text)
{
    auto rest = text.trim();
    const bool negative = rest.startsWithChar('-');
    if (negative || rest.startsWithChar('+'))
        rest = rest.substring(1);
    const int value = rest.initialSectionContainingOnly("0123456789").getIntValue();
    return negative ? -value : value;
}

// The file's text as far as it can hold a size. A named pipe or a device in the file's place reports no
// size: reading it would stall the host's message thread or never end, and an empty file says nothing
// either. A missing or unreadable file gives empty text, which reads as 0 and so as the full size.
juce::String textOf(const juce::File& file)
{
    constexpr int kMostBytesRead = 4096;
    if (file.getSize() <= 0)
        return {};
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return {};
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes, kMostBytesRead);
    return juce::String::createStringFromData(bytes.getData(), static_cast<int>(bytes.getSize()));
}

float scaleFromFile(const juce::File& file)
{
    switch (leadingInteger(textOf(file)))
    {
    case 85:
        return 0.85f;
    case 75:
        return 0.75f;
    default:
        return 1.0f;
    }
}

juce::String percentText(float scale)
{
    return juce::String(juce::roundToInt(scale * 100.0f));
}
} // namespace

juce::File uiScaleFile()
{
    auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    // JUCE returns ~/Library on macOS; applications keep their data one level further down.
    folder = folder.getChildFile("Application Support");
#endif
    return folder.getChildFile("Vexmoor").getChildFile("window-size.txt");
}

ScaledEditor::ScaledEditor(juce::AudioProcessor& processorToEdit, juce::AudioProcessorEditor* contentToOwn)
    : juce::AudioProcessorEditor(processorToEdit), content(contentToOwn)
{
    holder.addAndMakeVisible(*content);
    addAndMakeVisible(holder);

    sizeButton.setColour(juce::TextButton::buttonColourId, kPanel);
    sizeButton.setColour(juce::TextButton::textColourOffId, kCream.withAlpha(static_cast<juce::uint8>(0xb2)));
    sizeButton.setTooltip("Window size");
    sizeButton.onClick = [this] { stepSize(); };
    addAndMakeVisible(sizeButton);

    scale = scaleFromFile(uiScaleFile());
    apply();
}

ScaledEditor::~ScaledEditor() = default;

void ScaledEditor::apply()
{
    // Moving the content and resizing the window both report bounds changes; those must not start
    // another pass while this one runs.
    const juce::ScopedValueSetter<bool> guard(applying, true);

    content->setTopLeftPosition(0, 0);
    holder.setBounds(content->getLocalBounds());
    holder.setTransform(
        juce::AffineTransform::scale(scale).translated(0.0f, static_cast<float>(kStripHeight)));
    sizeButton.setButtonText(percentText(scale) + "%");
    setSize(juce::roundToInt(static_cast<float>(content->getWidth()) * scale),
            juce::roundToInt(static_cast<float>(content->getHeight()) * scale) + kStripHeight);
    // The holder is added first, so without this the scaled editor would cover the button.
    sizeButton.toFront(false);
}

void ScaledEditor::paint(juce::Graphics& g)
{
    g.fillAll(kBg);
    g.setColour(kCream.withAlpha(static_cast<juce::uint8>(0x0f)));
    g.fillRect(0, kStripHeight - 1, getWidth(), 1);
}

void ScaledEditor::resized()
{
    sizeButton.setBounds(getWidth() - 50, 4, 44, 18);
}

ScaledEditor::Holder::Holder(ScaledEditor& editor) : owner(editor)
{
    setInterceptsMouseClicks(false, true);
}

void ScaledEditor::Holder::childBoundsChanged(juce::Component* child)
{
    if (child == owner.content.get() && !owner.applying)
        owner.apply();
}

void ScaledEditor::stepSize()
{
    if (scale > 0.9f)
        scale = 0.85f;
    else if (scale > 0.8f)
        scale = 0.75f;
    else
        scale = 1.0f;

    // A folder or file that cannot be written only loses the memory of the choice; the window still
    // changes size.
    const auto file = uiScaleFile();
    if (file.getParentDirectory().createDirectory().wasOk())
        file.replaceWithText(percentText(scale), false, false, nullptr);

    apply();
}
} // namespace vx
