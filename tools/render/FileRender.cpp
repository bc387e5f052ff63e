/*
 * Renders one job's input file through the line into its output file and reports the outcome.
 * renderFile opens the input, then a writer on a hidden sibling file ending in .part, and hands
 * both to runThroughLine behind a block source and a block sink. The temporary takes the job's
 * output name only after a completed run; a failed run or move deletes it and leaves succeeded
 * false.
 */
#include "FileRender.h"

#include "AudioInput.h"
#include "Interruption.h"
#include "OutputFormats.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
// A null writer means that opening failed; temporary is set either way.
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

OpenedOutput openOutput(const RenderJob& job, const AudioInput& input, juce::AudioFormatManager& formats,
                        juce::String& error)
{
    const auto& target = job.output;
    auto* format = outputformats::forFile(formats, target);
    const auto bits = outputformats::bitDepth(*format, job.bits, input.bitsPerSample());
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
    // createWriterFor takes the stream over only when it succeeds. Until then it is still owned
    // here, so the failure path closes it before deleting its file.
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

class FileSource final : public BlockSource
{
public:
    // Borrows the input, which must outlive the source; renderFile keeps both until it returns.
    explicit FileSource(AudioInput& file) : input(file) {}

    std::optional<int> read(juce::AudioBuffer<float>& buffer, juce::String& error) override
    {
        return input.read(buffer, error);
    }

    std::optional<juce::int64> claimedLength() const noexcept override { return input.claimedLength(); }

private:
    AudioInput& input;
};

class FileSink final : public BlockSink
{
public:
    FileSink(juce::AudioFormatWriter& fileWriter, const juce::File& target) : writer(fileWriter), file(target)
    {
    }

    bool write(const juce::AudioBuffer<float>& buffer, int start, int count, juce::String& error) override
    {
        if (writer.isFloatingPoint() ? writer.writeFromAudioSampleBuffer(buffer, start, count)
                                     : writeAsIntegers(buffer, start, count))
            return true;
        error = "writing failed: " + file.getFullPathName();
        return false;
    }

private:
    // JUCE's writer converts floats to integers in a zeroed 16 KB vector of its own on every call,
    // a tenth of a long render's time at host-sized blocks; here the conversion is JUCE's own,
    // into buffers kept for the whole file.
    bool writeAsIntegers(const juce::AudioBuffer<float>& buffer, int start, int count)
    {
        const auto channels = static_cast<size_t>(buffer.getNumChannels());
        converted.resize(channels);
        // The null past the last channel ends the list, so stereo takes three entries. The
        // pointers are set again on every call because growing a channel's buffer can move it.
        pointers.assign(channels + 1, nullptr);
        for (size_t ch = 0; ch < channels; ++ch)
        {
            auto& out = converted[ch];
            // Grows but never shrinks: after a block of 512, a last block of 100 keeps the 512 and
            // fills only the first 100, and count tells the writer where to stop.
            out.resize(std::max(out.size(), static_cast<size_t>(count)));
            const auto* in = buffer.getReadPointer(static_cast<int>(ch), start);
            for (int i = 0; i < count; ++i)
                out[static_cast<size_t>(i)] = toInteger(in[i]);
            pointers[ch] = out.data();
        }
        return writer.write(pointers.data(), count);
    }

    // Spreads -1 to 1 over the whole range of int: 0.25 scales to 536870911.75 and rounds to
    // 536870912. The ends are handled apart because a sample beyond them, such as 1.5, would not
    // fit an int once scaled.
    static int toInteger(float sample) noexcept
    {
        const double s = sample;
        if (s <= -1.0)
            return std::numeric_limits<int>::min();
        if (s >= 1.0)
            return std::numeric_limits<int>::max();
        return juce::roundToInt(std::numeric_limits<int>::max() * s);
    }

    // Borrowed, so no write may follow renderFile's reset of the writer.
    juce::AudioFormatWriter& writer;
    juce::File file;
    std::vector<std::vector<int>> converted;
    std::vector<const int*> pointers; // one a channel and a null after them, as the writer reads them
};
} // namespace

RenderedFile renderFile(const RenderJob& job, juce::AudioFormatManager& formats, std::atomic<float>& progress)
{
    RenderedFile result;
    auto input = AudioInput::open(job.input, job.line.blockSize, result.error);
    if (input == nullptr)
        return result;

    auto output = openOutput(job, *input, formats, result.error);
    if (output.writer == nullptr)
        return result;

    FileSource source(*input);
    FileSink sink(*output.writer, job.output);
    auto run = runThroughLine(job.line, source, sink, input->channels(), input->sampleRate(), progress,
                              result.error);
    output.writer.reset(); // finishes the file's header

    // A failed move clears run, so it leaves by the same exit as a failed render.
    if (run && !output.temporary.moveFileTo(job.output))
    {
        result.error = "writing failed: " + job.output.getFullPathName();
        run.reset();
    }
    // After a successful move there is nothing left to delete, but the name must still be
    // forgotten; after a failure this deletes the partial file.
    removeTemporary(output.temporary);
    if (!run)
        return result;
    result.succeeded = true;
    result.sampleRate = input->sampleRate();
    result.audioSeconds = static_cast<double>(run->inputLength) / input->sampleRate();
    result.frames = std::move(run->frames);
    result.parameters = run->parameters;
    return result;
}
