#include "render/StatusTable.h"

#include "render/Interruption.h"

#include "line/LineStatus.h"

namespace linebird::render
{
namespace
{
juce::String csvField(const juce::String& text)
{
    if (!text.containsAnyOf(",\"\n\r"))
        return text;
    return "\"" + text.replace("\"", "\"\"") + "\"";
}
} // namespace

bool writeStatusTable(const juce::File& target, const std::vector<LabelledFile>& files, juce::String& error)
{
    return interruption::writeWhole(
        target,
        [&files](juce::OutputStream& out)
        {
            out << "file,start,end,status,label\n";
            for (const auto& file : files)
                for (const auto& frame : *file.frames)
                    out << csvField(file.output.getFileName()) << "," << juce::String(frame.startSeconds, 6)
                        << "," << juce::String(frame.endSeconds, 6) << "," << frame.status << ","
                        << linebird::linestatus::label(frame.status) << "\n";
        },
        error);
}
} // namespace linebird::render
