// Renders an audio file through the line, as a host would: in host-sized blocks, with the
// reported latency removed so the output lines up with the input sample for sample.

#include "RenderOptions.h"

#include "product/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
int fail(const juce::String& message)
{
    std::cerr << "linebird-render: " << message << std::endl;
    return 2;
}

juce::AudioBuffer<float> renderThroughLine(const juce::AudioBuffer<float>& input, double sampleRate,
                                           const RenderOptions& options)
{
    LinebirdProcessor processor;
    for (const auto& setting : options.settings)
    {
        // The lookup finds its parameter here, since parseRenderOptions() has already found the
        // same id in a processor of the same class. The setter wants 0 to 1, so an index of 3 in a
        // linear range of 0 to 6 goes in as 0.5.
        auto* param = processor.apvts.getParameter(setting.id);
        param->setValueNotifyingHost(param->convertTo0to1(setting.value));
    }
    const auto channels = input.getNumChannels();
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    // Channel layout, rate and block size are set before prepareToPlay(), as a host does, and the
    // latency is read only afterwards, since a processor may report it while preparing.
    processor.setBusesLayout({{layout}, {layout}});
    processor.setRateAndBufferSizeDetails(sampleRate, options.blockSize);
    processor.prepareToPlay(sampleRate, options.blockSize);

    const auto latency = processor.getLatencySamples();
    const auto length = input.getNumSamples();
    // The extra silence at the end pushes the last input samples out of the delay. With 1000
    // samples, a latency of 64 and blocks of 512, the line is fed 1064 samples as 512, 512 and 40.
    juce::AudioBuffer<float> padded(channels, length + latency);
    padded.clear();
    for (int ch = 0; ch < channels; ++ch)
        padded.copyFrom(ch, 0, input, ch, 0, length);

    juce::MidiBuffer midi;
    for (int start = 0; start < padded.getNumSamples(); start += options.blockSize)
    {
        const auto n = std::min(options.blockSize, padded.getNumSamples() - start);
        // Refers to the samples in `padded` rather than copying them, so what processBlock()
        // writes is collected there.
        juce::AudioBuffer<float> block(padded.getArrayOfWritePointers(), channels, start, n);
        processor.processBlock(block, midi);
    }

    // Skips the first `latency` samples, so output sample 0 belongs to input sample 0 and the
    // length is the input's.
    juce::AudioBuffer<float> aligned(channels, length);
    for (int ch = 0; ch < channels; ++ch)
        aligned.copyFrom(ch, 0, padded, ch, latency, length);
    return aligned;
}

// Written under a temporary name and renamed when complete, so an interrupted run never leaves
// a truncated file under the name the user asked for.
bool writeAudioFile(const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate,
                    int bits, juce::AudioFormatManager& formats, juce::String& error)
{
    auto* format = formats.findFormatForFileExtension(target.getFileExtension());
    if (format == nullptr)
    {
        error = "cannot write '" + target.getFileExtension() + "' files: " + target.getFullPathName();
        return false;
    }
    const auto temporary = target.getSiblingFile("." + target.getFileName() + ".part");
    // A file output stream continues at the end of an existing file, so a leftover from an
    // interrupted run has to go first.
    temporary.deleteFile();
    {
        auto stream = temporary.createOutputStream();
        if (stream == nullptr)
        {
            error = "cannot write " + target.getFullPathName();
            return false;
        }
        const auto channels = static_cast<unsigned int>(audio.getNumChannels());
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format->createWriterFor(stream.get(), sampleRate, channels, bits, {}, 0));
        if (writer == nullptr)
        {
            temporary.deleteFile();
            error = "the output format cannot hold " + juce::String(bits) + "-bit audio at " +
                    juce::String(sampleRate) + " Hz";
            return false;
        }
        // The writer owns the stream from here; on the null path above it does not, and `stream`
        // still frees it.
        stream.release();
        if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
        {
            writer.reset();
            temporary.deleteFile();
            error = "writing failed: " + target.getFullPathName();
            return false;
        }
    }
    // The block above has ended, so the writer has been destroyed and its file closed before the
    // rename. Both names are in one folder, so nothing has to be copied to another disk.
    if (!temporary.moveFileTo(target))
    {
        temporary.deleteFile();
        error = "cannot move the finished file to " + target.getFullPathName();
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    // Has to exist before parseRenderOptions() and renderThroughLine() create their processors,
    // whose parameter state uses JUCE's message thread.
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    juce::String error;
    const auto options = parseRenderOptions(args, error);
    if (!options)
        return fail(error);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(options->input));
    if (reader == nullptr)
        return fail("cannot read audio from " + options->input.getFullPathName());
    const auto channels = static_cast<int>(reader->numChannels);
    if (channels < 1 || channels > 2)
        return fail(options->input.getFullPathName() + " has " + juce::String(channels) +
                    " channels; only mono and stereo are supported");
    // Stopping at half the `int` range leaves room for the latency that is added to the length
    // later.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        return fail(options->input.getFullPathName() + " is too long");

    juce::AudioBuffer<float> input(channels, static_cast<int>(reader->lengthInSamples));
    reader->read(&input, 0, input.getNumSamples(), 0, true, channels > 1);
    // The output keeps the input's sample depth; floating-point input is written as 32 bits.
    const auto bits = reader->usesFloatingPointData ? 32 : static_cast<int>(reader->bitsPerSample);

    const auto output = renderThroughLine(input, reader->sampleRate, *options);
    if (!writeAudioFile(options->output, output, reader->sampleRate, bits, formats, error))
        return fail(error);
    return 0;
}
