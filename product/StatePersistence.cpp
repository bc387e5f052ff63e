#include "product/Processor.h"

namespace
{
const juce::Identifier kParamTag{"PARAM"}, kId{"id"}, kValue{"value"};
}

void LinebirdProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void LinebirdProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    // Hosts and hand-edited presets differ in the root tag's case; accept any case.
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString()))
        return;

    auto loaded = juce::ValueTree::fromXml(*xml);
    keepValuesMissingFrom(loaded);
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
