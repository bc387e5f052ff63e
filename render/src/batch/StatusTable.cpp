#include "render/batch/StatusTable.h"

#include "render/files/AtomicFiles.h"

#include "line/LineStatus.h"

#include <array>

namespace linebird::render
{
namespace
{
// A field as the table writes it: quoted, with its quotes doubled, when it holds a comma, a quote or
// a line break.
juce::String quotedField(const juce::String& text)
{
    if (!text.containsAnyOf(",\"\n\r"))
        return text;
    return "\"" + text.replace("\"", "\"\"") + "\"";
}

// The next field of a status table row from `position`, unquoted as the table quotes it; the
// position ends after the comma or line break that ends the field.
juce::String nextField(const std::string& text, size_t& position)
{
    std::string field;
    if (position < text.size() && text[position] == '"')
    {
        for (++position; position < text.size(); ++position)
        {
            if (text[position] == '"' && position + 1 < text.size() && text[position + 1] == '"')
                field += text[++position];
            else if (text[position] == '"')
                break;
            else
                field += text[position];
        }
        ++position;
    }
    const auto end = std::min(text.find_first_of(",\n", position), text.size());
    field += text.substr(position, end - position);
    position = end + 1;
    if (!field.empty() && field.back() == '\r')
        field.pop_back();
    return juce::String::fromUTF8(field.data(), static_cast<int>(field.size()));
}

bool endedLine(const std::string& text, size_t position)
{
    return position > text.size() || text[position - 1] == '\n';
}
} // namespace

bool writeStatusTable(const juce::File& target, const std::vector<LabelledFile>& files, juce::String& error)
{
    return atomicfiles::writeWhole(
        target,
        [&files](juce::OutputStream& out)
        {
            out << "file,start,end,status,label\n";
            for (const auto& file : files)
                for (const auto& frame : *file.frames)
                    out << quotedField(file.output.getFileName()) << ","
                        << juce::String(frame.startSeconds, 6) << "," << juce::String(frame.endSeconds, 6)
                        << "," << frame.status << "," << linebird::linestatus::label(frame.status) << "\n";
        },
        error);
}

StatusTableRows readStatusTable(const std::string& text,
                                const std::function<bool(const juce::String&)>& keepRowsOf)
{
    StatusTableRows read;
    size_t position = std::min(text.find('\n'), text.size()) + 1; // after the header
    while (position < text.size())
    {
        const auto name = nextField(text, position);
        std::array<juce::String, 4> rest;
        for (auto& field : rest)
            if (!endedLine(text, position))
                field = nextField(text, position);
        while (!endedLine(text, position)) // a row with more fields than the table has
            nextField(text, position);
        read.names.insert(name);
        if (keepRowsOf(name))
            read.rows[name].push_back(
                {rest[0].getDoubleValue(), rest[1].getDoubleValue(), rest[2].getIntValue()});
    }
    return read;
}
} // namespace linebird::render
