// Dropouts and the line status as the processor plays them; the frame engine alone is tested in
// tests/line/.

#include "helpers/Host.h"
#include "helpers/Levels.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <map>

using namespace linebird;

TEST_CASE("the line status follows the frames: codec lines garble, analogue lines only go silent")
{
    for (const auto type : {lineprofile::mobile, lineprofile::vintage, lineprofile::megaphone})
    {
        INFO("type " << type);
        testing::Host host;
        host.setType(type);
        host.set("dropouts", 100.0f);
        host.set("quality", 0.0f);
        host.prepare();
        std::map<int, int> seen;
        host.beforeBlock = [&](int) { ++seen[host.processor->lineStatus.load()]; };
        host.run(testaudio::speechLike(48000.0, 48000 * 20), 512);
        CHECK(seen.count(0) == 1);
        CHECK(seen.count(1) == (type == lineprofile::megaphone ? 0u : 1u));
        CHECK(seen.count(2) == (type == lineprofile::mobile ? 1u : 0u));
    }
}

TEST_CASE("a silenced run mutes the line, a garbled run keeps its level")
{
    testing::Host host;
    testing::makeLineClean(host);
    host.setType(lineprofile::mobile);
    host.set("dropouts", 100.0f);
    host.set("quality", 100.0f);
    host.prepare();
    const auto input = testaudio::sine(1000.0, 48000.0, 48000 * 20, 0.2f);
    std::vector<int> statusPerBlock;
    host.beforeBlock = [&](int) { statusPerBlock.push_back(host.processor->lineStatus.load()); };
    const auto out = host.run(input, 512);
    // The status of block b was set by the frame that ended block b - 1; that frame's output
    // starts 1023 samples later, so its middle plays 1.5 blocks on.
    std::map<int, std::vector<double>> levels;
    for (size_t b = 4; b + 3 < statusPerBlock.size(); ++b)
    {
        const auto s = statusPerBlock[b];
        if (statusPerBlock[b - 1] != s || statusPerBlock[b + 1] != s)
            continue;
        const auto start = b * 512 + 1023 - 256;
        levels[s].push_back(testing::rms(out.data() + start, 512));
    }
    REQUIRE(levels[0].size() > 10);
    REQUIRE(levels[1].size() > 3);
    REQUIRE(levels[2].size() > 3);
    const auto median = [](std::vector<double> v)
    {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    CHECK(median(levels[1]) < 0.01 * median(levels[0]));
    CHECK(median(levels[2]) > 0.3 * median(levels[0]));
}
