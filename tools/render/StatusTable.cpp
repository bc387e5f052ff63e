#include "StatusTable.h"

namespace
{
const char* labelOf(int status)
{
    static const char* const labels[] = {"on call", "signal lost", "poor connection"};
    return labels[juce::jlimit(0, 2, status)];
}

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
    {
        juce::FileOutputStream out(temporary);
        if (out.openedOk() && out.setPosition(0) && out.truncate().wasOk())
        {
            out << "file,start,end,status,label\n";
            for (const auto& file : files)
                for (const auto& frame : *file.frames)
                    out << csvField(file.output.getFileName()) << "," << juce::String(frame.startSeconds, 6)
                        << "," << juce::String(frame.endSeconds, 6) << "," << frame.status << ","
                        << labelOf(frame.status) << "\n";
            out.flush();
            written = out.getStatus().wasOk();
        }
    }
    if (!written || !temporary.moveFileTo(target))
    {
        temporary.deleteFile();
        error = "cannot write " + target.getFullPathName();
        return false;
    }
    return true;
}
