#include "render/batch/PacketLog.h"

#include "render/batch/CsvFields.h"
#include "render/files/AtomicFiles.h"

#include "line/codecs/VoiceCodec.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace linebird::render
{
namespace
{
using linebird::LinkState;
using linebird::PacketFate;
using linebird::PacketHit;

const char* nameOf(LinkState link) noexcept
{
    switch (link)
    {
    case LinkState::poor:
        return "poor";
    case LinkState::lost:
        return "lost";
    case LinkState::good:
        break;
    }
    return "good";
}

const char* nameOf(PacketFate fate) noexcept
{
    switch (fate)
    {
    case PacketFate::lost:
        return "lost";
    case PacketFate::damaged:
        return "damaged";
    case PacketFate::unsent:
        return "unsent";
    case PacketFate::delivered:
        break;
    }
    return "delivered";
}

// A codec that names no classes of its own has them named by rank.
using ClassNames = std::array<const char*, 3>;

linebird::CodecChoice codecOf(const LineSetup& setup)
{
    auto line = linebird::LineSettings::defaults();
    applySettings(line, setup.presetState, setup.settings);
    return linebird::codecChoiceFrom(line[linebird::Param::codec]);
}

ClassNames classNamesOf(const LineSetup& setup)
{
    const auto codec = codecOf(setup);
    ClassNames names{"A", "B", "C"};
    if (codec == linebird::CodecChoice::modelled)
        return names;
    const auto& own = linebird::traitsOf(codec).bitClassNames;
    for (size_t i = 0; i < names.size(); ++i)
        if (own[i] != nullptr && *own[i] != 0)
            names[i] = own[i];
    return names;
}

juce::String nameOf(PacketHit hit, const ClassNames& classes)
{
    if (hit == PacketHit::none)
        return {};
    if (hit == PacketHit::late)
        return "late";
    return classes[static_cast<size_t>(hit)];
}

// Times as the status table gives them, to the microsecond; any double prints in full.
juce::String secondsText(double seconds)
{
    std::array<char, 400> text{};
    const auto length = std::snprintf(text.data(), text.size(), "%.6f", seconds);
    return juce::String(text.data(),
                        static_cast<size_t>(juce::jlimit(0, static_cast<int>(text.size()) - 1, length)));
}

double secondsOf(const juce::String& field)
{
    return std::strtod(field.toRawUTF8(), nullptr);
}

// A time not known is an empty field, and an empty field a time not known.
juce::String timeText(double value)
{
    return std::isnan(value) ? juce::String() : secondsText(value);
}

double timeOf(const juce::String& field)
{
    return field.isEmpty() ? PacketTimes::kUnknown : secondsOf(field);
}

bool sameTime(double a, double b) noexcept
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameTimes(const PacketTimes& a, const PacketTimes& b) noexcept
{
    return sameTime(a.voiceSeconds, b.voiceSeconds) && sameTime(a.sentSeconds, b.sentSeconds) &&
           sameTime(a.arrivedSeconds, b.arrivedSeconds) && sameTime(a.stretch, b.stretch);
}

juce::String timesText(const PacketTimes& times)
{
    return timeText(times.voiceSeconds) + "," + timeText(times.sentSeconds) + "," +
           timeText(times.arrivedSeconds) + "," + timeText(times.stretch);
}

// A log's rows have the times after the record's eight fields when its header names them.
constexpr int kRecordFields = 8, kLoggedFields = 12;

int fieldsOfRows(const std::string& text)
{
    size_t position = 0;
    int fields = 1;
    for (csvfields::next(text, position); !csvfields::endedRow(text, position);
         csvfields::next(text, position))
        ++fields;
    return fields >= kLoggedFields ? kLoggedFields : kRecordFields;
}

PacketTimes timesOf(const juce::StringArray& fields)
{
    return {timeOf(fields[kRecordFields]), timeOf(fields[kRecordFields + 1]),
            timeOf(fields[kRecordFields + 2]), timeOf(fields[kRecordFields + 3])};
}

// Out of range, the nearest end: a hand-edited log reads without overflow.
juce::String decoderOf(const linebird::PacketRecord& record)
{
    return record.concealed    ? "concealed"
           : record.rebuilt    ? "rebuilt"
           : record.recovering ? "recovering"
                               : "decoded";
}

juce::int64 indexOf(const juce::String& field)
{
    return std::strtoll(field.toRawUTF8(), nullptr, 10);
}
} // namespace

bool logsPackets(const LineSetup& setup)
{
    return codecOf(setup) != linebird::CodecChoice::modelled;
}

bool PacketLogRow::operator==(const PacketLogRow& other) const noexcept
{
    return packet == other.packet && startSeconds == other.startSeconds && endSeconds == other.endSeconds &&
           link == other.link && fate == other.fate && hit == other.hit && decoder == other.decoder &&
           sameTimes(times, other.times);
}

std::vector<PacketLogRow> packetLogRows(const std::vector<PacketRow>& packets, const LineSetup& setup)
{
    if (packets.empty())
        return {};
    const auto classes = classNamesOf(setup);
    std::vector<PacketLogRow> rows;
    rows.reserve(packets.size());
    for (const auto& [start, end, record, times] : packets)
        rows.push_back({record.index, start, end, nameOf(record.link), nameOf(record.fate),
                        nameOf(record.hit, classes), decoderOf(record), times});
    return rows;
}

void writePacketLogHeader(juce::OutputStream& out)
{
    out << "file,packet,start,end,link,fate,hit,decoder,voice,sent,arrived,stretch\n";
}

void writePacketRows(juce::OutputStream& out, const LoggedFile& file)
{
    const auto name = csvfields::quoted(file.name);
    for (const auto& row : *file.rows)
        out << name << "," << juce::String(row.packet) << "," << secondsText(row.startSeconds) << ","
            << secondsText(row.endSeconds) << "," << csvfields::quoted(row.link) << ","
            << csvfields::quoted(row.fate) << "," << csvfields::quoted(row.hit) << ","
            << csvfields::quoted(row.decoder) << "," << timesText(row.times) << "\n";
}

bool writePacketLog(const juce::File& target, const std::vector<LoggedFile>& files, juce::String& error)
{
    return atomicfiles::writeWhole(
        target,
        [&files](juce::OutputStream& out)
        {
            writePacketLogHeader(out);
            for (const auto& file : files)
                writePacketRows(out, file);
        },
        error);
}

PacketLogRows readPacketLog(const std::string& text,
                            const std::function<bool(const juce::String&)>& keepRowsOf)
{
    PacketLogRows read;
    csvfields::forEachRow(text, static_cast<size_t>(fieldsOfRows(text)),
                          [&](const juce::StringArray& fields)
                          {
                              const auto& name = fields[0];
                              read.names.insert(name);
                              if (keepRowsOf(name))
                                  read.rows[name].push_back({indexOf(fields[1]), secondsOf(fields[2]),
                                                             secondsOf(fields[3]), fields[4], fields[5],
                                                             fields[6], fields[7], timesOf(fields)});
                          });
    return read;
}
} // namespace linebird::render
