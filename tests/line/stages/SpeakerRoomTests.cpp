// The loudspeaker, the room and the echoes, each driven alone, and the saturation's tanh.

#include "helpers/Levels.h"
#include "line/LineProfile.h"
#include "line/stages/Echoes.h"
#include "line/stages/Room.h"
#include "line/stages/Speaker.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

using namespace linebird;

namespace
{
double peakGainDb(float fs, float frequency, float q, float gainDb, double probe)
{
    Biquad section;
    section.setPeak(fs, frequency, q, gainDb);
    auto tone = testaudio::sine(probe, fs, static_cast<int>(fs), 0.1f);
    const auto inDb = testing::rmsDb(tone, static_cast<int>(tone.size() / 2));
    for (auto& s : tone)
        s = section.process(s);
    return testing::rmsDb(tone, static_cast<int>(tone.size() / 2)) - inDb;
}

std::vector<float> impulseResponse(std::function<float(float)> stage, int length)
{
    std::vector<float> out(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        out[static_cast<size_t>(i)] = stage(i == 0 ? 1.0f : 0.0f);
    return out;
}

std::vector<std::pair<int, float>> spikes(const std::vector<float>& response)
{
    std::vector<std::pair<int, float>> found;
    for (size_t i = 0; i < response.size(); ++i)
        if (response[i] != 0.0f)
            found.emplace_back(static_cast<int>(i), response[i]);
    return found;
}
} // namespace

TEST_CASE("the loudspeaker's resonances and drive follow the profile and the speaker amount")
{
    struct Case
    {
        int type;
        float spk;
        float peakAHz, peakAGainDb, peakBGainDb, drive;
    };
    const Case cases[] = {
        {lineprofile::vintage, 0.2f, 1700.0f, 2.0f, 0.0f, 1.28f},
        {lineprofile::megaphone, 1.0f, 1200.0f, 12.0f, 9.0f, 22.0f},
        {lineprofile::walkie, 1.0f, 1700.0f, 10.0f, 0.0f, 14.0f},
        {lineprofile::mobile, 0.25f, 1700.0f, 2.5f, 0.0f, 1.4375f},
    };
    for (const auto& c : cases)
    {
        INFO("type " << c.type << ", spk " << c.spk);
        const auto v = Speaker::voicing(lineprofile::at(c.type).traits.speaker, c.spk);
        CHECK(v.peakAHz == c.peakAHz);
        CHECK(v.peakAGainDb == Approx(c.peakAGainDb));
        CHECK(v.peakBHz == 2800.0f);
        CHECK(v.peakBGainDb == Approx(c.peakBGainDb));
        CHECK(v.drive == Approx(c.drive));

        // The sections really peak by that much at their centres.
        CHECK(peakGainDb(48000.0f, v.peakAHz, v.peakAQ, v.peakAGainDb, v.peakAHz) ==
              Approx(c.peakAGainDb).margin(0.05));
        CHECK(peakGainDb(48000.0f, v.peakBHz, v.peakBQ, v.peakBGainDb, v.peakBHz) ==
              Approx(c.peakBGainDb).margin(0.05));

        // The saturation is normalised at half scale and bounded by 0.5 / tanh(D / 2).
        Speaker speaker;
        speaker.setBlock(lineprofile::at(c.type).traits.speaker, c.spk, 48000.0f);
        float half = 0.0f, loud = 0.0f;
        for (int i = 0; i < 48000; ++i)
            half = speaker.process(0.5f);
        for (int i = 0; i < 48000; ++i)
            loud = speaker.process(20.0f);
        CHECK(half == Approx(0.5f).epsilon(1.0e-4));
        CHECK(loud == Approx(0.5f / std::tanh(0.5f * c.drive)).epsilon(1.0e-4));
    }
}

TEST_CASE("speakerphone reflections arrive at 7, 13, 19 and 29 ms at every rate")
{
    for (const auto rate : {8000.0, 48000.0, 96000.0, 192000.0, 384000.0})
    {
        INFO(rate);
        Room room;
        room.prepare(rate);
        room.setBlock(1.0f, static_cast<float>(rate));
        const auto length = static_cast<int>(0.04 * rate);
        const auto found = spikes(impulseResponse([&](float x) { return room.process(x); }, length));
        std::vector<int> offsets;
        for (const auto& [at, value] : found)
            offsets.push_back(at);
        const auto at = [rate](double ms) { return static_cast<int>(std::lround(ms * rate / 1000.0)); };
        CHECK(offsets == std::vector<int>{0, at(7), at(13), at(19), at(29)});
    }
    Room room;
    room.prepare(48000.0);
    room.setBlock(0.5f, 48000.0f);
    const auto found = spikes(impulseResponse([&](float x) { return room.process(x); }, 2048));
    REQUIRE(found.size() == 5);
    CHECK(found[1].second == Approx(0.5f * 0.35f));
    CHECK(found[4].second == Approx(0.5f * 0.12f));
}

// The processor hands the room whole runs; each must come out exactly as sample by sample, at
// rates where the longest reflection nearly fills the smallest ring and with runs that end
// anywhere in it.
TEST_CASE("the room's runs equal its sample-by-sample reflections")
{
    for (const auto rate : {8000.0, 48000.0, 70000.0, 96000.0})
    {
        INFO(rate);
        const auto input = testaudio::whiteNoise(static_cast<int>(0.3 * rate), 0.5f);
        Room bySample, byRun;
        for (auto* room : {&bySample, &byRun})
        {
            room->prepare(rate);
            room->setBlock(0.8f, static_cast<float>(rate));
        }
        auto expected = input;
        for (auto& s : expected)
            s = bySample.process(s);
        auto actual = input;
        const int runs[] = {1, 256, 7, 511, 512, 513, 1500, 64};
        for (size_t done = 0, r = 0; done < actual.size(); ++r)
        {
            const auto count = std::min(actual.size() - done, static_cast<size_t>(runs[r % std::size(runs)]));
            byRun.processRun(actual.data() + done, static_cast<int>(count));
            done += count;
        }
        CHECK(actual == expected);
    }
}

TEST_CASE("megaphone echoes at 140 and 230 ms under a direct sound of 0.8")
{
    for (const auto rate : {48000.0, 44100.0})
    {
        INFO(rate);
        Echoes echoes;
        echoes.prepare(rate);
        echoes.setBlock(1.0f);
        const auto found =
            spikes(impulseResponse([&](float x) { return echoes.process(x); }, static_cast<int>(rate)));
        REQUIRE(found.size() == 3);
        CHECK(found[0] == std::pair{0, 0.8f});
        CHECK(found[1].first == static_cast<int>(0.14 * rate));
        CHECK(found[1].second == Approx(0.22f));
        CHECK(found[2].first == static_cast<int>(0.23 * rate));
        CHECK(found[2].second == Approx(0.13f));
    }
}

TEST_CASE("the saturation's tanh stays within a few float steps of the library's")
{
    double worstUlps = 0.0;
    float worstAt = 0.0f;
    for (int i = -400000; i <= 400000; ++i)
    {
        const auto x = static_cast<float>(i) * 5.0e-5f;
        const auto expected = std::tanh(x);
        const auto step = std::nextafter(std::abs(expected), 2.0f) - std::abs(expected);
        const auto ulps =
            std::abs(static_cast<double>(fastTanh(x)) - expected) / (step > 0.0f ? step : 1.0e-45f);
        if (ulps > worstUlps)
        {
            worstUlps = ulps;
            worstAt = x;
        }
    }
    INFO("worst at " << worstAt);
    CHECK(worstUlps <= 3.0);
    CHECK(fastTanh(40.0f) == 1.0f);
    CHECK(fastTanh(-40.0f) == -1.0f);
    CHECK(fastTanh(0.0f) == 0.0f);
    CHECK(fastTanh(1.0e-30f) == 1.0e-30f);
}
