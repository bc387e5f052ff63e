#include "render/files/OutputFormats.h"

#include "render/files/Mp3Format.h"

namespace linebird::render
{
namespace outputformats
{
void registerAll(juce::AudioFormatManager& formats)
{
    formats.registerBasicFormats();
    formats.registerFormat(new Mp3AudioFormat, false);
}

juce::AudioFormat* forFile(juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto extension = file.getFileExtension();
    if (extension.isEmpty())
        return nullptr;
    // An .aifc file (under -d, an .aifc input keeps its name) is written as plain AIFF, which JUCE
    // writes and every AIFF-C reader reads: readers tell the two apart by the header, not the name.
    if (extension.equalsIgnoreCase(".aifc"))
        return formats.findFormatForFileExtension(".aiff");
    return formats.findFormatForFileExtension(extension);
}

std::optional<int> bitDepth(juce::AudioFormat& format, int asked, int inputBits)
{
    const auto depths = format.getPossibleBitDepths();
    if (dynamic_cast<juce::OggVorbisAudioFormat*>(&format) != nullptr ||
        dynamic_cast<Mp3AudioFormat*>(&format) != nullptr)
        return depths.getFirst(); // a lossy stream has no bit depth to choose
    if (asked != 0)
    {
        if (depths.contains(asked))
            return asked;
        return std::nullopt;
    }
    auto nearest = depths.getFirst();
    for (auto depth : depths)
        if (std::abs(depth - inputBits) < std::abs(nearest - inputBits))
            nearest = depth;
    return nearest;
}
} // namespace outputformats
} // namespace linebird::render
