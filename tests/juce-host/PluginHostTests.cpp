#include "HostedPlugins.h"
#include "helpers/Finite.h"

#include <catch2/catch.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace
{
using hosted::kFormats;
using hosted::loadLv2;
using hosted::loadVst3;
using hosted::parameterNamed;

struct ExpectedParameter
{
    const char* name;
    float normalisedDefault;
    const char* defaultText;
};

const ExpectedParameter kParameters[] = {
    {"Bypass", 0.0f, "Active"},
    {"Type", 1.0f / 6.0f, "Mobile"},
    {"Quality", 0.6f, "60"},
    {"Dropouts", 0.0f, "0"},
    {"Gate", 0.4f, "40"},
    {"Leveler", 0.5f, "50"},
    {"Speaker", 0.3f, "30"},
    {"Noise", 0.2f, "20"},
    {"Noise Mode", 0.0f, "With Signal"},
    {"Mix", 1.0f, "100"},
    {"Output", 24.0f / 36.0f, "0"},
    {"Codec", 0.0f, "Modelled"},
    {"Jitter", 0.0f, "0"},
    {"Clock Drift", 0.5f, "0"},
    {"DTX", 0.0f, "Off"},
    {"FEC", 0.0f, "Off"},
    {"Second Codec", 0.0f, "None"},
};
constexpr int kParameterCount = static_cast<int>(std::size(kParameters));

// Runs one block and the message loop, which is how hosts hear of latency and parameter changes.
void runOneBlock(juce::AudioPluginInstance& plugin, double rate)
{
    plugin.prepareToPlay(rate, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
}
} // namespace

TEST_CASE("the built plug-ins load with their name and seventeen parameters")
{
    for (const auto& format : kFormats)
    {
        INFO(format.name);
        auto plugin = format.load(48000.0, 512);
        CHECK(plugin->getName() == "VX Linebird");
        // The VST3 lists exactly ours, in our order; JUCE's LV2 host sorts them by URI and adds
        // the lv2:enabled port, so there they are found by name.
        const bool inOrder = juce::String(format.name) == "VST3";
        const auto& params = plugin->getParameters();
        if (inOrder)
            CHECK(params.size() == kParameterCount);
        for (int i = 0; i < kParameterCount; ++i)
        {
            const auto& expected = kParameters[i];
            INFO("parameter " << i << " " << expected.name);
            auto* param = inOrder ? params[i] : parameterNamed(*plugin, expected.name);
            REQUIRE(param != nullptr);
            CHECK(param->getName(64) == expected.name);
            CHECK(param->getDefaultValue() == Approx(expected.normalisedDefault).margin(1.0e-4));
            CHECK(param->getValue() == Approx(expected.normalisedDefault).margin(1.0e-4));
            CHECK(param->getText(param->getValue(), 64).startsWith(expected.defaultText));
        }
    }
}

TEST_CASE("the VST3 reports unit labels and choice steps")
{
    auto plugin = loadVst3(48000.0, 512);
    const auto& params = plugin->getParameters();
    CHECK(params[2]->getLabel() == "%");
    CHECK(params[10]->getLabel() == "dB");
    CHECK(params[12]->getLabel() == "ms");
    CHECK(params[13]->getLabel() == "ppm");
    CHECK(params[0]->getLabel().isEmpty());
    CHECK(params[16]->getLabel().isEmpty());
    // JUCE's host gives a VST3 parameter's stepCount plus one: a choice's number of choices.
    for (const auto& [index, choices] :
         {std::pair{1, 7}, std::pair{11, 9}, std::pair{14, 2}, std::pair{15, 2}, std::pair{16, 9}})
    {
        INFO(params[index]->getName(64));
        CHECK(params[index]->getNumSteps() == choices);
    }
}

TEST_CASE("the hosted plug-ins report one frame of latency")
{
    for (const auto& format : kFormats)
    {
        // One frame: 1024 samples up to 60 kHz, 2048 above it, at the edge and at the extremes too.
        for (const auto& [rate, latency] :
             {std::pair{8000.0, 1024}, std::pair{48000.0, 1024}, std::pair{60000.0, 1024},
              std::pair{60001.0, 2048}, std::pair{96000.0, 2048}, std::pair{384000.0, 2048}})
        {
            INFO(format.name << " at " << rate);
            auto plugin = format.load(rate, 512);
            runOneBlock(*plugin, rate);
            CHECK(plugin->getLatencySamples() == latency);
            plugin->releaseResources();
        }
    }
}

TEST_CASE("the hosted plug-ins load the real codecs from their bundles only when one is chosen, and tell the "
          "host of its latency")
{
    const auto loaded = [](const juce::String& part, const juce::File& under = {})
    {
        const auto objects = hosted::loadedObjects();
        return std::any_of(objects.begin(), objects.end(),
                           [&](const juce::String& path) {
                               return path.contains(part) &&
                                      (under == juce::File() || juce::File(path).isAChildOf(under));
                           });
    };
    for (const auto& format : kFormats)
    {
        INFO(format.name);
        auto plugin = format.load(48000.0, 512);
        runOneBlock(*plugin, 48000.0);
        CHECK(plugin->getLatencySamples() == 1024);
        const juce::File bundle(format.bundle);
        CHECK_FALSE(loaded("linebird-codecs", bundle));
        if (&format == &kFormats[0])
            CHECK_FALSE((loaded("libgsm") || loaded("libspandsp") || loaded("libopencore")));
        // GSM: a 20-ms packet (960 samples) and 4 to spare, and the resamplers' 4 ms each way (384).
        auto* codec = parameterNamed(*plugin, "Codec");
        REQUIRE(codec != nullptr);
        // Playing on, with no new prepare: the plug-in must tell of the change itself. An LV2
        // carries its latency on a port that the block after the change writes.
        const auto playOn = [&plugin]
        {
            for (int block = 0; block < 2; ++block)
            {
                juce::AudioBuffer<float> buffer(2, 512);
                buffer.clear();
                juce::MidiBuffer midi;
                plugin->processBlock(buffer, midi);
                juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
            }
        };
        // A host's value spans the choices from 0 to 1: GSM is choice 2 of 0 to 8.
        codec->setValueNotifyingHost(2.0f / 8.0f);
        playOn();
        CHECK(plugin->getLatencySamples() == 1348);
        CHECK(loaded("linebird-codecs", bundle));
        codec->setValueNotifyingHost(0.0f);
        playOn();
        CHECK(plugin->getLatencySamples() == 1024);
    }
}

TEST_CASE("the hosted VST3 accepts mono and stereo and refuses mixed layouts")
{
    using Set = juce::AudioChannelSet;
    auto plugin = loadVst3(48000.0, 512);
    CHECK(plugin->checkBusesLayoutSupported({{Set::mono()}, {Set::mono()}}));
    CHECK(plugin->checkBusesLayoutSupported({{Set::stereo()}, {Set::stereo()}}));
    CHECK_FALSE(plugin->checkBusesLayoutSupported({{Set::mono()}, {Set::stereo()}}));
    CHECK_FALSE(plugin->checkBusesLayoutSupported({{Set::stereo()}, {Set::mono()}}));
}

TEST_CASE("state saved by one hosted instance restores into another")
{
    for (const auto& format : kFormats)
    {
        INFO(format.name);
        auto a = format.load(48000.0, 512);
        auto b = format.load(48000.0, 512);
        parameterNamed(*a, "Type")->setValueNotifyingHost(4.0f / 6.0f);
        parameterNamed(*a, "Output")->setValueNotifyingHost(0.25f);
        parameterNamed(*a, "Noise Mode")->setValueNotifyingHost(1.0f);
        // An LV2 plug-in hears of host-side changes in its next run, as in any host.
        runOneBlock(*a, 48000.0);
        juce::MemoryBlock state;
        a->getStateInformation(state);
        REQUIRE(state.getSize() > 0);
        b->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        runOneBlock(*b, 48000.0);
        CHECK(parameterNamed(*b, "Type")->getValue() == Approx(4.0f / 6.0f).margin(1.0e-4));
        CHECK(parameterNamed(*b, "Output")->getValue() == Approx(0.25f).margin(2.0e-3));
        CHECK(parameterNamed(*b, "Noise Mode")->getValue() == Approx(1.0f));
        CHECK(parameterNamed(*b, "Quality")->getValue() == Approx(0.6f).margin(1.0e-4));
    }
}

TEST_CASE("hosted audio at odd block sizes comes out finite and alive")
{
    for (const auto& format : kFormats)
    {
        for (const auto blockSize : {1, 7, 64, 511, 1000})
        {
            INFO(format.name << ", blocks of " << blockSize);
            auto plugin = format.load(48000.0, blockSize);
            plugin->setPlayConfigDetails(2, 2, 48000.0, blockSize);
            plugin->prepareToPlay(48000.0, blockSize);

            juce::Random random(3);
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            double energy = 0.0;
            bool finite = true;
            for (int done = 0; done < 24000; done += blockSize)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample(ch, i,
                                         0.3f * std::sin(0.13f * static_cast<float>(done + i)) +
                                             0.05f * (random.nextFloat() - 0.5f));
                plugin->processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto s = buffer.getSample(ch, i);
                        finite = finite && std::isfinite(s);
                        energy += static_cast<double>(s) * s;
                    }
            }
            CHECK(finite);
            CHECK(energy > 1.0);
            plugin->releaseResources();
        }
    }
}

namespace
{
// 12000 samples of a 300 Hz tone in stereo, played in blocks of 512; returns the left channel.
std::vector<float> playTone(juce::AudioPluginInstance& plugin)
{
    plugin.setPlayConfigDetails(2, 2, 48000.0, 512);
    plugin.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int done = 0; done < 12000; done += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(ch, i, 0.3f * std::sin(0.0393f * static_cast<float>(done + i)));
        plugin.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 512);
    }
    return out;
}
} // namespace

// The choices snap a NaN to a choice of their own, inside the plug-in; the others play their default.
TEST_CASE("a hosted parameter a host sets to no number plays as its default")
{
    for (const auto& format : kFormats)
    {
        auto reference = format.load(48000.0, 512);
        const auto expected = playTone(*reference);
        for (const auto& parameter : kParameters)
        {
            INFO(format.name << ", " << parameter.name);
            auto plugin = format.load(48000.0, 512);
            parameterNamed(*plugin, parameter.name)
                ->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
            const auto out = playTone(*plugin);
            CHECK_THAT(testing::Samples(out), testing::AllFinite());
            const auto isChoice = juce::StringArray{"Bypass", "Type", "Noise Mode"}.contains(parameter.name);
            if (!isChoice)
                CHECK(out == expected);
        }
    }
}

namespace
{
// How far the output is from the input one frame earlier, which is what the plug-in passes when
// bypassed: plays two frames of a sine and compares the second frame of output with the first of
// input.
float differenceFromDelayedInput(juce::AudioPluginInstance& plugin)
{
    constexpr int block = 512;
    constexpr int latency = 1024;
    std::vector<float> input(2 * latency), output(2 * latency);
    for (int i = 0; i < 2 * latency; ++i)
        input[static_cast<size_t>(i)] = 0.25f * std::sin(0.0577f * static_cast<float>(i));

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < 2 * latency; start += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, input.data() + start, block);
        plugin.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + block, output.data() + start);
    }
    float worst = 0.0f;
    for (size_t i = latency; i < output.size(); ++i)
        worst = std::max(worst, std::abs(output[i] - input[i - latency]));
    return worst;
}

// Bypassed, the output is the delayed input to the last bit; the line's output is nowhere near it.
constexpr float kDry = 1.0e-6f;

// A parameter's value in the plug-in's own state inside what the host saves: the plug-in's answer,
// not the host's copy of what it sent. JUCE's VST3 host keeps the component's state as
// MemoryBlock text in the element IComponent; its LV2 host writes the wrapper's StateString.
std::optional<double> storedValue(juce::AudioPluginInstance& plugin, const juce::String& id)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation(saved);
    juce::String encoded;
    if (plugin.getPluginDescription().pluginFormatName == "VST3")
    {
        const auto head =
            juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
        if (head != nullptr)
            if (const auto* component = head->getChildByName("IComponent"))
                encoded = component->getAllSubText();
    }
    else
    {
        encoded = saved.toString()
                      .fromFirstOccurrenceOf("StateString> \"", false, false)
                      .upToFirstOccurrenceOf("\"", false, false);
    }
    juce::MemoryBlock blob;
    if (!blob.fromBase64Encoding(encoded))
        return std::nullopt;
    const auto state =
        juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    if (state == nullptr)
        return std::nullopt;
    for (const auto* param : state->getChildWithTagNameIterator("PARAM"))
        if (param->getStringAttribute("id") == id)
            return param->getDoubleAttribute("value");
    return std::nullopt;
}
} // namespace

TEST_CASE("the VST3 host's bypass switch is the plug-in's own Bypass")
{
    auto plugin = loadVst3(48000.0, 512);
    runOneBlock(*plugin, 48000.0);
    auto* hostBypass = plugin->getBypassParameter();
    REQUIRE(hostBypass != nullptr);
    CHECK(hostBypass == plugin->getParameters()[0]);
    CHECK(hostBypass->getName(64) == "Bypass");

    hostBypass->setValueNotifyingHost(1.0f);
    CHECK(differenceFromDelayedInput(*plugin) < kDry);
    CHECK(storedValue(*plugin, "bypass") == 1.0);

    hostBypass->setValueNotifyingHost(0.0f);
    CHECK(differenceFromDelayedInput(*plugin) > 0.01f);
    CHECK(storedValue(*plugin, "bypass") == 0.0);
    plugin->releaseResources();
}

// JUCE's LV2 wrapper would write its enabled port into a bypass parameter the plug-in named, so
// there the port stays the wrapper's own, and each switch bypasses the line without moving the other.
TEST_CASE("the LV2 host's enabled port and the plug-in's Bypass each bypass without moving the other")
{
    auto plugin = loadLv2(48000.0, 512);
    runOneBlock(*plugin, 48000.0);
    // JUCE's LV2 host turns the lv2:enabled port round into a bypass parameter.
    auto* hostBypass = plugin->getBypassParameter();
    REQUIRE(hostBypass != nullptr);
    auto* bypass = parameterNamed(*plugin, "Bypass");
    REQUIRE(bypass != nullptr);
    REQUIRE(bypass != hostBypass);
    CHECK(differenceFromDelayedInput(*plugin) > 0.01f);

    SECTION("Bypass while the host keeps the plug-in enabled")
    {
        bypass->setValueNotifyingHost(1.0f);
        // Still bypassed after many blocks with the port at "enabled".
        CHECK(differenceFromDelayedInput(*plugin) < kDry);
        CHECK(differenceFromDelayedInput(*plugin) < kDry);
        CHECK(storedValue(*plugin, "bypass") == 1.0);
    }

    SECTION("the host's bypass while Bypass stays Active")
    {
        hostBypass->setValueNotifyingHost(1.0f);
        CHECK(differenceFromDelayedInput(*plugin) < kDry);
        CHECK(storedValue(*plugin, "bypass") == 0.0);
        hostBypass->setValueNotifyingHost(0.0f);
        CHECK(differenceFromDelayedInput(*plugin) > 0.01f);
    }
    plugin->releaseResources();
}

// Saved through these same hosting classes by the build of commit ce10977, before the VST3 named
// its bypass parameter, when JUCE's VST3 wrapper still added a Bypass of its own and kept it in a
// private section at the end of the state: type Walkie, output -6 dB, noise mode Always, bypass on.
TEST_CASE("states saved by the build before the host's bypass became ours still load")
{
    for (const auto& format : kFormats)
    {
        INFO(format.name);
        juce::MemoryBlock saved;
        const auto file =
            juce::File(LINEBIRD_HOST_STATES)
                .getChildFile(juce::String(format.name).toLowerCase() + "-walkie-bypassed.state");
        REQUIRE(file.loadFileAsData(saved));

        auto plugin = format.load(48000.0, 512);
        plugin->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        runOneBlock(*plugin, 48000.0);
        CHECK(parameterNamed(*plugin, "Type")->getValue() == Approx(4.0f / 6.0f).margin(1.0e-4));
        CHECK(parameterNamed(*plugin, "Output")->getValue() == Approx(0.5f).margin(2.0e-3));
        CHECK(parameterNamed(*plugin, "Noise Mode")->getValue() == Approx(1.0f));
        CHECK(parameterNamed(*plugin, "Bypass")->getValue() == Approx(1.0f));
        CHECK(storedValue(*plugin, "bypass") == 1.0);
        CHECK(differenceFromDelayedInput(*plugin) < kDry);
        plugin->releaseResources();
    }
}
