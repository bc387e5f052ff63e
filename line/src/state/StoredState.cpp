#include "line/state/StoredState.h"

#include <algorithm>

namespace linebird::storedstate
{
namespace
{
constexpr juce::uint32 kMagic = 0x21324356; // "VC2!"
} // namespace

std::string_view textOf(const void* data, size_t sizeInBytes)
{
    if (sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    const auto length = static_cast<size_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (static_cast<int>(length) <= 0)
        return {};
    const std::string_view text(bytes + 8, std::min(length, sizeInBytes - 8));
    return text.substr(0, text.find('\0'));
}

std::unique_ptr<juce::XmlElement> xmlOf(const void* data, size_t sizeInBytes)
{
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != kMagic)
        return nullptr;
    const auto* bytes = static_cast<const char*>(data);
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (length <= 0)
        return nullptr;
    const auto present = static_cast<int>(std::min<size_t>(sizeInBytes - 8, static_cast<size_t>(length)));
    return juce::parseXML(juce::String::fromUTF8(bytes + 8, present));
}

juce::MemoryBlock blobOf(const juce::XmlElement& xml)
{
    juce::MemoryOutputStream text;
    xml.writeTo(text, juce::XmlElement::TextFormat().singleLine());
    juce::MemoryOutputStream blob;
    blob.writeInt(static_cast<int>(kMagic));
    blob.writeInt(static_cast<int>(text.getDataSize())); // the text's length, without its zero byte
    blob.write(text.getData(), text.getDataSize());
    blob.writeByte(0);
    return blob.getMemoryBlock();
}
} // namespace linebird::storedstate
