#include "render/run/StateBlob.h"

#include "line/state/StoredState.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace linebird::render
{
namespace stateblob
{
namespace
{
Node nodeOf(const juce::XmlElement& xml)
{
    Node node{xml.getTagName(), {}, {}};
    node.properties.setFromXmlAttributes(xml);
    for (const auto* child : xml.getChildIterator())
        if (!child->isTextElement()) // the plug-in's tree has no text, and drops it
            node.children.push_back(nodeOf(*child));
    return node;
}

// The plug-in reads a value that is not a number as 0.
Node withNotANumberAsZero(Node state)
{
    for (auto& child : state.children)
        if (linebird::findParameter(child.properties[kId].toString()) != nullptr &&
            std::isnan(static_cast<double>(child.properties[kValue])))
            child.properties.set(kValue, 0.0);
    return state;
}
} // namespace

std::optional<Node> read(const juce::MemoryBlock& blob)
{
    const auto xml = linebird::storedstate::loadableXml(blob.getData(), blob.getSize());
    if (xml == nullptr)
        return std::nullopt;
    return nodeOf(*xml);
}

// The plug-in's parameter tree goes through the state's elements in order, of whatever tag, and
// each that names a parameter sets it: to its value as a host's parameter holds it unless that is the
// value it has, and without a value to its default. A parameter named twice ends with the later one;
// one the state does not name keeps its value, unless it came after the first build.
void apply(const Node& state, linebird::LineSettings& settings)
{
    std::set<linebird::Param> named;
    for (const auto& child : withNotANumberAsZero(state).children)
    {
        const auto* declaration = linebird::findParameter(child.properties[kId].toString());
        if (declaration == nullptr)
            continue;
        named.insert(declaration->param);
        const auto value =
            static_cast<float>(child.properties.getWithDefault(kValue, declaration->snappedDefault()));
        if (value != settings[declaration->param])
            settings.set(*declaration, value);
    }
    for (const auto& declaration : linebird::parameters())
        if (declaration.isNewerThanFirstBuild() && named.count(declaration.param) == 0)
            settings.set(declaration, declaration.snappedDefault());
}

// The plug-in's parameter tree lists its parameters by ID, each with its value as a number.
juce::MemoryBlock blobOf(const linebird::LineSettings& settings)
{
    std::vector<const linebird::ParameterDeclaration*> byId;
    for (const auto& declaration : linebird::parameters())
        byId.push_back(&declaration);
    std::sort(byId.begin(), byId.end(), [](const auto* a, const auto* b) { return a->id < b->id; });

    juce::XmlElement state(linebird::storedstate::kTreeType);
    for (const auto* declaration : byId)
    {
        auto* child = state.createNewChildElement(kParameterTag.toString());
        child->setAttribute(kId, declaration->id);
        child->setAttribute(kValue, juce::var(static_cast<double>(settings[declaration->param])).toString());
    }
    return linebird::storedstate::blobOf(state);
}
} // namespace stateblob
} // namespace linebird::render
