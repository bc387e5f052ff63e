#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

// libmpg123's decoder, declared as its header declares it.
struct mpg123_handle_struct;

namespace linebird::render
{
// An MP3 file decoded by libmpg123 itself rather than through libsndfile, which takes a stream's
// length from its Xing frame or, without one, from the first frame's bit rate (a variable bit rate
// file then plays a fraction of its audio), and which never learns of a frame the decoder could not
// decode. Here the length is counted, frame by frame, before anything is decoded.
class Mp3Input
{
public:
    // The file on `fd` opened and its frames counted. Nothing when it cannot be decoded or holds
    // fewer frames than its Xing frame claims, with the reason in `error`.
    static std::unique_ptr<Mp3Input> open(int fd, int channels, long sampleRate, juce::String& error);
    ~Mp3Input();
    Mp3Input(const Mp3Input&) = delete;
    Mp3Input& operator=(const Mp3Input&) = delete;

    // Every sample the stream holds: the Xing frame's encoder delay and padding removed when its
    // frame count matches the stream, every frame whole when there is no Xing frame or it is wrong.
    juce::int64 length() const noexcept { return samples; }

    // Up to `frames` interleaved frames into `destination`: how many, fewer only at the end.
    // Nothing when a frame could not be decoded, with the reason in `error`.
    std::optional<int> read(float* destination, int frames, juce::String& error);

private:
    Mp3Input(mpg123_handle_struct* decoder, int channels, juce::int64 length);
    bool decodeNextFrame(juce::String& error);

    mpg123_handle_struct* handle;
    int channelCount;
    juce::int64 samples;
    const float* pending = nullptr; // the decoded frame not yet read
    size_t pendingValues = 0;
    bool ended = false;
    bool lastGranuleEndsInSound = false;
};
} // namespace linebird::render
