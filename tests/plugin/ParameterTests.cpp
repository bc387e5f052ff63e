/*
 * Checks what a host can learn from the processor without preparing it or playing audio: its
 * parameters, the channel layouts it accepts and its general properties. The expected parameters
 * are written out as literals instead of being taken from the plug-in's declarations, so a change
 * to a declaration fails here until the table is changed too. Table rows and host parameters are
 * paired by position, which makes the order part of what is tested. Each test builds its own
 * processor, so none depends on values another has set.
 */
#include "helpers/Host.h"

#include <catch2/catch.hpp>

using namespace linebird::plugin;

namespace
{
// One row of the table, with range and default in plain units such as dB or percent, not in the
// host's 0 to 1.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float minimum, maximum, interval, defaultValue;
    const char* label;
    int choices; // 0 for a float parameter
};

// The rows stand in host order, and the tests below also use fixed positions such as 8 or 16, so
// inserting a row moves those as well. A choice parameter's range runs from 0 to one less than its
// number of choices: type has 7 choices and ends at 6.
const ExpectedParameter kParameters[] = {
    {"bypass", "Bypass", 0, 1, 1, 0, "", 2},
    {"type", "Type", 0, 6, 1, 1, "", 7},
    {"quality", "Quality", 0, 100, 1, 60, "%", 0},
    {"dropouts", "Dropouts", 0, 100, 1, 0, "%", 0},
    {"gate", "Gate", 0, 100, 1, 40, "%", 0},
    {"leveler", "Leveler", 0, 100, 1, 50, "%", 0},
    {"speaker", "Speaker", 0, 100, 1, 30, "%", 0},
    {"noise", "Noise", 0, 100, 1, 20, "%", 0},
    {"noisemode", "Noise Mode", 0, 1, 1, 0, "", 2},
    {"mix", "Mix", 0, 100, 1, 100, "%", 0},
    {"output", "Output", -24, 12, 0.1f, 0, "dB", 0},
    {"codec", "Codec", 0, 8, 1, 0, "", 9},
    {"jitter", "Jitter", 0, 100, 1, 0, "ms", 0},
    {"drift", "Clock Drift", -100, 100, 1, 0, "ppm", 0},
    {"dtx", "DTX", 0, 1, 1, 0, "", 2},
    {"fec", "FEC", 0, 1, 1, 0, "", 2},
    {"bridge", "Second Codec", 0, 8, 1, 0, "", 9},
};
constexpr int kParameterTotal = static_cast<int>(std::size(kParameters));
} // namespace

TEST_CASE("the host sees seventeen parameters in order with their names, ranges, defaults and units")
{
    LinebirdProcessor processor;
    const auto& params = processor.getParameters();
    // Has to stop the test on a mismatch, since the loop indexes both lists up to the table's
    // length.
    REQUIRE(params.size() == kParameterTotal);

    for (int i = 0; i < kParameterTotal; ++i)
    {
        const auto& expected = kParameters[i];
        INFO("parameter " << i << " " << expected.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        REQUIRE(param != nullptr);
        CHECK(param->getParameterID() == expected.id);
        CHECK(param->getName(64) == expected.name);
        CHECK(param->getLabel() == expected.label);
        const auto& range = param->getNormalisableRange();
        CHECK(range.start == expected.minimum);
        CHECK(range.end == expected.maximum);
        CHECK(range.interval == Approx(expected.interval));
        // The default is stored as a fraction of the range and converted back. For output, 0 dB is
        // 24/36 of the way from -24 to 12, about 0.667.
        CHECK(range.convertFrom0to1(param->getDefaultValue()) == Approx(expected.defaultValue));
        // The raw value is already in plain units and shows that a new processor starts at the
        // default.
        CHECK(processor.apvts.getRawParameterValue(expected.id)->load() == Approx(expected.defaultValue));
        CHECK(param->isAutomatable());
        CHECK_FALSE(param->isMetaParameter());
        if (expected.choices > 0)
            CHECK(dynamic_cast<juce::AudioParameterChoice*>(param)->choices.size() == expected.choices);
    }

    // The order of the names matters, because the parameter's value is an index into them: the
    // default type, 1, means Mobile. The two codec lists agree from index 1 on and differ only in
    // their first entry.
    auto* type = dynamic_cast<juce::AudioParameterChoice*>(params[1]);
    CHECK(type->choices.joinIntoString(",") ==
          "Vintage,Mobile,Internet,Speakerphone,Walkie,AM Radio,Megaphone");
    CHECK(dynamic_cast<juce::AudioParameterChoice*>(params[8])->choices.joinIntoString(",") ==
          "With Signal,Always");
    CHECK(dynamic_cast<juce::AudioParameterChoice*>(params[11])->choices.joinIntoString(",") ==
          "Modelled,G.711,GSM,AMR-NB,AMR-WB,Opus,Speex,G.722,G.729");
    CHECK(dynamic_cast<juce::AudioParameterChoice*>(params[16])->choices.joinIntoString(",") ==
          "None,G.711,GSM,AMR-NB,AMR-WB,Opus,Speex,G.722,G.729");
    // The text comes without a unit, with one decimal for output's 0.1 steps and none for
    // quality's whole ones.
    CHECK(params[10]->getText(params[10]->getValue(), 16) == "0.0");
    CHECK(params[2]->getText(params[2]->getValue(), 16) == "60");

    // Hosts key automation by the version a parameter came with: the first build's eleven, then the
    // codec, then the five of calls over networks.
    for (int i = 0; i < kParameterTotal; ++i)
    {
        INFO(kParameters[i].id);
        // Position 11 is codec, and positions 12 to 16 run from jitter to bridge.
        CHECK(params[i]->getVersionHint() == (i < 11 ? 1 : i == 11 ? 2 : 3));
    }
}

TEST_CASE("values between steps snap to the parameter's grid")
{
    testing::Host host;
    host.set("output", 3.14f);
    host.set("quality", 42.6f);
    // Steps count from the range's start: 3.14 is 271.4 steps of 0.1 above -24, so it snaps to
    // step 271, which is 3.1. That has no exact float form, hence Approx, while the whole number
    // 43 can be compared directly.
    CHECK(host.processor->apvts.getRawParameterValue("output")->load() == Approx(3.1f));
    CHECK(host.processor->apvts.getRawParameterValue("quality")->load() == 43.0f);
}

TEST_CASE("only matching mono or stereo layouts are accepted")
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Matching input and output is not enough: 5.1, quadraphonic and disabled buses are refused
    // even when both sides are the same.
    const Case cases[] = {
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), false},
        {Set::stereo(), Set::mono(), false},
        {Set::disabled(), Set::disabled(), false},
        {Set::create5point1(), Set::create5point1(), false},
        {Set::quadraphonic(), Set::quadraphonic(), false},
    };
    LinebirdProcessor processor;
    for (const auto& c : cases)
    {
        INFO(c.in.getDescription() << " -> " << c.out.getDescription());
        CHECK(processor.checkBusesLayoutSupported({{c.in}, {c.out}}) == c.accepted);
    }
}

TEST_CASE("host-facing properties: name, one unnamed program, no MIDI, an editor, the tail")
{
    LinebirdProcessor processor;
    CHECK(processor.getName() == "VX Linebird");
    CHECK(processor.getNumPrograms() == 1);
    // Selecting a program that does not exist leaves the current one at 0, and asking for the name
    // of one out of range gives an empty string.
    processor.setCurrentProgram(3);
    CHECK(processor.getCurrentProgram() == 0);
    CHECK(processor.getProgramName(5).isEmpty());
    CHECK_FALSE(processor.acceptsMidi());
    CHECK_FALSE(processor.producesMidi());
    CHECK_FALSE(processor.isMidiEffect());
    CHECK(processor.hasEditor());
    CHECK(processor.getTailLengthSeconds() == 0.1);
    CHECK(processor.getBusCount(true) == 1);
    CHECK(processor.getBus(true, 0)->getName() == "Input");
    CHECK(processor.getBus(false, 0)->getName() == "Output");
    // No block has been processed yet, so these are the values a reader finds before playback
    // starts.
    CHECK(processor.outputLevelDb.load() == -100.0f);
    CHECK(processor.lineStatus.load() == 0);
    CHECK(processor.callSeconds.load() == 0.0);
}
