#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

// What the output files can be: WAV, AIFF, FLAC and Ogg Vorbis, chosen by the file's extension.
namespace outputformats
{
juce::AudioFormat* forFile(juce::AudioFormatManager& formats, const juce::File& file);

// The bit depth to write: the asked one if the format holds it, else nothing. With nothing
// asked (0), the input's own depth, or the nearest one the format holds. Ogg Vorbis has none.
std::optional<int> bitDepth(juce::AudioFormat& format, int asked, int inputBits);

// Ogg Vorbis quality option 8: about 256 kbit/s for stereo.
constexpr int kQualityOption = 8;
} // namespace outputformats
