// The renderer and the Python module run the line without the plug-in: they take a setting, load a
// preset and save one with the line's own code. These tests hold that code to what the plug-in's
// processor does with the same input, bit for bit.

#include "helpers/Parameters.h"
#include "line/state/Parameters.h"
#include "line/state/StoredState.h"
#include "plugin/Processor.h"
#include "render/run/StateBlob.h"

#include <catch2/catch.hpp>

#include <cstring>

using namespace linebird::plugin;

using namespace linebird::render;

using namespace linebird;

namespace
{
// Compares the stored bytes, so it is stricter than ==: 0.0f and -0.0f count as different, while
// two NaNs with the same bits count as equal.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Values a host or a typed setting may send: on the grid, between steps, at and beyond the ends.
std::vector<float> valuesToTry(const ParameterDeclaration& param)
{
    // The third and fourth values lie outside the range, so both sides must limit them in the same
    // way.
    std::vector<float> values{param.start, param.end, param.start - 1.0f, param.end + 7.5f,
                              param.defaultValue};
    for (int i = 0; i <= 40; ++i)
    {
        // The sweep cuts the range into 40 parts, and the growing 0.013 offset moves the points
        // off the grid. For a range of 0 to 100, step 1 gives 2.513 and step 40 gives 100.52, just
        // past the end.
        const auto step = static_cast<float>(i);
        values.push_back(param.start + (param.end - param.start) * step / 40.0f + 0.013f * step);
    }
    return values;
}

// Reads the plug-in's current values in plain units, as the engine holds them. The slot comes from
// the Param value, not from the position in the loop, so the result can be indexed like any other
// LineSettings.
LineSettings settingsOf(const LinebirdProcessor& processor)
{
    LineSettings settings{};
    for (const auto& param : parameters())
        settings.values[static_cast<size_t>(param.param)] =
            processor.apvts.getRawParameterValue(param.id)->load();
    return settings;
}

// Uses CHECK rather than REQUIRE, so one run reports every parameter that differs instead of
// stopping at the first.
void requireSameSettings(const LineSettings& engine, const LinebirdProcessor& processor)
{
    const auto plugin = settingsOf(processor);
    for (const auto& param : parameters())
    {
        INFO(param.id << ": engine " << engine[param.param] << ", plug-in " << plugin[param.param]);
        CHECK(sameBits(engine[param.param], plugin[param.param]));
    }
}

juce::MemoryBlock fileBytes(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}
} // namespace

TEST_CASE("the declarations are the host's parameters, and a setting holds what the plug-in holds")
{
    LinebirdProcessor processor;
    const auto& hostParameters = processor.getParameters();
    REQUIRE(hostParameters.size() == kParameterCount);
    requireSameSettings(LineSettings::defaults(), processor);

    for (const auto& param : parameters())
    {
        INFO(param.id);
        // The Param value serves as the index into the host's list, so the enumeration and the
        // host order have to match. The cast is to a reference: a parameter of another kind throws
        // and fails the test.
        const auto& host =
            dynamic_cast<const juce::RangedAudioParameter&>(*hostParameters[static_cast<int>(param.param)]);
        CHECK(host.paramID == param.id);
        CHECK(host.getName(64) == param.name);
        CHECK(host.getLabel() == param.unit);
        CHECK(host.getNormalisableRange().start == param.start);
        CHECK(host.getNormalisableRange().end == param.end);
        CHECK(host.getNormalisableRange().interval == param.interval);
        // The host keeps its default as a number from 0 to 1, so the value that comes back is
        // compared with the snapped default, not with the declared one.
        CHECK(sameBits(host.convertFrom0to1(host.getDefaultValue()), param.snappedDefault()));
        if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&host))
            CHECK(choice->choices == param.choices);

        for (const auto value : valuesToTry(param))
        {
            // The processor is not renewed between values, so each one is set on top of the last.
            testing::setPlain(processor.apvts, param.id, value);
            INFO("set to " << value);
            CHECK(sameBits(param.held(value), testing::plain(processor.apvts, param.id)));
        }
    }
}

TEST_CASE(
    "a state loads into the engine's settings as into the plug-in, over every fuzzer seed and host state")
{
    juce::Array<juce::File> states;
    for (const auto* folder : {LINEBIRD_STATE_CORPUS, LINEBIRD_HOST_STATES})
        states.addArray(juce::File(folder).findChildFiles(juce::File::findFiles, false));
    // A missing or empty folder would leave the loop below with little or nothing to compare and
    // the test would still pass, so a minimum number of files is demanded first.
    REQUIRE(states.size() > 30);

    for (const auto& file : states)
    {
        INFO(file.getFileName());
        const auto blob = fileBytes(file);
        // A new processor for each file keeps the values of one state from showing up in the
        // comparison of the next.
        LinebirdProcessor processor;
        processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));

        // The engine starts from the defaults and stays there when the blob cannot be read. The
        // comparison at the end then requires the plug-in to have kept its defaults too.
        auto settings = LineSettings::defaults();
        const auto state = stateblob::read(blob);
        if (state)
            stateblob::apply(*state, settings);
        // Equal settings alone would not show that one side refused a blob which the other
        // accepted with default values, so the verdicts are compared as well.
        CHECK(state.has_value() ==
              processor.readState(blob.getData(), static_cast<int>(blob.getSize())).isValid());
        requireSameSettings(settings, processor);
    }
}

TEST_CASE("the engine saves a state byte for byte as the plug-in does")
{
    LinebirdProcessor processor;
    auto settings = LineSettings::defaults();
    // The moves add up: each save also contains the earlier ones. 17.4 lies between the whole
    // steps of quality, so the engine has to snap it as the plug-in does before the saved bytes
    // can match.
    const std::vector<std::pair<Param, float>> moves{
        {Param::type, 4.0f}, {Param::output, -3.3f}, {Param::quality, 17.4f}, {Param::noiseMode, 1.0f}};
    for (const auto& [param, value] : moves)
    {
        testing::setPlain(processor.apvts, declarationOf(param).id, value);
        settings.set(declarationOf(param), value);
        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        CHECK(stateblob::blobOf(settings) == saved);
    }
}

TEST_CASE("the stored state's envelope is the framework's, both ways")
{
    // The accented letters take more than one byte in UTF-8 and the ampersand needs escaping, so a
    // difference in encoding, escaping or a length counted in characters would show.
    const auto xml =
        juce::parseXML("<VXLinebird><PARAM id=\"gate\" value=\"12.5\"/><note>é &amp; ü</note></VXLinebird>");
    REQUIRE(xml != nullptr);
    juce::MemoryBlock framework;
    juce::AudioProcessor::copyXmlToBinary(*xml, framework);
    const auto ours = storedstate::blobOf(*xml);
    CHECK(ours == framework);

    // Cut short, padded, with a length that runs past the data, or without the magic number.
    std::vector<juce::MemoryBlock> blobs{framework, juce::MemoryBlock(framework.getData(), 20),
                                         juce::MemoryBlock(framework.getData(), framework.getSize() - 1)};
    auto longer = framework;
    longer.append("\0\0\0\0", 4);
    blobs.push_back(longer);
    auto lying = framework;
    // Byte 4 is the lowest byte of the little-endian length, so 0xff makes it claim at least 255
    // bytes of text, more than this short document has.
    static_cast<juce::uint8*>(lying.getData())[4] = 0xff;
    blobs.push_back(lying);
    auto foreign = framework;
    static_cast<char*>(foreign.getData())[0] = 'X';
    blobs.push_back(foreign);
    for (const auto& blob : blobs)
    {
        const auto frameworkXml =
            juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
        const auto ourXml = storedstate::xmlOf(blob.getData(), blob.getSize());
        // The test asks only that both readers accept or refuse the same blobs, not which ones. It
        // must stop here on a mismatch, because the framework's pointer is used below once ours is
        // known to be set.
        REQUIRE((frameworkXml == nullptr) == (ourXml == nullptr));
        if (ourXml != nullptr)
            CHECK(ourXml->toString() == frameworkXml->toString());
    }
}
