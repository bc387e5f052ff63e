/*
 * Writes the line status of each frame of the rendered files as a CSV table, by way of a temporary
 * file that is moved into place once complete.
 */
#include "StatusTable.h"

#include "Interruption.h"

#include "product/line/LineStatus.h"

namespace
{
const char* labelOf(int status)
{
    switch (status)
    {
    case linestatus::silenced:
        return "signal lost";
    case linestatus::garbled:
        return "poor connection";
    default:
        return "on call";
    }
}

// Quotes a field only when it needs it, doubling the quotes inside: a,"b" becomes "a,""b""".
juce::String csvField(const juce::String& text)
{
    if (!text.containsAnyOf(",\"\n\r"))
        return text;
    return "\"" + text.replace("\"", "\"\"") + "\"";
}
} // namespace

bool writeStatusTable(const juce::File& target, const std::vector<LabelledFile>& files, juce::String& error)
{
    const auto temporary = target.getSiblingFile("." + target.getFileName() + ".part");
    bool written = false;
    if (auto out = interruption::createTemporary(temporary))
    {
        *out << "file,start,end,status,label\n";
        // frames must not be null. A file with no frames adds no rows.
        for (const auto& file : files)
            for (const auto& frame : *file.frames)
                *out << csvField(file.output.getFileName()) << "," << juce::String(frame.startSeconds, 6)
                     << "," << juce::String(frame.endSeconds, 6) << "," << frame.status << ","
                     << labelOf(frame.status) << "\n";
        out->flush();
        written = out->getStatus().wasOk();
    }
    // The stream was closed at the end of the block above. A failed write skips the move and so
    // leaves an existing table alone.
    written = written && temporary.moveFileTo(target);
    temporary.deleteFile();
    interruption::forget(temporary);
    if (!written)
        error = "cannot write " + target.getFullPathName();
    return written;
}
