// The loudspeaker as the processor plays it; the loudspeaker, the room and the echoes alone are
// tested in tests/line/.

#include "helpers/Finite.h"
#include "helpers/Host.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <cmath>

using namespace linebird;

TEST_CASE("a full-scale megaphone line stays bounded")
{
    testing::Host host;
    host.setType(lineprofile::megaphone);
    host.set("speaker", 100.0f);
    host.set("gate", 0.0f);
    host.prepare();
    auto input = testaudio::whiteNoise(96000, 1.0f);
    const auto out = host.run(input);
    const auto bound = 0.5f / std::tanh(0.5f * 22.0f);
    float peak = 0.0f;
    for (auto s : out)
        peak = std::max(peak, std::abs(s));
    CHECK_THAT(testing::Samples(out), testing::AllFinite());
    // Post filters can overshoot the saturated wave a little; echoes add 0.35 of it at most.
    CHECK(peak < 2.5f * bound * (0.8f + 0.22f + 0.13f));
}
