#include "render/files/AudioInput.h"

#include "render/files/InputChecks.h"
#include "render/files/InputFiles.h"
#include "render/files/Mp3Input.h"

#include "line/state/Parameters.h"

#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace linebird::render
{
namespace
{
bool isReadFormat(int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
        return true;
    default:
        return false;
    }
}

// libsndfile reads a WAV, AIFF or RF64 file whose header claims more audio than the file holds as
// far as the audio goes, and says so only in its log: "data : 144000 (should be 71978)" (WAV),
// " SSND : ..." (AIFF), or a frame count that "does not match value from 'ds64' chunk" (RF64).
bool logShowsMissingAudio(SNDFILE* sndfile)
{
    std::vector<char> log(16384, '\0');
    sf_command(sndfile, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size() - 1));
    std::istringstream lines(log.data());
    for (std::string line; std::getline(lines, line);)
    {
        const auto text = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        const auto isDataChunk = text.rfind("data :", 0) == 0 || text.rfind("SSND :", 0) == 0;
        if ((isDataChunk && text.find("(should be") != std::string::npos) ||
            text.find("does not match value from 'ds64'") != std::string::npos)
            return true;
    }
    return false;
}

// libsndfile reads an AIFF file whose COMM chunk gives another frame count than its sample size
// and channels make of the SSND chunk (16-bit audio said to be 8-bit: noise, twice as long) by the
// SSND chunk, and notes it only in its log.
bool logShowsContradictedFrameCount(SNDFILE* sndfile)
{
    std::vector<char> log(16384, '\0');
    sf_command(sndfile, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size() - 1));
    return std::string(log.data()).find("Frame count read from 'COMM' chunk") != std::string::npos;
}

juce::String headerContradiction(SNDFILE* sndfile, const SF_INFO& info, int fd)
{
    switch (info.format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        return inputchecks::wavHeaderContradiction(fd);
    case SF_FORMAT_AIFF:
        if (logShowsContradictedFrameCount(sndfile))
            return "has a header that contradicts itself: its frame count, sample size and channels do not "
                   "match the size of its audio";
        return {};
    case SF_FORMAT_OGG:
        return inputchecks::oggEndProblem(fd);
    default:
        return {};
    }
}

bool isMp3(const SF_INFO& info)
{
    return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
}

juce::String checkOpened(SNDFILE* sndfile, const SF_INFO& info, int fd)
{
    if (!isReadFormat(info.format))
        return "is not in a format the tool reads (WAV, AIFF, FLAC, Ogg or MP3)";
    if (info.channels < 1 || info.channels > 2)
        return "has " + juce::String(info.channels) + " channels; only mono and stereo are supported";
    if (!(info.samplerate >= linebird::kLowestRate && info.samplerate <= linebird::kHighestRate))
        return "has a sample rate of " + juce::String(info.samplerate) + " Hz; " +
               juce::String(linebird::kLowestRate) + " to " + juce::String(linebird::kHighestRate) +
               " Hz are supported";
    if (logShowsMissingAudio(sndfile))
        return "holds less audio than its header claims";
    return headerContradiction(sndfile, info, fd);
}
} // namespace

std::unique_ptr<AudioInput> AudioInput::open(const juce::File& file, int blockSize, juce::String& error)
{
    const auto name = file.getFullPathName();
    const auto fd = inputfiles::openRegularFile(file, error);
    if (fd < 0)
    {
        error = "cannot read audio from " + name + ": " + error;
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* sndfile = nullptr;
    {
        // libsndfile keeps the reason a file would not open in one place for the whole process.
        static std::mutex openingLock;
        const std::lock_guard<std::mutex> opening(openingLock);
        sndfile = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
        if (sndfile == nullptr)
            error = "cannot read audio from " + name + ": " + sf_strerror(nullptr);
    }
    if (sndfile == nullptr)
    {
        ::close(fd);
        return nullptr;
    }
    if (const auto problem = checkOpened(sndfile, info, fd); problem.isNotEmpty())
    {
        sf_close(sndfile);
        ::close(fd);
        error = name + " " + problem;
        return nullptr;
    }
    std::unique_ptr<Mp3Input> mp3;
    if (isMp3(info))
    {
        // libsndfile has recognised the file and read its format; libmpg123 decodes it from here.
        sf_close(sndfile);
        sndfile = nullptr;
        juce::String problem;
        mp3 = Mp3Input::open(fd, info.channels, info.samplerate, problem);
        if (mp3 == nullptr)
        {
            ::close(fd);
            error = name + " " + problem;
            return nullptr;
        }
    }
    return std::unique_ptr<AudioInput>(new AudioInput(file, fd, sndfile, std::move(mp3), info, blockSize));
}

AudioInput::AudioInput(const juce::File& source, int descriptor, SNDFILE* opened,
                       std::unique_ptr<Mp3Input> mp3, const SF_INFO& openedInfo, int blockSize)
    : file(source), fd(descriptor), sndfile(opened), mp3Input(std::move(mp3)), info(openedInfo),
      interleaved(static_cast<size_t>(blockSize * openedInfo.channels))
{
}

AudioInput::~AudioInput()
{
    mp3Input.reset();
    if (sndfile != nullptr)
        sf_close(sndfile);
    ::close(fd);
}

int AudioInput::bitsPerSample() const noexcept
{
    switch (info.format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return 32;
    default:
        return 16;
    }
}

std::optional<juce::int64> AudioInput::claimedLength() const noexcept
{
    if (mp3Input != nullptr)
        return mp3Input->length();
    if (info.frames == SF_COUNT_MAX) // a stream that does not say
        return std::nullopt;
    return info.frames;
}

std::optional<int> AudioInput::decode(int wanted, juce::String& error)
{
    if (mp3Input != nullptr)
        return mp3Input->read(interleaved.data(), wanted, error);
    const auto got = static_cast<int>(sf_readf_float(sndfile, interleaved.data(), wanted));
    // Each read starts with a clean error state, so a decoder's complaint is seen only right after
    // the read it spoiled.
    if (sf_error(sndfile) != SF_ERR_NO_ERROR)
    {
        error = sf_strerror(sndfile);
        return std::nullopt;
    }
    return got;
}

std::optional<int> AudioInput::read(juce::AudioBuffer<float>& buffer, juce::String& error)
{
    const auto wanted = static_cast<int>(interleaved.size()) / info.channels;
    const auto decoded = decode(wanted, error);
    if (!decoded)
    {
        error = file.getFullPathName() + ": decoding failed after " + juce::String(framesRead) +
                " samples: " + error;
        return std::nullopt;
    }
    const auto got = *decoded;
    for (int channel = 0; channel < info.channels; ++channel)
    {
        auto* samples = buffer.getWritePointer(channel);
        for (int i = 0; i < got; ++i)
            samples[i] = interleaved[static_cast<size_t>(i * info.channels + channel)];
    }
    framesRead += got;
    if (got < wanted && framesRead == 0)
    {
        error = file.getFullPathName() + " holds no audio";
        return std::nullopt;
    }
    const auto claimed = claimedLength();
    if (got < wanted && claimed && framesRead != *claimed)
    {
        error = file.getFullPathName() + " holds " + juce::String(framesRead) +
                " samples; its header claims " + juce::String(*claimed);
        return std::nullopt;
    }
    return got;
}
} // namespace linebird::render
