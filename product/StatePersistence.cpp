#include "product/Processor.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace
{
const juce::Identifier kParamTag{"PARAM"}, kId{"id"}, kValue{"value"};

// The text getXmlFromBinary parses: from byte 8, the stored length cut to the data present, up to
// the first zero byte.
std::string_view storedText(const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (length <= 0)
        return {};
    const std::string_view text(bytes + 8, static_cast<size_t>(std::min(length, sizeInBytes - 8)));
    return text.substr(0, text.find('\0'));
}

bool isUtf8(std::string_view text)
{
    return juce::CharPointer_UTF8::isValidString(text.data(), static_cast<int>(text.size()));
}

bool hasInstructionAfterFirstTag(std::string_view text)
{
    const auto firstTagEnd = text.find('>');
    return firstTagEnd != std::string_view::npos && text.find("<?", firstTagEnd) != std::string_view::npos;
}

bool endsInsideHexReference(std::string_view text)
{
    const auto reference = text.rfind("&#");
    if (reference == std::string_view::npos || reference + 2 == text.size())
        return false;
    const auto x = text[reference + 2];
    return (x == 'x' || x == 'X') &&
           text.find_first_not_of("0123456789abcdefABCDEF", reference + 3) == std::string_view::npos;
}

// JUCE 7.0.5's XML parser cannot be given every text, and no save of ours holds any of these:
// - bytes that are not UTF-8: its string steps over a character's continuation bytes without
//   looking at them, so text that ends inside a character (a truncated project) is read past its
//   end;
// - a processing instruction after the first tag: followed by text inside an element
//   ("<a><?x?>b</a>"), it sends the parser round the same spot for ever;
// - a hexadecimal character reference that runs into the end of the text ("...&#x41"): the
//   parser steps one past the end.
// A state with one is refused like any other malformed state.
bool isSafeToParse(std::string_view text)
{
    return isUtf8(text) && !hasInstructionAfterFirstTag(text) && !endsInsideHexReference(text);
}

// XML allows an attribute once per element (and "base64:value" is JUCE's spelling of "value"), but
// JUCE's parser keeps repeats, and the next save writes only one of them: what a repeated id or
// value meant would change on the way through a save. Such a state is malformed.
bool repeatsAProperty(const juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
        for (int j = i + 1; j < tree.getNumProperties(); ++j)
            if (tree.getPropertyName(i) == tree.getPropertyName(j))
                return true;
    return std::any_of(tree.begin(), tree.end(), [](const auto& child) { return repeatsAProperty(child); });
}
} // namespace

void LinebirdProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    saveNonFiniteAsDefault(state);
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void LinebirdProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (!isSafeToParse(storedText(data, sizeInBytes)))
        return;
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    // Hosts and hand-edited presets differ in the root tag's case; accept any case, but go on
    // saving under our own, which a reader that minds the case expects.
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString()))
        return;
    xml->setTagName(apvts.state.getType().toString());

    auto loaded = juce::ValueTree::fromXml(*xml);
    if (repeatsAProperty(loaded))
        return;
    keepValuesMissingFrom(loaded);
    readNotANumberAsZero(loaded);
    apvts.replaceState(loaded);
}

// A state from an older build, or a partial preset, names only some parameters: the others keep
// the values they have now instead of jumping back to their defaults.
void LinebirdProcessor::keepValuesMissingFrom(juce::ValueTree& loaded) const
{
    for (auto* param : getParameters())
    {
        const auto& id = dynamic_cast<const juce::RangedAudioParameter&>(*param).paramID;
        if (loaded.getChildWithProperty(kId, id).isValid())
            continue;
        juce::ValueTree child(kParamTag);
        child.setProperty(kId, id, nullptr);
        child.setProperty(kValue, apvts.getRawParameterValue(id)->load(), nullptr);
        loaded.appendChild(child, nullptr);
    }
}

// JUCE reads the text "nan" as a number, and a NaN passes every range check on its way into the
// line, which then puts out nothing but NaN. A value that is not a number reads as 0.
void LinebirdProcessor::readNotANumberAsZero(juce::ValueTree& loaded) const
{
    for (auto child : loaded)
        if (apvts.getParameter(child[kId].toString()) != nullptr &&
            std::isnan(static_cast<double>(child[kValue])))
            child.setProperty(kValue, 0.0, nullptr);
}

// A host may have sent a value that is not a number; the line plays the default in its place, and
// the project stores what the line plays.
void LinebirdProcessor::saveNonFiniteAsDefault(juce::ValueTree& saved) const
{
    for (auto child : saved)
        if (const auto* param = apvts.getParameter(child[kId].toString());
            param != nullptr && !std::isfinite(static_cast<double>(child[kValue])))
            child.setProperty(kValue, param->convertFrom0to1(param->getDefaultValue()), nullptr);
}
