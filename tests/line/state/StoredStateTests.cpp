#include "line/state/FactoryPresets.h"
#include "line/state/StoredState.h"

#include <catch2/catch.hpp>

#include <cstring>
#include <string>

using namespace linebird;

namespace
{
juce::MemoryBlock blobOf(const std::string& text)
{
    return storedstate::blobOfText(text.data(), text.size());
}

// JUCE's own spelling of binary data in an attribute.
std::string base64Of(const char* text)
{
    return juce::MemoryBlock(text, std::strlen(text)).toBase64Encoding().toStdString();
}
} // namespace

TEST_CASE("a state's text goes into the envelope and comes out as it went in")
{
    const std::string text = R"(<VXLinebird><PARAM id="gate" value="10.0"/></VXLinebird>)";
    const auto blob = blobOf(text);
    CHECK(storedstate::isBlob(blob.getData(), blob.getSize()));
    CHECK(storedstate::textOf(blob.getData(), blob.getSize()) == text);
    CHECK_FALSE(storedstate::isBlob(text.data(), text.size()));

    const auto xml = storedstate::xmlOf(blob.getData(), blob.getSize());
    REQUIRE(xml != nullptr);
    const auto saved = storedstate::blobOf(*xml);
    const auto again = storedstate::xmlOf(saved.getData(), saved.getSize());
    REQUIRE(again != nullptr);
    CHECK(again->isEquivalentTo(xml.get(), false));
}

TEST_CASE("a state loads under any case of our root and nothing the guards refuse")
{
    struct Case
    {
        const char* why;
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        {"ours", R"(<VXLinebird><PARAM id="gate" value="10"/></VXLinebird>)", true},
        {"our root in another case", R"(<vxLINEbird><PARAM id="gate" value="10"/></vxLINEbird>)", true},
        {"another product's root", R"(<Other><PARAM id="gate" value="10"/></Other>)", false},
        {"a value twice, once in base64",
         R"(<VXLinebird><PARAM id="gate" value="1" base64:value=")" + base64Of("10") + R"("/></VXLinebird>)",
         false},
        {"an id twice, deep down", R"(<VXLinebird><A><B id="x" id="y"/></A></VXLinebird>)", false},
        {"a runaway exponent", R"(<VXLinebird><PARAM id="gate" value="2e31408384"/></VXLinebird>)", false},
        {"no XML at all", "gate=10", false},
    };
    for (const auto& c : cases)
    {
        INFO(c.why);
        const auto blob = blobOf(c.text);
        const auto xml = storedstate::loadableXml(blob.getData(), blob.getSize());
        REQUIRE((xml != nullptr) == c.loads);
        if (xml != nullptr)
            CHECK(xml->getTagName() == storedstate::kTreeType);
    }
}

TEST_CASE("a factory preset is found by its name in any case, around spaces")
{
    const auto* preset = findFactoryPreset("  2g CALL\n");
    REQUIRE(preset != nullptr);
    CHECK(juce::String(preset->name) == "2G Call");
    CHECK(findFactoryPreset("2G") == nullptr);
    CHECK(findFactoryPreset("") == nullptr);
}
