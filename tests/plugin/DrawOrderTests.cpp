// Every noise and dropout of the line comes from one generator seeded 1234, in a fixed order per
// sample and per frame. The order is part of the sound, so a few output samples of lines that use
// every kind of draw are pinned here: reordering two draws changes them. The values were taken
// from this build after the stage tests (tests/line/) had measured each stage's own behaviour; set
// LINEBIRD_PRINT_PINS=1 to print the current values when the sound changes on purpose.

#include "helpers/Host.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <cstdio>

using namespace linebird;

namespace
{
struct Pin
{
    const char* line;
    int type;
    std::array<float, 6> samples;
};

constexpr int kPinnedAt[] = {3000, 7001, 15002, 30003, 47004, 95005};

std::vector<float> render(int type)
{
    testing::Host host;
    host.setType(type);
    host.set("noise", 100.0f);
    host.set("noisemode", 1.0f);
    host.set("dropouts", 100.0f);
    host.set("gate", 60.0f);
    host.prepare();
    return host.run(testaudio::speechLike(48000.0, 96000), 500);
}
} // namespace

TEST_CASE("the draws of the line come in their fixed order")
{
    const Pin pins[] = {
        {"VINTAGE: hiss, crackle, silences",
         lineprofile::vintage,
         {-0.0760367885f, 0.270221829f, -0.0666037947f, -0.059250772f, 0.0f, 0.005683647f}},
        {"MOBILE: input noise, garbled phases",
         lineprofile::mobile,
         {0.00687822979f, 0.0f, 0.00543393195f, -0.283718407f, 0.0187794175f, 0.0305635799f}},
        {"WALKIE: squelch and hiss",
         lineprofile::walkie,
         {0.203254744f, 0.252200186f, 0.284041852f, 0.0f, 0.024421161f, 0.0f}},
    };
    const bool print = std::getenv("LINEBIRD_PRINT_PINS") != nullptr;
    for (const auto& pin : pins)
    {
        INFO(pin.line);
        const auto out = render(pin.type);
        if (print)
        {
            std::printf("%s:", pin.line);
            for (auto at : kPinnedAt)
                std::printf(" %.9gf,", static_cast<double>(out[static_cast<size_t>(at)]));
            std::printf("\n");
        }
        for (size_t i = 0; i < pin.samples.size(); ++i)
            CHECK(out[static_cast<size_t>(kPinnedAt[i])] == Approx(pin.samples[i]).margin(1.0e-5));
    }
}
