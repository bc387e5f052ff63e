// The gate as the processor plays it on each line; the leveler and the gate alone are tested in
// tests/line/.

#include "helpers/Host.h"
#include "helpers/Levels.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

using namespace linebird;

TEST_CASE("gate ranges by profile: full range, 0.35 of it, and the walkie-talkie closing fully")
{
    struct Case
    {
        int type;
        float gatePercent;
        float closedGain;
    };
    // VINTAGE's gate takes the control's full range; AM RADIO and WALKIE work at 0.35 of it.
    const Case cases[] = {
        {lineprofile::vintage, 100.0f, 0.0f}, {lineprofile::amRadio, 100.0f, 0.65f},
        {lineprofile::amRadio, 0.0f, 1.0f},   {lineprofile::walkie, 50.0f, 0.0f},
        {lineprofile::walkie, 0.0f, 0.0f},
    };
    constexpr float loud = 0.1f, quiet = 0.003f;
    for (const auto& c : cases)
    {
        INFO("type " << c.type << ", gate " << c.gatePercent);
        testing::Host host;
        testing::makeLineClean(host);
        host.setType(c.type);
        host.set("gate", c.gatePercent);
        host.prepare();
        // A loud tone, then a quiet one under every threshold: what the closed line lets through.
        auto input = testaudio::sine(1000.0, 48000.0, 144000, loud);
        for (size_t i = 72000; i < input.size(); ++i)
            input[i] *= quiet / loud;
        const auto out = host.run(input);
        const auto openDb = testing::rmsDbBetween(out, 24000, 48000);
        const auto closedDb = testing::rmsDbBetween(out, 120000, out.size());
        if (c.closedGain > 0.0f)
            CHECK(closedDb - openDb == Approx(20.0 * std::log10(c.closedGain * quiet / loud)).margin(0.3));
        else
            CHECK(closedDb - openDb < -90.0);
    }
}

TEST_CASE("the walkie-talkie's squelch burst starts on closing only above the 0.01 gate threshold")
{
    auto squelchDb = [](float gatePercent)
    {
        testing::Host host;
        testing::makeLineClean(host);
        host.setType(lineprofile::walkie);
        host.set("gate", gatePercent);
        host.prepare();
        auto input = testaudio::sine(1000.0, 48000.0, 24000, 0.3f);
        input.resize(72000, 0.0f);
        const auto out = host.run(input);
        // From the end of the hold to a few time constants later, latency included.
        return testing::rmsDbBetween(out, 24000 + 1024 + 4000, 24000 + 1024 + 16000);
    };
    CHECK(squelchDb(50.0f) > -40.0);
    CHECK(squelchDb(2.0f) < -100.0);
}
