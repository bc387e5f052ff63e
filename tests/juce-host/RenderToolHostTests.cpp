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

// The line's latency at rest: one frame.
constexpr int kModelledLatency = 1024;

// The latency the host hears of once the plug-in plays. The plug-in tells of a loaded codec's
// latency from the message thread; a VST3 passes it on there, an LV2 on a port its next block
// writes. The blocks move the line's random draws on, so the plug-in that tells is not the one
// that renders.
int latencyHeardFrom(juce::AudioPluginInstance& plugin)
{
    plugin.setPlayConfigDetails(2, 2, kRate, kBlock);
    plugin.prepareToPlay(kRate, kBlock);
    for (int block = 0; block < 2; ++block)
    {
        juce::AudioBuffer<float> silence(2, kBlock);
        silence.clear();
        juce::MidiBuffer midi;
        plugin.processBlock(silence, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    }
    return plugin.getLatencySamples();
}

// The hosted plug-in with no transport, in blocks of 512, and its latency taken off the front.
juce::AudioBuffer<float> renderHosted(juce::AudioPluginInstance& plugin,
                                      const juce::AudioBuffer<float>& input, int latency)
{
    plugin.setPlayConfigDetails(2, 2, kRate, kBlock);
    plugin.prepareToPlay(kRate, kBlock);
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

float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    REQUIRE(a.getNumSamples() == b.getNumSamples());
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max(largest, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
    return largest;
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

// A .vstpreset loaded as a host loads one: by the VST3 SDK's own reader, which checks that the file
// is for this plug-in's processor.
bool loadVstPreset(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& preset)
{
    struct Loader : juce::ExtensionsVisitor
    {
        explicit Loader(const juce::MemoryBlock& bytes) : preset(bytes) {}
        void visitVST3Client(const VST3Client& client) override { loaded = client.setPreset(preset); }
        const juce::MemoryBlock& preset;
        bool loaded = false;
    } loader(preset);
    plugin.getExtensions(loader);
    return loader.loaded;
}

int programNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (int program = 0; program < plugin.getNumPrograms(); ++program)
        if (plugin.getProgramName(program) == name)
            return program;
    return -1;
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
    const auto fromHost = renderHosted(*plugin, input, kModelledLatency);

    REQUIRE(fromTool.getNumSamples() == input.getNumSamples());
    CHECK(fromHost.getRMSLevel(0, 0, input.getNumSamples()) > 0.01f);
    CHECK(largestDifference(fromTool, fromHost) == 0.0f);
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
    renderHosted(*plugin, juce::AudioBuffer<float>(2, kBlock),
                 kModelledLatency); // the processor hears of it in its next block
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

TEST_CASE("every factory preset loads in the hosts from its own files and renders what the tool renders "
          "by the preset's name")
{
    const auto presets =
        juce::File(LINEBIRD_VST3_PRESETS).findChildFiles(juce::File::findFiles, false, "*.vstpreset");
    REQUIRE(presets.size() == 25);
    const juce::TemporaryFile inputFile(".wav"), outputFile(".wav");
    const auto input = voiceLikeStereo(static_cast<int>(kRate));
    writeFloatWav(inputFile.getFile(), input);
    // JUCE's LV2 host offers a bundle's presets as its programs: the factory presets alone, with no
    // blank one for the plug-in's unnamed program.
    CHECK(hosted::loadLv2(kRate, kBlock)->getNumPrograms() == 25);

    for (const auto& preset : presets)
    {
        const auto name = preset.getFileNameWithoutExtension();
        INFO(name);
        runTool({"--preset", juce::String(name), "--bits", "32", "--block", "512",
                 inputFile.getFile().getFullPathName(), "-o", outputFile.getFile().getFullPathName()});
        const auto fromTool = readWav(outputFile.getFile());
        CHECK(fromTool.getRMSLevel(0, 0, fromTool.getNumSamples()) > 0.001f);

        juce::MemoryBlock bytes;
        REQUIRE(preset.loadFileAsData(bytes));
        const auto vst3WithPreset = [&bytes]
        {
            auto vst3 = hosted::loadVst3(kRate, kBlock);
            REQUIRE(loadVstPreset(*vst3, bytes));
            return vst3;
        };
        const auto vst3Latency = latencyHeardFrom(*vst3WithPreset());
        CHECK(largestDifference(fromTool, renderHosted(*vst3WithPreset(), input, vst3Latency)) == 0.0f);

        const auto lv2WithPreset = [&name]
        {
            auto lv2 = hosted::loadLv2(kRate, kBlock);
            const auto program = programNamed(*lv2, name);
            REQUIRE(program >= 0);
            lv2->setCurrentProgram(program);
            return lv2;
        };
        const auto lv2Latency = latencyHeardFrom(*lv2WithPreset());
        CHECK(lv2Latency == vst3Latency);
        CHECK(largestDifference(fromTool, renderHosted(*lv2WithPreset(), input, lv2Latency)) == 0.0f);
    }
}