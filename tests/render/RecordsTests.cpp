#include "ScratchFolder.h"
#include "render/batch/Manifest.h"
#include "render/batch/PacketLog.h"
#include "render/batch/StatusTable.h"
#include "render/run/LineRun.h"
#include "render/run/StateBlob.h"

#include "line/state/FactoryPresets.h"

#include <catch2/catch.hpp>

using namespace linebird::render;

namespace
{
std::string textOf(const juce::File& file)
{
    juce::String error;
    return *manifest::load(file, error);
}

bool keepEvery(const juce::String&)
{
    return true;
}
} // namespace

// A resumed run carries the rows of the files it keeps over from the table the run before wrote:
// read back and written again, the table must come out byte for byte, whatever the file names hold.
TEST_CASE("the status table reads back what it wrote, and writes it again the same")
{
    ScratchFolder folder;
    const std::vector<FrameStatus> first{{0.0, 0.010667, 0}, {0.010667, 0.021333, 1}, {0.021333, 0.025, 2}};
    const std::vector<FrameStatus> second{{0.0, 3600.000001, 2}};
    const std::vector<juce::String> names{"plain.wav", "a, b.wav", "say \"hi\".wav", "two\nlines.wav",
                                          juce::String::fromUTF8("\xf0\x9f\x8e\xa4.wav")};
    std::vector<LabelledFile> files;
    for (const auto& name : names)
        files.push_back({name, files.size() % 2 == 0 ? &first : &second});
    juce::String error;
    REQUIRE(writeStatusTable(folder / "s.csv", files, error));

    const auto read = readStatusTable(textOf(folder / "s.csv"), keepEvery);
    CHECK(read.names == std::set<juce::String>(names.begin(), names.end()));
    std::vector<LabelledFile> again;
    for (const auto& file : files)
    {
        const auto& name = file.name;
        REQUIRE(read.rows.count(name) == 1);
        const auto& rows = read.rows.at(name);
        REQUIRE(rows.size() == file.frames->size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            CHECK(rows[i].startSeconds == Approx((*file.frames)[i].startSeconds).margin(1e-9));
            CHECK(rows[i].endSeconds == Approx((*file.frames)[i].endSeconds).margin(1e-9));
            CHECK(rows[i].status == (*file.frames)[i].status);
        }
        again.push_back({file.name, &rows});
    }
    REQUIRE(writeStatusTable(folder / "again.csv", again, error));
    CHECK(textOf(folder / "again.csv") == textOf(folder / "s.csv"));
}

TEST_CASE("the status table reader keeps the rows asked for and knows every name")
{
    const std::string text = "file,start,end,status,label\r\n"
                             "a.wav,0.000000,0.010000,1,poor connection\r\n"
                             "b.wav,0.000000,0.010000,2,signal lost,an extra field\r\n"
                             "b.wav,0.010000,0.020000,0,on call\r\n"
                             "c.wav,0.000000\r\n";
    const auto read = readStatusTable(text, [](const juce::String& name) { return name == "b.wav"; });
    CHECK(read.names == std::set<juce::String>{"a.wav", "b.wav", "c.wav"});
    REQUIRE(read.rows.size() == 1);
    const auto& rows = read.rows.at("b.wav");
    REQUIRE(rows.size() == 2);
    CHECK(rows[0].status == 2);
    CHECK(rows[1].startSeconds == Approx(0.01));
    CHECK(rows[1].status == 0);
}

// The packet log is carried over the same way, and a hand-edited log reads without harm: fields may
// hold the quoting's own characters and a line may end in a carriage return.
TEST_CASE("the packet log reads back what it wrote, and writes it again the same")
{
    ScratchFolder folder;
    constexpr auto never = PacketTimes::kUnknown;
    const std::vector<PacketLogRow> first{
        {0, 0.0, 0.016, "good", "delivered", "", "decoded", {-0.004, 0.02, 0.061234, 0.8}},
        {1, 0.016, 0.036, "poor", "damaged", "Ia", "concealed", {0.016, 0.04, never, 1.25}},
        {2, 0.036, 0.040123, "lost", "lost", "", "concealed"},
        {3, 0.040123, 0.06, "good", "delivered", "", "recovering", {0.056, 0.08, 1e300, 2.0}}};
    const std::vector<PacketLogRow> second{
        {9223372036854775807, 3600.0, 3600.000001, "po,or", "\"x\"", "late\r", "de,coded"}};
    const std::vector<juce::String> names{"plain.wav",      "a, b.wav",
                                          "say \"hi\".wav", "two\nlines.wav",
                                          "return\r.wav",   juce::String::fromUTF8("\xf0\x9f\x8e\xa4.wav")};
    std::vector<LoggedFile> files;
    for (const auto& name : names)
        files.push_back({name, files.size() % 2 == 0 ? &first : &second});
    juce::String error;
    REQUIRE(writePacketLog(folder / "p.csv", files, error));

    const auto read = readPacketLog(textOf(folder / "p.csv"), keepEvery);
    CHECK(read.names == std::set<juce::String>(names.begin(), names.end()));
    std::vector<LoggedFile> again;
    for (const auto& file : files)
    {
        const auto& name = file.name;
        REQUIRE(read.rows.count(name) == 1);
        CHECK(read.rows.at(name) == *file.rows);
        again.push_back({file.name, &read.rows.at(name)});
    }
    REQUIRE(writePacketLog(folder / "again.csv", again, error));
    CHECK(textOf(folder / "again.csv") == textOf(folder / "p.csv"));

    const std::string edited = "file,packet,start,end,link,fate,hit,decoder\r\n"
                               "a.wav,4,0.080000,0.100000,poor,damaged,B,decoded,an extra field\r\n"
                               "a.wav,5,0.100000,0.120000,lost,lost,,concealed\r\n"
                               "b.wav,0,0.000000\r\n"
                               "\xf0.wav,1\r\n" // not UTF-8: a byte a character
                               "a.wav,\"6";
    const auto hand = readPacketLog(edited, [](const juce::String& name) { return name == "a.wav"; });
    CHECK(hand.names == std::set<juce::String>{"a.wav", "b.wav",
                                               juce::String::charToString(juce::juce_wchar(0xf0)) + ".wav"});
    REQUIRE(hand.rows.size() == 1);
    CHECK(hand.rows.at("a.wav") ==
          std::vector<PacketLogRow>{{4, 0.08, 0.1, "poor", "damaged", "B", "decoded"},
                                    {5, 0.1, 0.12, "lost", "lost", "", "concealed"},
                                    {6, 0.0, 0.0, "", "", "", ""}});

    // Once the header names the times, a row's times are read, an empty one as not known.
    const std::string timed = "file,packet,start,end,link,fate,hit,decoder,voice,sent,arrived,stretch\n"
                              "a.wav,4,0.080000,0.100000,good,delivered,,decoded,0.076,0.1,0.15,0.8,extra\n"
                              "a.wav,5,0.100000,0.120000,lost,lost,,concealed,0.096,0.12,,1\n"
                              "a.wav,6,0.120000,0.140000,good,delivered,,decoded,0.116\n";
    CHECK(
        readPacketLog(timed, keepEvery).rows.at("a.wav") ==
        std::vector<PacketLogRow>{{4, 0.08, 0.1, "good", "delivered", "", "decoded", {0.076, 0.1, 0.15, 0.8}},
                                  {5, 0.1, 0.12, "lost", "lost", "", "concealed", {0.096, 0.12, never, 1.0}},
                                  {6, 0.12, 0.14, "good", "delivered", "", "decoded", {0.116}}});
}

namespace
{
class Silence final : public BlockSource
{
public:
    std::optional<int> read(juce::AudioBuffer<float>& buffer, juce::String&) override
    {
        const auto count = std::min(buffer.getNumSamples(), remaining);
        remaining -= count;
        return count;
    }
    std::optional<juce::int64> claimedLength() const noexcept override { return std::nullopt; }

private:
    int remaining = 2400;
};

class Discard final : public BlockSink
{
public:
    bool write(const juce::AudioBuffer<float>&, int, int, juce::String&) override { return true; }
};

// Every parameter away from its default: the last choice, or the end of the range the default is
// not at.
std::vector<ParameterSetting> everyParameterMoved()
{
    std::vector<ParameterSetting> settings;
    for (const auto& param : linebird::parameters())
    {
        const auto value = param.isChoice()                  ? static_cast<float>(param.choices.size() - 1)
                           : param.defaultValue == param.end ? param.start
                                                             : param.end;
        settings.push_back({param.id, value});
    }
    return settings;
}

linebird::LineSettings played(const juce::MemoryBlock& presetState,
                              const std::vector<ParameterSetting>& settings)
{
    auto line = linebird::LineSettings::defaults();
    applySettings(line, presetState, settings);
    return line;
}
} // namespace

// --from-manifest renders again what a manifest records: the line as it played, parameter for
// parameter, though the manifest holds no preset and no --set, only the values the line played.
TEST_CASE("a manifest line gives back the line its file played, every parameter and setting")
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock presetState;
        std::vector<ParameterSetting> settings;
    };
    const auto c = GENERATE(values<Case>({
        {"every parameter moved", {}, everyParameterMoved()},
        {"a factory preset with a setting over it",
         stateblob::blobOf(linebird::factoryPresets().back().lineSettings()),
         {{"noise", -20.0f}}},
    }));
    INFO(c.what);
    ScratchFolder folder;
    RenderJob job{folder / "in/a.wav", folder / "out/a.wav",
                  LineSetup{c.presetState, c.settings, -9, 97, true}, 16};
    std::atomic<float> progress{0.0f};
    Silence source;
    Discard sink;
    juce::String error;
    const auto run = renderSource(job.line, source, sink, 1, 48000.0, progress, error);
    REQUIRE(run);
    const RenderedFile result{
        true, {}, 48000.0, 0.05, run->frames, run->parameters, run->codecFrames, run->call, run->packets};

    const auto line = manifest::lineOf(job, result);
    const auto jobs = manifest::jobsOf(line, manifest::Reading{"m.jsonl", folder / "", {}}, error);
    INFO(error);
    REQUIRE(jobs);
    REQUIRE(jobs->size() == 1);
    const auto& back = jobs->front();
    CHECK(back.input == job.input);
    CHECK(back.output == job.output);
    CHECK(back.line.seed == job.line.seed);
    CHECK(back.line.blockSize == job.line.blockSize);
    CHECK(back.line.keepTail == job.line.keepTail);
    CHECK(back.bits == job.bits);
    const auto expected = played(c.presetState, c.settings);
    const auto recorded = played({}, back.line.settings);
    for (const auto& param : linebird::parameters())
    {
        INFO(param.id);
        CHECK(recorded[param.param] == expected[param.param]);
    }
}
