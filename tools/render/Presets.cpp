/*
 * Reads and writes presets as files, either as XML text or in the binary form JUCE wraps around
 * XML. read accepts both, checks the root tag and the values against a reference processor, and
 * returns the binary form whichever it was given. write picks the form by the file's extension.
 */
#include "Presets.h"

namespace
{
// The binary form is tried first; getXmlFromBinary gives null for data without its header, and
// only then are the bytes parsed as text.
std::unique_ptr<juce::XmlElement> xmlOfPreset(const juce::MemoryBlock& bytes)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(bytes.getData(), static_cast<int>(bytes.getSize())))
        return xml;
    return juce::parseXML(bytes.toString());
}

bool checkValues(const juce::XmlElement& xml, const LinebirdProcessor& reference, juce::String& error)
{
    for (auto* child : xml.getChildWithTagNameIterator("PARAM"))
    {
        const auto id = child->getStringAttribute("id");
        auto* param = reference.apvts.getParameter(id);
        if (param == nullptr)
            continue; // a newer build's parameter: the plug-in ignores it too
        const auto text = child->getStringAttribute("value").trim();
        const auto value = text.getDoubleValue();
        const auto& range = param->getNormalisableRange();
        // The text is tested as well as the number, because getDoubleValue reads 12x as 12 and
        // plain letters as 0, either of which could lie within the range. Both ends of the range
        // are allowed.
        if (text.isEmpty() || !text.containsOnly("0123456789.-+eE") || !std::isfinite(value) ||
            value < range.start || value > range.end)
        {
            error = "value '" + text + "' for " + id + " is outside " + juce::String(range.start) + " to " +
                    juce::String(range.end);
            return false;
        }
    }
    return true;
}
} // namespace

namespace presets
{
std::optional<juce::MemoryBlock> read(const juce::File& file, const LinebirdProcessor& reference,
                                      juce::String& error)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || !file.loadFileAsData(bytes))
    {
        error = "cannot read preset " + file.getFullPathName();
        return std::nullopt;
    }
    const auto xml = xmlOfPreset(bytes);
    // The expected root tag comes from the reference's own state, and case is ignored in the
    // comparison.
    const auto root = reference.apvts.state.getType().toString();
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(root))
    {
        error = file.getFullPathName() + " is not a Linebird preset";
        return std::nullopt;
    }
    if (!checkValues(*xml, reference, error))
    {
        // checkValues knows only the parameter, so the file's path is put in front here.
        error = file.getFullPathName() + ": " + error;
        return std::nullopt;
    }
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(*xml, state);
    return state;
}

bool write(const juce::File& file, LinebirdProcessor& processor, juce::String& error)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    bool written = false;
    if (file.hasFileExtension("xml"))
    {
        // If the state cannot be unpacked to XML, written stays false and the error below is set.
        if (auto xml =
                juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize())))
            written = xml->writeTo(file);
    }
    else
    {
        written = file.replaceWithData(state.getData(), state.getSize());
    }
    if (!written)
        error = "cannot write preset " + file.getFullPathName();
    return written;
}
} // namespace presets
