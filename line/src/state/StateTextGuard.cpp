// This unit guards JUCE 7.0.5's XML parser against the texts it cannot read safely, before a stored
// state reaches it. It can go once the framework's parser reads any text safely.

#include "line/state/StoredState.h"

#include <algorithm>
#include <cctype>

namespace linebird::storedstate
{
namespace
{
// How many bytes the character a lead byte starts takes; 0 for a byte no character starts with.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    return lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
}

// The second byte's range after a lead byte rules out overlong forms, surrogates and code points
// past U+10FFFF.
bool isSecondByteFor(unsigned char lead, unsigned char second)
{
    const unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
    return second >= low && second <= high;
}

// Well-formed UTF-8 as the standard defines it. JUCE's own check also passes a character spelled
// with more bytes than it needs ("\xc0\xad" for '-'), and a name holding one loads, then saves as
// text its parser refuses: the next load of the project would lose every setting.
bool isUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto length = static_cast<size_t>(sequenceLength(lead));
        if (length == 0 || i + length > text.size())
            return false;
        if (length > 1 && !isSecondByteFor(lead, static_cast<unsigned char>(text[i + 1])))
            return false;
        for (auto k = i + 2; k < i + length; ++k)
            if ((static_cast<unsigned char>(text[k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

bool hasInstructionAfterFirstTag(std::string_view text)
{
    const auto firstTagEnd = text.find('>');
    return firstTagEnd != std::string_view::npos && text.find("<?", firstTagEnd) != std::string_view::npos;
}

// A state of ours is two elements deep (the tree and its PARAMs), and a newer build's entries would
// add little to that. The parser reads each nested element with a call of its own, so a state nested
// tens of thousands deep runs a host thread's stack out before it fails.
constexpr int kDeepestState = 16;

bool isNameChar(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0 || c == '_' || c == '-' || c == ':' || c == '.';
}

// The references the parser turns into one character. For any other "&name;" it looks the name up
// in a DOCTYPE, or failing that takes the name itself as the text, and parses that as markup when it
// starts with '<': a way to nest elements, or an entity inside itself, that no scan of the text sees.
bool isPlainReference(std::string_view afterAmpersand)
{
    for (const std::string_view named : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        if (afterAmpersand.substr(0, named.size()) == named)
            return true;
    if (afterAmpersand.empty() || afterAmpersand[0] != '#')
        return false;
    const auto hex = afterAmpersand.size() > 1 && (afterAmpersand[1] == 'x' || afterAmpersand[1] == 'X');
    const size_t first = hex ? 2 : 1;
    const auto end = afterAmpersand.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789", first);
    return end != std::string_view::npos && end > first && end - first <= 8 && afterAmpersand[end] == ';';
}

// Walks a state's text as the parser will, over the part of XML a state uses: elements with quoted
// attributes, text, comments, CDATA and instructions. Anything else (a DOCTYPE, an entity, markup the
// parser would guess its way through) is refused, and so is nesting deeper than kDeepestState.
class StateShape
{
public:
    explicit StateShape(std::string_view stateText) : text(stateText) {}

    bool isPlain()
    {
        while (position < text.size())
        {
            const auto c = text[position];
            if (c == '<' && !markup())
                return false;
            if (c == '&' && !isPlainReference(text.substr(position + 1)))
                return false;
            if (c != '<')
                ++position;
        }
        return true;
    }

private:
    bool markup()
    {
        if (startsWith("<!--"))
            return skipPast("<!--", "-->");
        if (startsWith("<![CDATA["))
            return skipPast("<![CDATA[", "]]>");
        if (startsWith("<?"))
            return skipPast("<?", "?>");
        if (startsWith("</"))
        {
            depth = std::max(depth - 1, 0);
            return skipPast("</", ">");
        }
        ++position;
        return name() && element();
    }

    bool element()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith("/>"))
            {
                position += 2;
                return true;
            }
            if (startsWith(">"))
            {
                ++position;
                return ++depth <= kDeepestState;
            }
            if (!attribute())
                return false;
        }
    }

    bool attribute()
    {
        if (!name())
            return false;
        skipSpace();
        if (!startsWith("="))
            return false;
        ++position;
        skipSpace();
        if (!startsWith("\"") && !startsWith("'"))
            return false;
        const auto close = text.find(text[position], position + 1);
        if (close == std::string_view::npos)
            return false;
        for (auto i = text.find('&', position); i < close; i = text.find('&', i + 1))
            if (!isPlainReference(text.substr(i + 1)))
                return false;
        position = close + 1;
        return true;
    }

    bool name()
    {
        const auto start = position;
        while (position < text.size() && isNameChar(text[position]))
            ++position;
        return position > start;
    }

    void skipSpace()
    {
        while (position < text.size() &&
               std::string_view(" \t\r\n").find(text[position]) != std::string_view::npos)
            ++position;
    }

    // The parser looks for the end only after the opening, so "<?>" or "<!-->" opens and does not
    // close. Unterminated, the parser stops where this scan does.
    bool skipPast(std::string_view opening, std::string_view end)
    {
        position += opening.size();
        const auto found = text.find(end, position);
        position = found == std::string_view::npos ? text.size() : found + end.size();
        return true;
    }

    bool startsWith(std::string_view prefix) const { return text.substr(position, prefix.size()) == prefix; }

    std::string_view text;
    size_t position = 0;
    int depth = 0;
};

} // namespace

// JUCE 7.0.5's XML parser cannot be given every text, and no save of ours holds any of these:
// - bytes that are not UTF-8: its string steps over a character's continuation bytes without
//   looking at them, so text that ends inside a character (a truncated project) is read past its
//   end;
// - a processing instruction after the first tag: followed by text inside an element
//   ("<a><?x?>b</a>"), it sends the parser round the same spot for ever;
// - a hexadecimal character reference that runs into the end of the text ("...&#x41"): the
//   parser steps one past the end (StateShape takes only references ended by their ';');
// - markup beyond what a state is made of, or nesting deeper than a state can have (StateShape).
// A state with one is refused like any other malformed state.
bool isSafeToParse(std::string_view text)
{
    return isUtf8(text) && !hasInstructionAfterFirstTag(text) && StateShape(text).isPlain();
}

bool hasRunawayExponent(const juce::String& number)
{
    const auto e = number.indexOfAnyOf("eE");
    if (e < 0)
        return false;
    const auto exponent = number.substring(e + 1).trimCharactersAtStart("+-");
    return exponent.initialSectionContainingOnly("0123456789").length() > 4;
}
} // namespace linebird::storedstate
