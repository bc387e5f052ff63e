#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace linebird::render
{
// What the output files can be: WAV, AIFF, FLAC, Ogg Vorbis and MP3, chosen by the file's extension
// (.aifc files are written as AIFF).
namespace outputformats
{
void registerAll(juce::AudioFormatManager& formats);
juce::AudioFormat* forFile(juce::AudioFormatManager& formats, const juce::File& file);

// The bit depth to write: the asked one if the format holds it, else nothing. With nothing
// asked (0), the input's own depth, or the nearest one the format holds. Ogg Vorbis and MP3 have
// none.
std::optional<int> bitDepth(juce::AudioFormat& format, int asked, int inputBits);

// Ogg Vorbis quality option 8: about 256 kbit/s for stereo. (MP3 is written at its encoder's best.)
constexpr int kQualityOption = 8;
} // namespace outputformats
} // namespace linebird::render
