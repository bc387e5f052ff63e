#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace linebird::render
{
// MP3 out, through libsndfile's LAME encoder, so that under -d a folder of MP3 inputs comes out as
// MP3 the way every other format keeps its own. Inputs of every format are read by AudioInput.
class Mp3AudioFormat final : public juce::AudioFormat
{
public:
    Mp3AudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override { return {16}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor(juce::InputStream*, bool) override { return nullptr; }
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream* stream, double sampleRate,
                                             unsigned int numberOfChannels, int bitsPerSample,
                                             const juce::StringPairArray& metadata, int quality) override;
    using juce::AudioFormat::createWriterFor;
};
} // namespace linebird::render
