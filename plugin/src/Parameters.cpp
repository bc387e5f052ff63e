#include "plugin/Processor.h"

namespace linebird::plugin
{
namespace
{
std::unique_ptr<juce::RangedAudioParameter> hostParameter(const linebird::ParameterDeclaration& declaration)
{
    const juce::ParameterID id{declaration.id, declaration.version};
    if (declaration.isChoice())
        return std::make_unique<juce::AudioParameterChoice>(id, declaration.name, declaration.choices,
                                                            juce::roundToInt(declaration.defaultValue));
    return std::make_unique<juce::AudioParameterFloat>(
        id, declaration.name,
        juce::NormalisableRange<float>(declaration.start, declaration.end, declaration.interval),
        declaration.defaultValue, juce::AudioParameterFloatAttributes().withLabel(declaration.unit));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout LinebirdProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout params;
    for (const auto& declaration : linebird::parameters())
        params.add(hostParameter(declaration));
    return params;
}
} // namespace linebird::plugin
