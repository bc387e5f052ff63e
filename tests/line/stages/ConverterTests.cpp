/*
 * Runs ramps and noise through the Converter and judges its resolution and hold rate from the
 * output alone. The number of distinct output values reveals the bit depth, and the number of
 * changes in one second of noise reveals the hold rate. Each run builds its own converter, so no
 * held value passes from one case to the next.
 */
#include "line/LineProfile.h"
#include "line/stages/Converter.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <set>

using namespace linebird;

namespace
{
std::vector<float> throughConverter(int type, float q, double rate, const std::vector<float>& input)
{
    const auto fs = static_cast<float>(rate);
    Converter converter;
    converter.reset();
    converter.setupFilters(fs);
    converter.setBlock(lineprofile::at(type).traits.converter, q, fs);
    std::vector<float> out(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        out[i] = converter.process(input[i]);
    return out;
}

// A held signal changes at most once per hold, so over one second the count comes close to the
// hold rate in Hz. Empty and one-sample input give 0.
int valueChanges(const std::vector<float>& v)
{
    int changes = 0;
    for (size_t i = 1; i < v.size(); ++i)
        changes += v[i] != v[i - 1] ? 1 : 0;
    return changes;
}
} // namespace

TEST_CASE("VINTAGE companding has 8, 7 or 6 bits depending on quality")
{
    struct Case
    {
        float quality;
        int bits;
    };
    // The values 0.75 and 0.25 themselves still get the lower depth; only above them does it step
    // up.
    const Case cases[] = {{1.0f, 8}, {0.76f, 8}, {0.75f, 7}, {0.26f, 7}, {0.25f, 6}, {0.0f, 6}};
    // A slow rising ramp visits every positive level of the companding curve once.
    std::vector<float> ramp(96000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / static_cast<float>(ramp.size());
    for (const auto& c : cases)
    {
        INFO("quality " << c.quality);
        const auto out = throughConverter(lineprofile::vintage, c.quality, 48000.0, ramp);
        const std::set<float> levels(out.begin(), out.end());
        // Half the codes are positive and zero adds one level: 129 for 8 bits, 65 for 7 and 33 for
        // 6. Accepting two fewer still keeps the three ranges apart.
        const auto expected = (1 << (c.bits - 1)) + 1;
        CHECK(static_cast<int>(levels.size()) >= expected - 2);
        CHECK(static_cast<int>(levels.size()) <= expected);
    }
}

TEST_CASE("the converter holds at 8000 Hz for VINTAGE and 11025 Hz for WALKIE, and is off at or below them")
{
    struct Case
    {
        int type;
        double rate, holdRate;
    };
    const Case cases[] = {
        {lineprofile::vintage, 48000.0, 8000.0},
        {lineprofile::vintage, 44100.0, 8000.0},
        {lineprofile::walkie, 48000.0, 11025.0},
        {lineprofile::walkie, 96000.0, 11025.0},
    };
    for (const auto& c : cases)
    {
        INFO("type " << c.type << " at " << c.rate);
        const auto noise = testaudio::whiteNoise(static_cast<int>(c.rate), 0.5f);
        const auto changes = valueChanges(throughConverter(c.type, 1.0f, c.rate, noise));
        // The output only moves at hold instants; companding may map two held values to one level.
        CHECK(changes <= c.holdRate + 1.0);
        CHECK(changes >= (c.type == lineprofile::vintage ? 0.98 : 1.0) * c.holdRate - 1.0);
    }
    // Exact equality at quality 0.5 shows that VINTAGE's companding, which has 7 bits at that
    // setting, is bypassed together with the hold.
    for (const auto& [type, rate] :
         {std::pair{lineprofile::vintage, 8000.0}, std::pair{lineprofile::walkie, 11025.0},
          std::pair{lineprofile::mobile, 48000.0}})
    {
        INFO("type " << type << " at " << rate << " passes unchanged");
        const auto noise = testaudio::whiteNoise(4000, 0.5f);
        CHECK(throughConverter(type, 0.5f, rate, noise) == noise);
    }
}
