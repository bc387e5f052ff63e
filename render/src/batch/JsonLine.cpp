#include "render/batch/JsonLine.h"

#include <set>
#include <vector>

namespace linebird::render
{
namespace jsonline
{
namespace
{
// Counts the brackets outside strings. A closing bracket with none open is a syntax error the
// parser stops at, so the count never runs below the depth the parser reaches.
bool nestedWithin(std::string_view text, int deepest)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (const auto c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > deepest)
            return false;
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

// The parser's own reason without the text it last read, which can be any length.
juce::String reasonOf(const nlohmann::json::parse_error& failure)
{
    auto reason = juce::String(failure.what()).fromFirstOccurrenceOf("column", false, false);
    reason =
        reason.fromFirstOccurrenceOf(": ", false, false).upToFirstOccurrenceOf("; last read", false, false);
    if (reason.isEmpty() || reason.length() > 100)
        reason = "syntax error";
    return reason + " at byte " + juce::String(static_cast<juce::int64>(failure.byte));
}

juce::String shortened(const juce::String& text)
{
    constexpr int longest = 40;
    juce::String shown;
    for (auto p = text.getCharPointer(); !p.isEmpty() && shown.length() < longest; ++p)
        shown += *p < 0x20 ? juce::juce_wchar('?') : *p;
    return text.length() > longest ? shown + "..." : shown;
}
} // namespace

std::optional<Json> parse(std::string_view text, juce::String& error)
{
    if (!nestedWithin(text, kDeepest))
    {
        error = "nested more than " + juce::String(kDeepest) + " levels deep";
        return std::nullopt;
    }
    std::vector<std::set<std::string>> keysOfOpenObjects;
    std::string repeatedKey;
    const Json::parser_callback_t noRepeatedKeys = [&](int, Json::parse_event_t event, Json& parsed)
    {
        if (event == Json::parse_event_t::object_start)
            keysOfOpenObjects.emplace_back();
        else if (event == Json::parse_event_t::object_end && !keysOfOpenObjects.empty())
            keysOfOpenObjects.pop_back();
        else if (event == Json::parse_event_t::key && !keysOfOpenObjects.empty() && repeatedKey.empty() &&
                 !keysOfOpenObjects.back().insert(parsed.get<std::string>()).second)
            repeatedKey = parsed.get<std::string>();
        return true;
    };
    try
    {
        auto value = Json::parse(text.begin(), text.end(), noRepeatedKeys);
        if (repeatedKey.empty())
            return value;
        error = "the key \"" +
                shortened(juce::String::fromUTF8(repeatedKey.data(), static_cast<int>(repeatedKey.size()))) +
                "\" appears twice";
    }
    catch (const nlohmann::json::parse_error& failure)
    {
        error = "not JSON: " + reasonOf(failure);
    }
    catch (const nlohmann::json::exception&) // a number beyond what a double holds
    {
        error = "not JSON: a number out of range";
    }
    return std::nullopt;
}

std::string toText(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

juce::String textOf(const Json& string)
{
    const auto& bytes = string.get_ref<const std::string&>();
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

Json fromText(const juce::String& text)
{
    return text.toStdString();
}

juce::String described(const Json& value)
{
    if (value.is_object())
        return "an object";
    if (value.is_array())
        return "a list";
    if (value.is_string())
        return "the text \"" + shortened(textOf(value)) + "\"";
    return shortened(juce::String(toText(value)));
}

Json fromVar(const juce::var& value)
{
    if (auto* object = value.getDynamicObject())
    {
        auto json = Json::object();
        for (const auto& [name, property] : object->getProperties())
            json[name.toString().toStdString()] = fromVar(property);
        return json;
    }
    if (value.isString())
        return fromText(value.toString());
    if (value.isBool())
        return static_cast<bool>(value);
    if (value.isInt() || value.isInt64())
        return static_cast<juce::int64>(value);
    if (value.isDouble())
        return static_cast<double>(value);
    return nullptr;
}

juce::var toVar(const Json& value)
{
    if (value.is_object())
    {
        auto* object = new juce::DynamicObject;
        for (const auto& [name, property] : value.items())
            object->setProperty(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())),
                                toVar(property));
        return object;
    }
    if (value.is_string())
        return textOf(value);
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return value.get<juce::int64>();
    if (value.is_number())
        return value.get<double>();
    return {};
}
} // namespace jsonline
} // namespace linebird::render
