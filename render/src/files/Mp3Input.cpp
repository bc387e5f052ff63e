#include "render/files/Mp3Input.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace linebird::render
{
namespace
{
constexpr int kGranule = 576; // samples a channel in a layer III granule
constexpr int kSynthesisSlot = 32;

// The frame count that a Xing or Info tag in the stream's first frame claims, if it has one. The
// first frame follows the ID3v2 tag, when there is one; the tag follows the frame's header, its
// checksum when it has one, and its side information (17 or 32 bytes for MPEG-1 mono or stereo,
// 9 or 17 for MPEG-2 and 2.5).
std::optional<juce::int64> xingFrameCount(int fd)
{
    unsigned char id3[10] = {};
    off_t start = 0;
    if (::pread(fd, id3, sizeof(id3), 0) == sizeof(id3) && std::memcmp(id3, "ID3", 3) == 0)
        start = 10 +
                ((id3[6] & 0x7F) << 21 | (id3[7] & 0x7F) << 14 | (id3[8] & 0x7F) << 7 | (id3[9] & 0x7F)) +
                ((id3[5] & 0x10) != 0 ? 10 : 0);
    unsigned char frame[4 + 2 + 32 + 12] = {};
    if (::pread(fd, frame, sizeof(frame), start) != sizeof(frame) || frame[0] != 0xFF ||
        (frame[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const bool mpeg1 = (frame[1] & 0x18) == 0x18;
    const bool mono = (frame[3] & 0xC0) == 0xC0;
    const bool checksum = (frame[1] & 0x01) == 0;
    const auto* tag = frame + 4 + (checksum ? 2 : 0) + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if ((std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) || (tag[7] & 0x01) == 0)
        return std::nullopt;
    return static_cast<juce::int64>(tag[8]) << 24 | tag[9] << 16 | tag[10] << 8 | tag[11];
}

// A decoder on `fd` whose frames are counted. With `gapless`, the Xing frame's encoder delay and
// padding are cut off, and it ends where the Xing frame says; without, every frame is put out whole.
mpg123_handle* openDecoder(int fd, int channels, long sampleRate, bool gapless, juce::String& error)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int code = MPG123_OK;
    auto* handle = mpg123_new(nullptr, &code);
    if (handle == nullptr)
    {
        error = juce::String("cannot be decoded: ") + mpg123_plain_strerror(code);
        return nullptr;
    }
    const long flags = MPG123_FORCE_FLOAT | MPG123_QUIET | (gapless ? MPG123_GAPLESS : 0);
    const auto layout = channels == 1 ? MPG123_MONO : MPG123_STEREO;
    if (mpg123_param(handle, MPG123_FLAGS, flags, 0.0) != MPG123_OK ||
        mpg123_format_none(handle) != MPG123_OK ||
        mpg123_format(handle, sampleRate, layout, MPG123_ENC_FLOAT_32) != MPG123_OK ||
        ::lseek(fd, 0, SEEK_SET) != 0 || mpg123_open_fd(handle, fd) != MPG123_OK ||
        mpg123_scan(handle) != MPG123_OK)
    {
        error = juce::String("cannot be decoded: ") + mpg123_strerror(handle);
        mpg123_delete(handle);
        return nullptr;
    }
    return handle;
}

bool endsInSound(const float* granule, int channels)
{
    const auto* end = granule + kGranule * channels;
    return std::any_of(end - kSynthesisSlot * channels, end, [](float sample) { return sample != 0.0f; });
}

bool isSilent(const float* granule, int channels)
{
    return std::all_of(granule, granule + kGranule * channels, [](float sample) { return sample == 0.0f; });
}
} // namespace

std::unique_ptr<Mp3Input> Mp3Input::open(int fd, int channels, long sampleRate, juce::String& error)
{
    // The Xing frame's count is checked against the frames the stream holds: fewer frames is a
    // recording cut off or frames lost, refused as a WAV file holding less than its header claims;
    // more, and the tag is wrong, so its delay and padding are not trusted either.
    const auto claimed = xingFrameCount(fd);
    auto* handle = openDecoder(fd, channels, sampleRate, claimed.has_value(), error);
    if (handle == nullptr)
        return nullptr;
    const auto frames = mpg123_framelength(handle);
    if (claimed && frames < *claimed)
    {
        mpg123_delete(handle);
        error = "holds less audio than its header claims";
        return nullptr;
    }
    if (claimed && frames > *claimed)
    {
        mpg123_delete(handle);
        handle = openDecoder(fd, channels, sampleRate, false, error);
        if (handle == nullptr)
            return nullptr;
    }
    return std::unique_ptr<Mp3Input>(new Mp3Input(handle, channels, mpg123_length(handle)));
}

Mp3Input::Mp3Input(mpg123_handle* decoder, int channels, juce::int64 length)
    : handle(decoder), channelCount(channels), samples(length)
{
}

Mp3Input::~Mp3Input()
{
    mpg123_delete(handle);
}

std::optional<int> Mp3Input::read(float* destination, int frames, juce::String& error)
{
    int filled = 0;
    while (filled < frames && !(ended && pendingValues == 0))
    {
        if (pendingValues == 0)
        {
            if (!decodeNextFrame(error))
                return std::nullopt;
            continue;
        }
        const auto count =
            std::min(pendingValues / static_cast<size_t>(channelCount), static_cast<size_t>(frames - filled));
        const auto values = count * static_cast<size_t>(channelCount);
        std::copy_n(pending, values, destination + static_cast<size_t>(filled * channelCount));
        pending += values;
        pendingValues -= values;
        filled += static_cast<int>(count);
    }
    return filled;
}

// libmpg123 puts out a layer III granule it cannot decode ("bad frame", "dequantization failed")
// as exact digital silence, and says so only on stderr. A decoded granule cannot fall silent right
// after one that ended in sound, since the transform's overlap and the filter bank carry the sound
// on into it: such a granule is a frame the decoder failed on. (One that fails where the stream is
// silent anyway goes unseen, and changes nothing.) Frames cut short at the ends by the encoder
// delay and padding are not split into granules.
bool Mp3Input::decodeNextFrame(juce::String& error)
{
    off_t number = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    auto code = mpg123_decode_frame(handle, &number, &audio, &bytes);
    if (code == MPG123_NEW_FORMAT) // the format set at the start, announced before the first frame
        code = mpg123_decode_frame(handle, &number, &audio, &bytes);
    if (code == MPG123_DONE)
    {
        ended = true;
        return true;
    }
    if (code != MPG123_OK)
    {
        error = mpg123_strerror(handle);
        return false;
    }
    pending = reinterpret_cast<const float*>(audio);
    pendingValues = bytes / sizeof(float);
    const auto frameSamples = static_cast<size_t>(mpg123_spf(handle));
    if (pendingValues == frameSamples * static_cast<size_t>(channelCount) && frameSamples % kGranule == 0)
    {
        for (size_t start = 0; start < pendingValues; start += kGranule * static_cast<size_t>(channelCount))
        {
            if (lastGranuleEndsInSound && isSilent(pending + start, channelCount))
            {
                error =
                    "frame " + juce::String(static_cast<juce::int64>(number) + 1) + " could not be decoded";
                return false;
            }
            lastGranuleEndsInSound = endsInSound(pending + start, channelCount);
        }
    }
    else if (pendingValues > 0)
    {
        const auto tail = std::min(pendingValues, static_cast<size_t>(kSynthesisSlot * channelCount));
        lastGranuleEndsInSound = std::any_of(pending + pendingValues - tail, pending + pendingValues,
                                             [](float s) { return s != 0.0f; });
    }
    return true;
}
} // namespace linebird::render
