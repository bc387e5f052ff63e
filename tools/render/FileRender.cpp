#include "FileRender.h"

#include "AudioInput.h"
#include "Interruption.h"
#include "OutputFormats.h"

namespace
{
class StatusRecorder final : public FrameEngine::StatusListener
{
public:
    void frameDecided(linestatus::Status status) noexcept override
    {
        statuses.push_back(static_cast<juce::uint8>(status));
    }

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

void removeTemporary(const juce::File& temporary)
{
    temporary.deleteFile();
    interruption::forget(temporary);
}

OpenedOutput openOutput(const juce::File& target, const AudioInput& input, const RenderContext& context,
                        juce::String& error)
{
    auto* format = outputformats::forFile(context.formats, target);
    const auto bits = outputformats::bitDepth(*format, context.options.bits, input.bitsPerSample());
    OpenedOutput opened;
    opened.temporary = target.getSiblingFile("." + target.getFileName() + ".part");
    auto stream = interruption::createTemporary(opened.temporary);
    if (stream == nullptr)
    {
        removeTemporary(opened.temporary);
        error = "cannot write " + target.getFullPathName();
        return opened;
    }
    const auto channels = static_cast<unsigned int>(input.channels());
    opened.writer.reset(format->createWriterFor(stream.get(), input.sampleRate(), channels, *bits, {},
                                                outputformats::kQualityOption));
    if (opened.writer == nullptr)
    {
        stream.reset();
        removeTemporary(opened.temporary);
        error = format->getFormatName() + " cannot hold " + juce::String(*bits) + "-bit audio at " +
                juce::String(input.sampleRate()) + " Hz with " + juce::String(channels) + " channels";
        return opened;
    }
    stream.release(); // the writer owns it now
    return opened;
}
float fractionDone(juce::int64 written, juce::int64 expected)
{
    return static_cast<float>(juce::jmin(1.0, static_cast<double>(written) /
                                                  static_cast<double>(std::max<juce::int64>(expected, 1))));
}

// The input's end is where its decoder stops, not where its header says: until then every block is
// whole, and afterwards silence carries the line's latency and tail out. Returns the input's length,
// or nothing when reading or writing failed, with the reason in `error`.
std::optional<juce::int64> streamThroughLine(AudioInput& input, LinebirdProcessor& processor,
                                             juce::AudioFormatWriter& writer, const juce::File& target,
                                             int block, int tail, std::atomic<float>& progress,
                                             juce::String& error)
{
    const auto expected = input.claimedLength().value_or(0) + tail;
    juce::AudioBuffer<float> buffer(input.channels(), block);
    juce::MidiBuffer midi;
    juce::int64 length = 0, written = 0, toSkip = processor.getLatencySamples();
    bool inputEnded = false;
    for (;;)
    {
        buffer.clear();
        if (!inputEnded)
        {
            const auto got = input.read(buffer, error);
            if (!got)
                return std::nullopt;
            inputEnded = *got < block;
            length += *got;
        }
        if (inputEnded && written >= length + tail)
            return length;
        processor.processBlock(buffer, midi);

        const auto skipped = static_cast<int>(std::min<juce::int64>(toSkip, block));
        toSkip -= skipped;
        const auto wanted = inputEnded ? length + tail : std::numeric_limits<juce::int64>::max();
        const auto count = static_cast<int>(std::min<juce::int64>(block - skipped, wanted - written));
        if (count > 0 && !writer.writeFromAudioSampleBuffer(buffer, skipped, count))
        {
            error = "writing failed: " + target.getFullPathName();
            return std::nullopt;
        }
        written += std::max(count, 0);
        progress.store(fractionDone(written, expected));
    }
}
} // namespace

RenderedFile renderFile(const juce::File& inputFile, const RenderContext& context,
                        std::atomic<float>& progress)
{
    const auto& options = context.options;
    RenderedFile result;
    auto input = AudioInput::open(inputFile, options.blockSize, result.error);
    if (input == nullptr)
        return result;

    const auto target = options.outputFor(inputFile);
    auto output = openOutput(target, *input, context, result.error);
    if (output.writer == nullptr)
        return result;

    const auto sampleRate = input->sampleRate();
    auto processor = makeProcessor(context, input->channels(), sampleRate);
    const auto tail = options.keepTail ? juce::roundToInt(processor->getTailLengthSeconds() * sampleRate) : 0;
    const auto hop = processor->getFrameHop();
    StatusRecorder recorder;
    processor->setFrameStatusListener(&recorder);
    auto length = streamThroughLine(*input, *processor, *output.writer, target, options.blockSize, tail,
                                    progress, result.error);
    processor->setFrameStatusListener(nullptr);
    freeProcessor(context, std::move(processor));
    output.writer.reset(); // finishes the file's header

    if (length && !output.temporary.moveFileTo(target))
    {
        result.error = "writing failed: " + target.getFullPathName();
        length.reset();
    }
    removeTemporary(output.temporary);
    if (!length)
        return result;
    result.succeeded = true;
    result.audioSeconds = static_cast<double>(*length) / sampleRate;
    result.frames = framesWithin(recorder.statuses, hop, *length + tail, sampleRate);
    return result;
}
