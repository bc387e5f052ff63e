// linebird-render and the built VST3 are the same line: a file rendered by the tool matches the
// hosted plug-in sample for sample, and presets move between the tool and a host both ways.

#include "HostedPlugins.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <catch2/catch.hpp>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

juce::AudioProcessorParameter& parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    auto* param = hosted::parameterNamed(plugin, name);
    REQUIRE(param != nullptr);
    return *param;
}

// Runs the tool to its end; its exit code, with what it printed when that is not 0.
int runTool(const juce::StringArray& args)
{
    juce::StringArray command{LINEBIRD_RENDER_TOOL};
    command.addArray(args);
    juce::ChildProcess tool;
    REQUIRE(tool.start(command));
    const auto printed = tool.readAllProcessOutput();
    tool.waitForProcessToFinish(60000);
    const auto code = static_cast<int>(tool.getExitCode());
    INFO(printed);
    CHECK(code == 0);
    return code;
}

// Two voices' worth of movement: gliding partials with syllable gaps, different in each channel.
juce::AudioBuffer<float> voiceLikeStereo(int samples)
{
    juce::AudioBuffer<float> audio(2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
        {
            const auto t = static_cast<double>(i) / kRate;
            const auto syllable = std::sin(juce::MathConstants<double>::pi * 4.0 * t) > -0.2 ? 1.0 : 0.0;
            const auto pitch = 120.0 + 30.0 * ch + 20.0 * std::sin(3.0 * t);
            double s = 0.0;
            for (int h = 1; h <= 12; ++h)
                s += std::sin(juce::MathConstants<double>::twoPi * pitch * h * t) / h;
            audio.setSample(ch, i, static_cast<float>(0.2 * syllable * s));
        }
    return audio;
}

void writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    REQUIRE(stream != nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), kRate, static_cast<unsigned int>(audio.getNumChannels()), 32, {}, 0));
    REQUIRE(writer != nullptr);
    stream.release();
    REQUIRE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    REQUIRE(reader != nullptr);
    juce::AudioBuffer<float> audio(static_cast<int>(reader->numChannels),
                                   static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// The hosted plug-in with no transport, in blocks of 512, and its latency taken off the front.
juce::AudioBuffer<float> renderHosted(juce::AudioPluginInstance& plugin,
                                      const juce::AudioBuffer<float>& input)
{
    plugin.setPlayConfigDetails(2, 2, kRate, kBlock);
    plugin.prepareToPlay(kRate, kBlock);
    // A VST3 announces its latency through the message thread, as it would in any host.
    for (int wait = 0; wait < 20 && plugin.getLatencySamples() == 0; ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    const auto latency = plugin.getLatencySamples();
    REQUIRE(latency == 1024);
    const auto length = input.getNumSamples();
    juce::AudioBuffer<float> all(2, length + latency + kBlock);
    all.clear();
    for (int ch = 0; ch < 2; ++ch)
        all.copyFrom(ch, 0, input, ch, 0, length);
    juce::MidiBuffer midi;
    for (int start = 0; start + kBlock <= all.getNumSamples(); start += kBlock)
    {
        juce::AudioBuffer<float> block(all.getArrayOfWritePointers(), 2, start, kBlock);
        plugin.processBlock(block, midi);
    }
    juce::AudioBuffer<float> aligned(2, length);
    for (int ch = 0; ch < 2; ++ch)
        aligned.copyFrom(ch, 0, all, ch, latency, length);
    return aligned;
}

// What a host keeps for a VST3: the component's own state inside JUCE's host wrapper.
juce::MemoryBlock hostStateAround(const juce::MemoryBlock& componentState)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(componentState.toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(state, blob);
    return blob;
}

juce::MemoryBlock componentStateIn(const juce::MemoryBlock& hostState)
{
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    REQUIRE(xml != nullptr);
    auto* component = xml->getChildByName("IComponent");
    REQUIRE(component != nullptr);
    juce::MemoryBlock state;
    REQUIRE(state.fromBase64Encoding(component->getAllSubText()));
    return state;
}

float presetValue(const juce::File& xmlPreset, const juce::String& id)
{
    const auto xml = juce::parseXML(xmlPreset);
    REQUIRE(xml != nullptr);
    for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
        if (param->getStringAttribute("id") == id)
            return static_cast<float>(param->getDoubleAttribute("value"));
    FAIL("the preset has no " << id);
    return 0.0f;
}
} // namespace

TEST_CASE("a file rendered by the tool matches the hosted VST3 sample for sample")
{
    const juce::TemporaryFile inputFile(".wav"), outputFile(".wav");
    const auto input = voiceLikeStereo(static_cast<int>(3 * kRate));
    writeFloatWav(inputFile.getFile(), input);

    // A coded line with dropouts and noise, so every random draw and the codec take part.
    runTool({"--set", "type=Mobile", "--set", "quality=35", "--set", "dropouts=40", "--set", "noise=30",
             "--set", "speaker=60", "--bits", "32", "--block", "512", inputFile.getFile().getFullPathName(),
             "-o", outputFile.getFile().getFullPathName()});
    const auto fromTool = readWav(outputFile.getFile());

    auto plugin = hosted::loadVst3(kRate, kBlock);
    parameterNamed(*plugin, "Type").setValueNotifyingHost(1.0f / 6.0f);
    parameterNamed(*plugin, "Quality").setValueNotifyingHost(0.35f);
    parameterNamed(*plugin, "Dropouts").setValueNotifyingHost(0.40f);
    parameterNamed(*plugin, "Noise").setValueNotifyingHost(0.30f);
    parameterNamed(*plugin, "Speaker").setValueNotifyingHost(0.60f);
    const auto fromHost = renderHosted(*plugin, input);

    REQUIRE(fromTool.getNumSamples() == input.getNumSamples());
    float largest = 0.0f, energy = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            largest = std::max(largest, std::abs(fromTool.getSample(ch, i) - fromHost.getSample(ch, i)));
            energy += fromHost.getSample(ch, i) * fromHost.getSample(ch, i);
        }
    CHECK(energy > 10.0f);
    CHECK(largest == 0.0f);
}

TEST_CASE("presets move between the tool and a host both ways")
{
    const juce::TemporaryFile toolPreset(".bin"), hostPreset(".bin"), backAgain(".xml");
    runTool({"--set", "type=Walkie", "--set", "quality=33", "--set", "output=-7.5", "--set",
             "noisemode=Always", "--save-preset", toolPreset.getFile().getFullPathName()});

    auto plugin = hosted::loadVst3(kRate, kBlock);
    juce::MemoryBlock componentState;
    REQUIRE(toolPreset.getFile().loadFileAsData(componentState));
    const auto hostState = hostStateAround(componentState);
    plugin->setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
    CHECK(parameterNamed(*plugin, "Type").getValue() == Approx(4.0f / 6.0f).margin(1.0e-5));
    CHECK(parameterNamed(*plugin, "Quality").getValue() == Approx(0.33f).margin(1.0e-5));
    CHECK(parameterNamed(*plugin, "Output").getValue() == Approx(16.5f / 36.0f).margin(1.0e-5));
    CHECK(parameterNamed(*plugin, "Noise Mode").getValue() == Approx(1.0f));

    // The host changes one more setting and saves; the tool reads that state as a preset.
    parameterNamed(*plugin, "Dropouts").setValueNotifyingHost(0.25f);
    renderHosted(*plugin, juce::AudioBuffer<float>(2, kBlock)); // the processor hears of it in its next block
    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);
    const auto savedComponent = componentStateIn(saved);
    REQUIRE(hostPreset.getFile().replaceWithData(savedComponent.getData(), savedComponent.getSize()));
    runTool({"--preset", hostPreset.getFile().getFullPathName(), "--save-preset",
             backAgain.getFile().getFullPathName()});
    CHECK(presetValue(backAgain.getFile(), "type") == 4.0f);
    CHECK(presetValue(backAgain.getFile(), "quality") == 33.0f);
    CHECK(presetValue(backAgain.getFile(), "output") == Approx(-7.5f));
    CHECK(presetValue(backAgain.getFile(), "noisemode") == 1.0f);
    CHECK(presetValue(backAgain.getFile(), "dropouts") == 25.0f);
}
