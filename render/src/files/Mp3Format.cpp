#include "render/files/Mp3Format.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace linebird::render
{
namespace
{
// libsndfile writes through these onto the writer's stream, which the writer owns and frees.
struct StreamIo
{
    juce::OutputStream* stream;
    juce::int64 end = 0; // the encoder seeks back to write its header at the close

    static StreamIo& of(void* user) { return *static_cast<StreamIo*>(user); }

    static sf_count_t length(void* user) { return of(user).end; }

    static sf_count_t seek(sf_count_t offset, int whence, void* user)
    {
        auto& io = of(user);
        const auto base = whence == SEEK_CUR ? io.stream->getPosition() : whence == SEEK_END ? io.end : 0;
        io.stream->setPosition(base + offset);
        return io.stream->getPosition();
    }

    static sf_count_t read(void*, sf_count_t, void*) { return 0; }

    static sf_count_t write(const void* data, sf_count_t count, void* user)
    {
        auto& io = of(user);
        if (!io.stream->write(data, static_cast<size_t>(count)))
            return 0;
        io.end = std::max(io.end, io.stream->getPosition());
        return count;
    }

    static sf_count_t tell(void* user) { return of(user).stream->getPosition(); }
};

class Mp3Writer final : public juce::AudioFormatWriter
{
public:
    Mp3Writer(juce::OutputStream* stream, double rate, unsigned int numberOfChannels)
        : juce::AudioFormatWriter(stream, "MP3 file", rate, numberOfChannels, 16), streamIo{stream}
    {
        usesFloatingPointData = true;
    }

    ~Mp3Writer() override
    {
        if (sndfile != nullptr)
            sf_close(sndfile); // flushes the encoder onto the stream before the base class frees it
    }

    bool open()
    {
        SF_INFO info{};
        info.samplerate = static_cast<int>(sampleRate);
        info.channels = static_cast<int>(numChannels);
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        sndfile = sf_open_virtual(&io, SFM_WRITE, &info, &streamIo);
        if (sndfile == nullptr)
        {
            output = nullptr; // the caller keeps the stream of a writer it never gets
            return false;
        }
        // Variable bit rate at the encoder's best quality (LAME's V0, about 245 kbit/s for stereo),
        // as the Ogg output is written near the top of its scale.
        int mode = SF_BITRATE_MODE_VARIABLE;
        double level = 0.0;
        sf_command(sndfile, SFC_SET_BITRATE_MODE, &mode, sizeof(mode));
        sf_command(sndfile, SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level));
        return true;
    }

    bool write(const int** samples, int numSamples) override
    {
        // A floating-point writer is handed float channels under the int signature.
        const auto channels = static_cast<int>(numChannels);
        interleaved.resize(static_cast<size_t>(numSamples * channels));
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* source = reinterpret_cast<const float*>(samples[channel]);
            for (int i = 0; i < numSamples; ++i)
                interleaved[static_cast<size_t>(i * channels + channel)] = source[i];
        }
        return sf_writef_float(sndfile, interleaved.data(), numSamples) == numSamples;
    }

private:
    StreamIo streamIo;
    SF_VIRTUAL_IO io{StreamIo::length, StreamIo::seek, StreamIo::read, StreamIo::write, StreamIo::tell};
    SNDFILE* sndfile = nullptr;
    std::vector<float> interleaved;
};
} // namespace

Mp3AudioFormat::Mp3AudioFormat() : juce::AudioFormat("MP3 file", ".mp3") {}

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates()
{
    return {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
}

juce::AudioFormatWriter* Mp3AudioFormat::createWriterFor(juce::OutputStream* stream, double sampleRate,
                                                         unsigned int numberOfChannels, int,
                                                         const juce::StringPairArray&, int)
{
    if (stream == nullptr || !getPossibleSampleRates().contains(static_cast<int>(sampleRate)) ||
        numberOfChannels < 1 || numberOfChannels > 2)
        return nullptr;
    auto writer = std::make_unique<Mp3Writer>(stream, sampleRate, numberOfChannels);
    return writer->open() ? writer.release() : nullptr;
}
} // namespace linebird::render
