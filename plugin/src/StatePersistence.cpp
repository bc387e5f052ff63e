#include "plugin/Processor.h"

#include "line/state/StoredState.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace linebird::plugin
{
namespace
{
const juce::Identifier kParamTag{"PARAM"}, kId{"id"}, kValue{"value"};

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

bool holdsRunawayExponent(const juce::ValueTree& tree)
{
    return std::any_of(tree.begin(), tree.end(),
                       [](const auto& child)
                       { return linebird::storedstate::hasRunawayExponent(child[kValue].toString()); });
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
    auto loaded = readState(data, sizeInBytes);
    if (!loaded.isValid())
        return;
    keepValuesMissingFrom(loaded);
    readNotANumberAsZero(loaded);
    apvts.replaceState(loaded);
}

juce::ValueTree LinebirdProcessor::readState(const void* data, int sizeInBytes) const
{
    const auto size = static_cast<size_t>(std::max(sizeInBytes, 0));
    if (!linebird::storedstate::isSafeToParse(linebird::storedstate::textOf(data, size)))
        return {};
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    // Hosts and hand-edited presets differ in the root tag's case; accept any case, but go on
    // saving under our own, which a reader that minds the case expects.
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString()))
        return {};
    xml->setTagName(apvts.state.getType().toString());

    auto loaded = juce::ValueTree::fromXml(*xml);
    if (repeatsAProperty(loaded) || holdsRunawayExponent(loaded))
        return {};
    return loaded;
}

// A state from an older build, or a partial preset, names only some parameters: the others keep
// the values they have now instead of jumping back to their defaults. A parameter that came after
// the first build is the exception: a state without it plays as the build that saved it played.
void LinebirdProcessor::keepValuesMissingFrom(juce::ValueTree& loaded) const
{
    for (const auto& declaration : linebird::parameters())
    {
        if (loaded.getChildWithProperty(kId, declaration.id).isValid())
            continue;
        juce::ValueTree child(kParamTag);
        child.setProperty(kId, declaration.id, nullptr);
        child.setProperty(kValue,
                          declaration.isNewerThanFirstBuild()
                              ? declaration.snappedDefault()
                              : apvts.getRawParameterValue(declaration.id)->load(),
                          nullptr);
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
} // namespace linebird::plugin
