/*
 * Saves and loads the plug-in's state through the same two calls a host uses and checks the
 * parameter values that result. A state is a blob of eight header bytes, the magic number and the
 * text length in little-endian order, then XML text and a closing zero byte. Well-formed states
 * are wrapped by JUCE's own writer, while odd or broken ones are put together byte by byte. Tests
 * of partial and malformed states first move parameters off their defaults, so that a value left
 * alone can be told from one that was reset.
 */
#include "helpers/Host.h"

#include <catch2/catch.hpp>

#include <string>
#include <string_view>

using namespace linebird::plugin;

using namespace linebird;

using testing::plain;

namespace
{
// The text must be well-formed, because the parse result is dereferenced at once. Parsing and
// writing again does not keep the text byte for byte, so cases that depend on exact bytes use
// blobFromText instead.
juce::MemoryBlock blobFromXml(const juce::String& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), blob);
    return blob;
}

// The magic and length are written as given and not compared with the text, which lets a test
// state a wrong one. The closing zero byte is added here and is not part of the length.
juce::MemoryBlock rawBlob(juce::uint32 magic, juce::int32 length, std::string_view text)
{
    juce::MemoryOutputStream out;
    out.writeInt(static_cast<int>(magic));
    out.writeInt(length);
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

// The text as it stands, byte for byte, in a well-formed envelope.
juce::MemoryBlock blobFromText(std::string_view text)
{
    // In little-endian order the magic's lowest byte, 0x56, comes first, which is the letter V.
    return rawBlob(0x21324356u, static_cast<juce::int32>(text.size()), text);
}

std::string repeated(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Every parameter moved off its default, so a load that leaves values alone is visible.
void moveEverything(testing::Host& host)
{
    // Later checks expect these very values wherever a load should have left a parameter alone, so
    // a change here must be made there too.
    host.setType(lineprofile::walkie);
    host.set("quality", 11.0f);
    host.set("gate", 77.0f);
    host.set("output", -5.0f);
}

void load(LinebirdProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
}
} // namespace

TEST_CASE("a saved state restores into another instance")
{
    testing::Host a, b;
    moveEverything(a);
    // These are set beyond what moveEverything touches, so the comparison below also covers the
    // noise mode, codec and network parameters with values away from 0.
    a.set("noisemode", 1.0f);
    a.set("codec", 5.0f);
    a.set("jitter", 37.0f);
    a.set("drift", -42.0f);
    a.set("dtx", 1.0f);
    a.set("fec", 1.0f);
    a.set("bridge", 2.0f);
    juce::MemoryBlock blob;
    a.processor->getStateInformation(blob);

    CHECK(static_cast<const juce::uint8*>(blob.getData())[0] == 'V');
    CHECK(juce::ByteOrder::littleEndianInt(blob.getData()) == 0x21324356u);
    // The length counts only the text: the blob's size less eight header bytes and the closing
    // zero.
    CHECK(juce::ByteOrder::littleEndianInt(static_cast<const char*>(blob.getData()) + 4) ==
          blob.getSize() - 9);

    load(*b.processor, blob);
    for (const auto& declaration : parameters())
    {
        INFO(declaration.id);
        CHECK(plain(b.processor->apvts, declaration.id) == plain(a.processor->apvts, declaration.id));
    }
    // The loop would also pass if both instances held the same wrong value; these two compare with
    // the numbers that were set, one of them negative.
    CHECK(plain(b.processor->apvts, "drift") == -42.0f);
    CHECK(plain(b.processor->apvts, "bridge") == 2.0f);
}

TEST_CASE("a fresh state loads as the defaults and is written in id order")
{
    LinebirdProcessor a, b;
    juce::MemoryBlock blob;
    a.getStateInformation(blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    // REQUIRE stops the test here, since the lines below dereference the pointer.
    REQUIRE(xml != nullptr);
    CHECK(xml->getTagName() == "VXLinebird");
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
        ids.add(child->getStringAttribute("id"));
    // The order is alphabetical by id, so the same values give the same sequence of entries
    // whatever order the parameters are declared in.
    CHECK(ids.joinIntoString(",") ==
          "bridge,bypass,codec,drift,dropouts,dtx,fec,gate,jitter,leveler,mix,noise,noisemode,output,quality,"
          "speaker,type");
    load(b, blob);
    // Literal defaults are checked, not just equality with the first instance, so a changed
    // default shows up here.
    CHECK(plain(b.apvts, "type") == static_cast<float>(lineprofile::mobile));
    CHECK(plain(b.apvts, "gate") == 40.0f);
}

TEST_CASE("a partial state sets what it names and leaves the rest")
{
    struct Case
    {
        const char* what;
        const char* xml;
        const char* id;
        float expected;
    };
    // Every row names one parameter. An entry without a value gives the default, 40 for the gate,
    // while a value that is there but is not a number gives 0. Numbers are limited to the range,
    // 250 to 100, and then sit on the parameter's grid, 3.14 on 3.1.
    const Case cases[] = {
        {"only output", R"(<VXLinebird><PARAM id="output" value="6"/></VXLinebird>)", "output", 6.0f},
        {"lower-case root", R"(<vxlinebird><PARAM id="output" value="6"/></vxlinebird>)", "output", 6.0f},
        {"no value reads as the default", R"(<VXLinebird><PARAM id="gate"/></VXLinebird>)", "gate", 40.0f},
        {"not a number reads as 0", R"(<VXLinebird><PARAM id="quality" value="loud"/></VXLinebird>)",
         "quality", 0.0f},
        {"NaN reads as 0", R"(<VXLinebird><PARAM id="output" value="nan"/></VXLinebird>)", "output", 0.0f},
        {"out of range is limited", R"(<VXLinebird><PARAM id="quality" value="250"/></VXLinebird>)",
         "quality", 100.0f},
        {"off the grid snaps", R"(<VXLinebird><PARAM id="output" value="3.14"/></VXLinebird>)", "output",
         3.1f},
    };
    for (const auto& c : cases)
    {
        INFO(c.what);
        testing::Host host;
        moveEverything(host);
        load(*host.processor, blobFromXml(c.xml));
        CHECK(plain(host.processor->apvts, c.id) == Approx(c.expected));
        // No row names the type, so it must keep the value from moveEverything. Quality must as
        // well, except in the rows that set it.
        CHECK(plain(host.processor->apvts, "type") == static_cast<float>(lineprofile::walkie));
        if (juce::String(c.id) != "quality")
            CHECK(plain(host.processor->apvts, "quality") == 11.0f);
    }
}

TEST_CASE("a state read under another spelling of its root saves under ours")
{
    testing::Host host;
    // The lower-case root is accepted on loading, but it must not be kept as the name under which
    // the next state is written.
    load(*host.processor, blobFromXml(R"(<vxlinebird><PARAM id="output" value="6"/></vxlinebird>)"));
    juce::MemoryBlock saved;
    host.processor->getStateInformation(saved);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    REQUIRE(xml != nullptr);
    CHECK(xml->getTagName() == "VXLinebird");
}

TEST_CASE("a value a host set to no number saves as the default the line plays")
{
    testing::Host host;
    moveEverything(host);
    // The not-a-number value goes in through the host's normalised setter, the way automation
    // would deliver it, and not through a loaded state.
    host.processor->apvts.getParameter("gate")->setValueNotifyingHost(
        std::numeric_limits<float>::quiet_NaN());
    juce::MemoryBlock saved;
    host.processor->getStateInformation(saved);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    REQUIRE(xml != nullptr);
    const auto* gate = xml->getChildByAttribute("id", "gate");
    REQUIRE(gate != nullptr);
    // The text itself is compared, so a saved "nan" would fail. The quality check after it shows
    // that only the bad value is replaced and the others are saved as they stand.
    CHECK(gate->getStringAttribute("value") == "40.0");
    CHECK(xml->getChildByAttribute("id", "quality")->getStringAttribute("value") == "11.0");
}

TEST_CASE("a hand-edited state with comments, CDATA, references and nested entries loads")
{
    testing::Host host;
    // The text goes in unparsed, because a parse and rewrite could resolve the very syntax under
    // test. Both references spell the digit 6: 54 in decimal and 36 in hexadecimal are the same
    // character code.
    load(*host.processor,
         blobFromText(R"(<?xml version="1.0" encoding="UTF-8"?> <VXLinebird><!-- by hand --><![CDATA[<a>]]>)"
                      R"(<PARAM id="output" value="&#54;"/><PARAM id="type" value='&#x36;'/>)"
                      R"(<future note="&lt;&amp;&gt;"><x><y/></x></future></VXLinebird>)"));
    CHECK(plain(host.processor->apvts, "output") == 6.0f);
    CHECK(plain(host.processor->apvts, "type") == 6.0f);
}

TEST_CASE("malformed states change nothing")
{
    // This text would set the type to 0 if it were accepted, so any row built on it that got
    // through would move the type off walkie.
    const std::string good = R"(<VXLinebird><PARAM id="type" value="0"/></VXLinebird>)";
    const auto goodLength = static_cast<juce::int32>(good.size());
    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };
    // Several rows put a valid entry ahead of the damage, so a loader that applied entries while
    // still reading would be caught. The rows that cut 13 characters take off the closing root
    // tag, insert their content inside the root and then close it again. The row that is not XML
    // states its true length, 11, so only its text is at fault.
    const Case cases[] = {
        {"eight bytes", juce::MemoryBlock(rawBlob(0x21324356u, goodLength, good).getData(), 8)},
        {"wrong magic", rawBlob(0x12345678u, goodLength, good)},
        {"zero length", rawBlob(0x21324356u, 0, good)},
        {"negative length", rawBlob(0x21324356u, -5, good)},
        {"not xml", rawBlob(0x21324356u, 11, "hello world")},
        {"another root", blobFromXml(R"(<Other><PARAM id="type" value="0"/></Other>)")},
        {"a character cut off at the end", blobFromText(good + "<!-- \xe2\x82")},
        {"a byte that is no UTF-8", blobFromText(R"(<VXLinebird><PARAM id="type" value="0"/><X a=")"
                                                 "\xff"
                                                 R"("/></VXLinebird>)")},
        {"a character spelled with more bytes than it needs",
         blobFromText(R"(<VXLinebird><PARAM id="type" value="0"/><P)"
                      "\xc0\xad"
                      R"( id="output" value="3"/></VXLinebird>)")},
        {"an instruction that ends inside its own opening",
         blobFromText(R"(<?>ml?><VXLinebird><PARAM id="type" value="0"/>&#x4)")},
        {"a character reference cut off at the end",
         blobFromText(R"(<VXLinebird><PARAM id="type" value="0"/>&#x4)")},
        {"an instruction and text inside the root",
         blobFromText(R"(<VXLinebird><PARAM id="type" value="0"/><?x?>y</VXLinebird>)")},
        {"an attribute given twice",
         blobFromText(R"(<VXLinebird><PARAM id="type" value="0" value="6"/></VXLinebird>)")},
        {"nesting far deeper than a state has",
         blobFromText(good.substr(0, good.size() - 13) + repeated("<a>", 40000) + "</VXLinebird>")},
        {"deep nesting in the name of an entity",
         blobFromText(good.substr(0, good.size() - 13) + "&" + repeated("<a>", 40000) + ";</VXLinebird>")},
        {"an exponent longer than any number needs",
         blobFromText(R"(<VXLinebird><PARAM id="output" value="2e314083847773837265619"/></VXLinebird>)")},
        {"empty", {}},
    };
    for (const auto& c : cases)
    {
        INFO(c.what);
        testing::Host host;
        moveEverything(host);
        load(*host.processor, c.blob);
        // Both parameters are checked because some rows carry a type entry, some an output entry
        // and some both.
        CHECK(plain(host.processor->apvts, "type") == static_cast<float>(lineprofile::walkie));
        CHECK(plain(host.processor->apvts, "output") == -5.0f);
    }
}

TEST_CASE("a length beyond the data is cut to the data")
{
    const std::string xml = R"(<VXLinebird><PARAM id="type" value="6"/></VXLinebird>)";
    // The header claims 100000 bytes where the text has 53. Unlike a zero or negative length,
    // which is refused, this one still loads from the bytes that are there.
    auto blob = rawBlob(0x21324356u, 100000, xml);
    testing::Host host;
    load(*host.processor, blob);
    CHECK(plain(host.processor->apvts, "type") == 6.0f);
}

TEST_CASE("unknown entries are carried through a load and the next save")
{
    testing::Host host;
    load(*host.processor,
         blobFromXml(
             R"(<VXLinebird><PARAM id="future" value="12"/><PARAM id="mix" value="50"/></VXLinebird>)"));
    CHECK(plain(host.processor->apvts, "mix") == 50.0f);

    juce::MemoryBlock saved;
    host.processor->getStateInformation(saved);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    // The unknown entry must come back with its value as the same text, "12", not reformatted as a
    // number the way known values are.
    const auto* future = xml->getChildByAttribute("id", "future");
    REQUIRE(future != nullptr);
    CHECK(future->getStringAttribute("value") == "12");
    // Every known parameter is written although the loaded state named only one of them, and the
    // unknown entry adds one more.
    CHECK(xml->getNumChildElements() == linebird::kParameterCount + 1);
}

// The first build's state, and the state of the build that brought the codec.
TEST_CASE("a state from before the codecs or the network's settings plays the newer parameters it lacks at "
          "their defaults, whatever was playing")
{
    // This state has eleven entries and lacks the codec, bridge, drift, dtx, fec and jitter. The
    // next one adds the codec but still lacks the other five.
    const auto* beforeCodecs = R"(<VXLinebird><PARAM id="bypass" value="0"/><PARAM id="dropouts" value="20"/>
        <PARAM id="gate" value="40"/><PARAM id="leveler" value="50"/><PARAM id="mix" value="100"/>
        <PARAM id="noise" value="20"/><PARAM id="noisemode" value="0"/><PARAM id="output" value="0"/>
        <PARAM id="quality" value="60"/><PARAM id="speaker" value="30"/><PARAM id="type" value="2"/></VXLinebird>)";
    const auto* beforeNetworks = R"(<VXLinebird><PARAM id="bypass" value="0"/><PARAM id="codec" value="3"/>
        <PARAM id="dropouts" value="20"/><PARAM id="gate" value="40"/><PARAM id="leveler" value="50"/>
        <PARAM id="mix" value="100"/><PARAM id="noise" value="20"/><PARAM id="noisemode" value="0"/>
        <PARAM id="output" value="0"/><PARAM id="quality" value="60"/><PARAM id="speaker" value="30"/>
        <PARAM id="type" value="2"/></VXLinebird>)";
    // This one leaves out old parameters too, which separates the two rules: a missing old
    // parameter keeps what was playing, a missing newer one goes to its default.
    const auto* partial = R"(<VXLinebird><PARAM id="mix" value="50"/></VXLinebird>)";
    for (const auto* xml : {beforeCodecs, beforeNetworks, partial})
    {
        testing::Host host;
        // Gives a value that is sure to differ from the default: the end of the range, or the
        // start if the default is already the end. The gate, with its default of 40, plays at 100.
        const auto playing = [](const ParameterDeclaration& declaration)
        { return declaration.snappedDefault() == declaration.end ? declaration.start : declaration.end; };
        for (const auto& declaration : parameters())
            host.set(declaration.id, playing(declaration));
        load(*host.processor, blobFromXml(xml));

        const auto state = juce::parseXML(xml);
        for (const auto& declaration : parameters())
        {
            INFO(declaration.id << " from " << xml);
            const auto* entry = state->getChildByAttribute("id", declaration.id);
            // Three outcomes in order: an entry in the state wins, taken through the parameter's
            // own range and grid; without one, a newer parameter takes its default; an older one
            // keeps the value set before the load.
            const auto expected =
                entry != nullptr ? declaration.held(static_cast<float>(entry->getDoubleAttribute("value")))
                : declaration.isNewerThanFirstBuild() ? declaration.snappedDefault()
                                                      : playing(declaration);
            CHECK(plain(host.processor->apvts, declaration.id) == Approx(expected));
        }
        // The comparison is between pointers, which works because the loop hands on the same
        // pointers as declared above. Only the middle state names a codec.
        CHECK(plain(host.processor->apvts, "codec") == (xml == beforeNetworks ? 3.0f : 0.0f));
        // None of the three states names these five, so each must have left the value set before
        // the load and gone to 0.
        for (const auto* id : {"jitter", "drift", "dtx", "fec", "bridge"})
            CHECK(plain(host.processor->apvts, id) == 0.0f);
        if (xml == partial)
            CHECK(plain(host.processor->apvts, "gate") == 100.0f);
    }
}
