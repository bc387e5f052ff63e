#pragma once

#include "render/run/LineRun.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace linebird::render
{
// One packet of a real codec as the packet log gives it: its index, its slot in the output in
// seconds, the link it crossed (good, poor, lost), its fate (delivered, lost, damaged, or unsent:
// kept back in a pause by the codec's DTX), where it was hit (nothing, the codec's name for a
// sensitivity class, or late) and what the decoder did with it: "decoded", "concealed",
// "recovering" (decoded soon after a concealed packet, while the loss is still heard) or "rebuilt"
// (missing, and rebuilt from the copy the next packet carried)); then where its voice went, NaN for what a
// log from before such times does not know.
struct PacketLogRow
{
    juce::int64 packet = 0;
    double startSeconds = 0.0, endSeconds = 0.0;
    juce::String link, fate, hit, decoder;
    PacketTimes times{};

    bool operator==(const PacketLogRow& other) const noexcept;
};

// Whether a render of the setup has packets to log: it plays a real codec.
bool logsPackets(const LineSetup& setup);

// The log's rows of a render's packets, in the words of the codec the setup plays.
std::vector<PacketLogRow> packetLogRows(const std::vector<PacketRow>& packets, const LineSetup& setup);

struct LoggedFile
{
    juce::String name; // the output as the records name it (BatchPlan::recordName)
    const std::vector<PacketLogRow>* rows;
};

// One row per packet of every rendered file: file,packet,start,end,link,fate,hit,decoder and the
// times voice,sent,arrived,stretch, a field left empty for a time not known. A file the
// modelled codec carried has no packets and so no rows. Written under a temporary name and renamed
// when complete.
bool writePacketLog(const juce::File& target, const std::vector<LoggedFile>& files, juce::String& error);
// The same a part at a time, for a batch whose rows are made as they are written: the header, then
// each file's rows.
void writePacketLogHeader(juce::OutputStream& out);
void writePacketRows(juce::OutputStream& out, const LoggedFile& file);

// A packet log as an earlier run wrote it: the names of the files it has rows for, and the rows of
// the names `keepRowsOf` asks for, as they were written. A row with more fields than the log has is
// read for the ones it should have; one of a log from before the times, without them.
struct PacketLogRows
{
    std::set<juce::String> names;
    std::map<juce::String, std::vector<PacketLogRow>> rows;
};
PacketLogRows readPacketLog(const std::string& text,
                            const std::function<bool(const juce::String&)>& keepRowsOf);
} // namespace linebird::render
