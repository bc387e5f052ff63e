#include "render/files/InputChecks.h"

#include <ogg/ogg.h>

#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace linebird::render
{
namespace
{
juce::uint32 littleEndian16(const unsigned char* bytes)
{
    return static_cast<juce::uint32>(bytes[0] | bytes[1] << 8);
}

juce::uint32 littleEndian32(const unsigned char* bytes)
{
    return littleEndian16(bytes) | littleEndian16(bytes + 2) << 16;
}

// The start of the fmt chunk, found by walking the chunks before the audio (a few at most: ds64,
// JUNK, bext, LIST).
std::optional<std::vector<unsigned char>> wavFmtChunk(int fd)
{
    off_t at = 12; // after "RIFF", the size and "WAVE"
    for (int chunk = 0; chunk < 64; ++chunk)
    {
        unsigned char header[8];
        if (::pread(fd, header, sizeof(header), at) != sizeof(header) || std::memcmp(header, "data", 4) == 0)
            return std::nullopt;
        const auto size = littleEndian32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0)
        {
            std::vector<unsigned char> body(std::min<size_t>(size, 40));
            if (::pread(fd, body.data(), body.size(), at + 8) != static_cast<ssize_t>(body.size()))
                return std::nullopt;
            return body;
        }
        at += 8 + static_cast<off_t>(size) + (size & 1);
    }
    return std::nullopt;
}

juce::String channelsText(juce::uint32 channels)
{
    return channels == 1 ? "mono" : juce::String(channels) + "-channel";
}
} // namespace

namespace inputchecks
{
juce::String wavHeaderContradiction(int fd)
{
    const auto fmt = wavFmtChunk(fd);
    if (!fmt || fmt->size() < 16)
        return {}; // libsndfile has judged what it could read
    const auto* field = fmt->data();
    auto formatTag = littleEndian16(field);
    const auto channels = littleEndian16(field + 2), rate = littleEndian32(field + 4);
    const auto byteRate = littleEndian32(field + 8), blockAlign = littleEndian16(field + 12);
    const auto bits = littleEndian16(field + 14);
    if (formatTag == 0xFFFE && fmt->size() >= 26) // WAVEX: the format is the sub-format's first two bytes
        formatTag = littleEndian16(field + 24);
    // Integer, float, A-law and mu-law samples follow one another whole; a compressed format's
    // block is a unit of its own.
    if (formatTag != 1 && formatTag != 3 && formatTag != 6 && formatTag != 7)
        return {};
    const auto frameBytes = channels * ((bits + 7) / 8);
    if (blockAlign != frameBytes)
        return "has a header that contradicts itself: " + juce::String(bits) + "-bit " +
               channelsText(channels) + " frames take " + juce::String(frameBytes) + " bytes, not the " +
               juce::String(blockAlign) + " its block align gives";
    if (byteRate != static_cast<juce::uint64>(rate) * blockAlign)
        return "has a header that contradicts itself: " + juce::String(rate) + " frames a second of " +
               juce::String(blockAlign) + " bytes make " +
               juce::String(static_cast<juce::uint64>(rate) * blockAlign) + " bytes a second, not the " +
               juce::String(byteRate) + " it gives";
    return {};
}

juce::String oggEndProblem(int fd)
{
    // The last page is at most 65,307 bytes, so the file's last 128 KiB hold it and the one before.
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        return {};
    const auto tail = std::min<off_t>(status.st_size, 128 * 1024);
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    auto* buffer = ogg_sync_buffer(&sync, static_cast<long>(tail));
    const auto got = ::pread(fd, buffer, static_cast<size_t>(tail), status.st_size - tail);
    ogg_sync_wrote(&sync, std::max<long>(static_cast<long>(got), 0));
    bool found = false, ended = false;
    ogg_int64_t lastEnd = -1, endBefore = -1;
    for (ogg_page page; const auto result = ogg_sync_pageout(&sync, &page);)
    {
        if (result < 0) // bytes before the first page boundary, or a page that fails its checksum
            continue;
        found = true;
        ended = ogg_page_eos(&page) != 0;
        if (const auto end = ogg_page_granulepos(&page); end != -1) // -1: no packet ends on the page
        {
            endBefore = std::max(endBefore, lastEnd);
            lastEnd = end;
        }
    }
    ogg_sync_clear(&sync);
    if (!found || !ended)
        return "is cut off: its Ogg stream ends without its end-of-stream page";
    if (lastEnd < endBefore)
        return "is damaged: its last Ogg page ends the audio at sample " + juce::String(lastEnd) +
               ", before the page preceding it (" + juce::String(endBefore) + ")";
    return {};
}
} // namespace inputchecks
} // namespace linebird::render
