#include "FileRender.h"

#include "OutputFormats.h"

namespace
{
class StatusRecorder final : public FrameEngine::StatusListener
{
public:
    explicit StatusRecorder(size_t expectedFrames) { statuses.reserve(expectedFrames); }
    void frameDecided(int status) noexcept override { statuses.push_back(static_cast<juce::uint8>(status)); }

    std::vector<juce::uint8> statuses;
};

// Frame k (from 1) is decided once input sample kH - 1 has arrived, from the N samples up to it.
std::vector<FrameStatus> framesWithin(const std::vector<juce::uint8>& statuses, int hop, juce::int64 length,
                                      double sampleRate)
{
    std::vector<FrameStatus> frames;
    const auto frameSize = 2 * hop;
    for (size_t k = 1; k <= statuses.size(); ++k)
    {
        const auto end = static_cast<juce::int64>(k) * hop;
        const auto start = end - frameSize;
        if (start >= length)
            break;
        frames.push_back({static_cast<double>(std::max<juce::int64>(start, 0)) / sampleRate,
                          static_cast<double>(std::min(end, length)) / sampleRate, statuses[k - 1]});
    }
    return frames;
}

std::unique_ptr<LinebirdProcessor> makeProcessor(const RenderContext& context, int channels,
                                                 double sampleRate)
{
    const std::lock_guard<std::mutex> lifetime(context.processorLifetimeLock);
    const auto& options = context.options;
    auto processor = std::make_unique<LinebirdProcessor>(options.seed);
    if (options.presetState.getSize() > 0)
        processor->setStateInformation(options.presetState.getData(),
                                       static_cast<int>(options.presetState.getSize()));
    for (const auto& setting : options.settings)
    {
        auto* param = processor->apvts.getParameter(setting.id);
        param->setValueNotifyingHost(param->convertTo0to1(setting.value));
    }
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor->setBusesLayout({{layout}, {layout}});
    processor->setRateAndBufferSizeDetails(sampleRate, options.blockSize);
    processor->prepareToPlay(sampleRate, options.blockSize);
    return processor;
}

void freeProcessor(const RenderContext& context, std::unique_ptr<LinebirdProcessor> processor)
{
    const std::lock_guard<std::mutex> lifetime(context.processorLifetimeLock);
    processor.reset();
}

struct OpenedOutput
{
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::File temporary;
};

OpenedOutput openOutput(const juce::File& target, const juce::AudioFormatReader& reader,
                        const RenderContext& context, juce::String& error)
{
    auto* format = outputformats::forFile(context.formats, target);
    const auto inputBits = reader.usesFloatingPointData ? 32 : static_cast<int>(reader.bitsPerSample);
    const auto bits = outputformats::bitDepth(*format, context.options.bits, inputBits);
    OpenedOutput opened;
    opened.temporary = target.getSiblingFile("." + target.getFileName() + ".part");
    opened.temporary.deleteFile();
    auto stream = opened.temporary.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + target.getFullPathName();
        return opened;
    }
    opened.writer.reset(format->createWriterFor(stream.get(), reader.sampleRate, reader.numChannels, *bits,
                                                {}, outputformats::kQualityOption));
    if (opened.writer == nullptr)
    {
        stream.reset();
        opened.temporary.deleteFile();
        error = format->getFormatName() + " cannot hold " + juce::String(*bits) + "-bit audio at " +
                juce::String(reader.sampleRate) + " Hz with " + juce::String(reader.numChannels) +
                " channels";
        return opened;
    }
    stream.release(); // the writer owns it now
    return opened;
}

juce::String checkInput(const juce::File& input, const juce::AudioFormatReader* reader)
{
    if (reader == nullptr)
        return "cannot read audio from " + input.getFullPathName();
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return input.getFullPathName() + " has " + juce::String(reader->numChannels) +
               " channels; only mono and stereo are supported";
    if (!(reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
        return input.getFullPathName() + " has a sample rate of " + juce::String(reader->sampleRate) +
               " Hz; 8000 to 384000 Hz are supported";
    return {};
}
} // namespace

RenderedFile renderFile(const juce::File& input, const RenderContext& context, std::atomic<float>& progress)
{
    RenderedFile result;
    std::unique_ptr<juce::AudioFormatReader> reader(context.formats.createReaderFor(input));
    result.error = checkInput(input, reader.get());
    if (result.error.isNotEmpty())
        return result;

    const auto& options = context.options;
    const auto target = options.outputFor(input);
    auto output = openOutput(target, *reader, context, result.error);
    if (output.writer == nullptr)
        return result;

    const auto channels = static_cast<int>(reader->numChannels);
    const auto sampleRate = reader->sampleRate;
    auto processor = makeProcessor(context, channels, sampleRate);
    const auto length = reader->lengthInSamples;
    const auto tail = options.keepTail ? juce::roundToInt(processor->getTailLengthSeconds() * sampleRate) : 0;
    const auto wanted = length + tail;
    const auto latency = static_cast<juce::int64>(processor->getLatencySamples());
    const auto hop = processor->getFrameHop();
    StatusRecorder recorder(static_cast<size_t>((wanted + latency) / hop + 2));
    processor->setFrameStatusListener(&recorder);

    const auto block = options.blockSize;
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    juce::int64 readPosition = 0, written = 0, toSkip = latency;
    bool writeFailed = false;
    while (written < wanted && !writeFailed)
    {
        buffer.clear();
        const auto available = static_cast<int>(std::clamp<juce::int64>(length - readPosition, 0, block));
        if (available > 0)
            reader->read(&buffer, 0, available, readPosition, true, channels > 1);
        readPosition += block;
        processor->processBlock(buffer, midi);

        const auto skipped = static_cast<int>(std::min<juce::int64>(toSkip, block));
        toSkip -= skipped;
        const auto count = static_cast<int>(std::min<juce::int64>(block - skipped, wanted - written));
        if (count > 0)
            writeFailed = !output.writer->writeFromAudioSampleBuffer(buffer, skipped, count);
        written += count;
        progress.store(static_cast<float>(written) / static_cast<float>(std::max<juce::int64>(wanted, 1)));
    }
    processor->setFrameStatusListener(nullptr);
    freeProcessor(context, std::move(processor));
    output.writer.reset(); // finishes the file's header

    if (writeFailed || !output.temporary.moveFileTo(target))
    {
        output.temporary.deleteFile();
        result.error = "writing failed: " + target.getFullPathName();
        return result;
    }
    result.succeeded = true;
    result.audioSeconds = static_cast<double>(length) / sampleRate;
    result.frames = framesWithin(recorder.statuses, hop, wanted, sampleRate);
    return result;
}
