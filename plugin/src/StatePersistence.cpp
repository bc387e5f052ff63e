#include "plugin/Processor.h"

#include "line/state/StoredState.h"

#include <algorithm>
#include <cmath>

namespace linebird::plugin
{
using linebird::storedstate::kId;
using linebird::storedstate::kParameterTag;
using linebird::storedstate::kValue;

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
    // A state naming a real codec plays it from the next block, as one loaded before prepareToPlay
    // does, rather than waiting for the thread that follows the codec parameter.
    if (prepared)
        makeRealCodecsIfAsked();
}

juce::ValueTree LinebirdProcessor::readState(const void* data, int sizeInBytes) const
{
    const auto xml = linebird::storedstate::loadableXml(data, static_cast<size_t>(std::max(sizeInBytes, 0)));
    return xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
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
        juce::ValueTree child(kParameterTag);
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
