#include "render/run/StateBlob.h"

#include "line/StoredState.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace linebird::render
{
namespace stateblob
{
namespace
{
// The plug-in's tree type; a state's root matches it in any case.
const juce::String kStateType = linebird::storedstate::kTreeType;

Node nodeOf(const juce::XmlElement& xml)
{
    Node node{xml.getTagName(), {}, {}};
    node.properties.setFromXmlAttributes(xml);
    for (const auto* child : xml.getChildIterator())
        if (!child->isTextElement()) // the plug-in's tree has no text, and drops it
            node.children.push_back(nodeOf(*child));
    return node;
}

// XML allows an attribute once per element, and "base64:value" spells "value"; the plug-in refuses a
// state that repeats one.
bool repeatsAProperty(const Node& node)
{
    const auto& properties = node.properties;
    for (int i = 0; i < properties.size(); ++i)
        for (int j = i + 1; j < properties.size(); ++j)
            if (properties.getName(i) == properties.getName(j))
                return true;
    return std::any_of(node.children.begin(), node.children.end(), repeatsAProperty);
}

bool holdsRunawayExponent(const Node& state)
{
    return std::any_of(
        state.children.begin(), state.children.end(),
        [](const Node& child)
        { return linebird::storedstate::hasRunawayExponent(child.properties[kValue].toString()); });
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
    namespace stored = linebird::storedstate;
    if (!stored::isSafeToParse(stored::textOf(blob.getData(), blob.getSize())))
        return std::nullopt;
    const auto xml = stored::xmlOf(blob.getData(), blob.getSize());
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(kStateType))
        return std::nullopt;
    auto state = nodeOf(*xml);
    state.type = kStateType;
    if (repeatsAProperty(state) || holdsRunawayExponent(state))
        return std::nullopt;
    return state;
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

    juce::XmlElement state(kStateType);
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
