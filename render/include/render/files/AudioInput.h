#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <sndfile.h>

#include <memory>
#include <optional>
#include <vector>

namespace linebird::render
{
class Mp3Input;

// One input file, decoded by libsndfile, which checks headers and reports damaged data where a
// lenient reader would go on with silence; MP3 by libmpg123 itself, whose length is counted rather
// than guessed. Nothing here is sized by what a header claims.
class AudioInput
{
public:
    // The file opened and checked: a regular file in a format the tool reads, mono or stereo, at a
    // rate the line runs at, whose header agrees with itself and claims no more audio than the file
    // holds, and an Ogg stream that ends with its end-of-stream page. Otherwise nothing, with the
    // reason in `error`. Reads come in blocks of at most `blockSize` frames.
    static std::unique_ptr<AudioInput> open(const juce::File& file, int blockSize, juce::String& error);
    ~AudioInput();
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    int channels() const noexcept { return info.channels; }
    double sampleRate() const noexcept { return info.samplerate; }
    // What the output's bit depth follows by default: 32 for floating point and lossy formats.
    int bitsPerSample() const noexcept;
    // The length the header gives, where it gives one (an MP3's counted length); the progress bar's
    // measure.
    std::optional<juce::int64> claimedLength() const noexcept;

    // The next block into the start of `buffer`: its length, short only at the end of the file. At
    // the end, no audio at all or a length other than the header's makes the file as bad as a
    // decoding error: nothing, with the reason in `error`.
    std::optional<int> read(juce::AudioBuffer<float>& buffer, juce::String& error);

private:
    AudioInput(const juce::File& source, int descriptor, SNDFILE* opened, std::unique_ptr<Mp3Input> mp3,
               const SF_INFO& openedInfo, int blockSize);
    std::optional<int> decode(int wanted, juce::String& error);

    juce::File file;
    int fd;
    SNDFILE* sndfile; // null for MP3
    std::unique_ptr<Mp3Input> mp3Input;
    SF_INFO info;
    std::vector<float> interleaved;
    juce::int64 framesRead = 0;
};
} // namespace linebird::render
