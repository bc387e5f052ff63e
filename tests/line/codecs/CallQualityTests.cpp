// The E-model against the recommendations' worked values, and every codec mode's factors.

#include "line/codecs/CallQuality.h"
#include "line/codecs/VoiceCodec.h"

#include <catch2/catch.hpp>

#include <cmath>
#include <random>

using namespace linebird;
using emodel::Band;

TEST_CASE("A call with every factor at its default rates as G.107 and G.107.1 give it")
{
    // G.107: Ro 94.77 less Is 1.41 and the listener echo's 0.15 that a finite WEPL leaves.
    const auto narrow = emodel::rating(Band::narrow, 0.0, 4.3, 0.0, 1.0, 0.0);
    CHECK(narrow == Approx(93.2).margin(0.01));
    CHECK(emodel::mosOf(Band::narrow, narrow) == Approx(4.41).margin(0.005));
    // G.107.1: Ro,wb 129, no simultaneous impairment, and the same listener echo.
    const auto wide = emodel::rating(Band::wide, 0.0, 4.3, 0.0, 1.0, 0.0);
    CHECK(wide == Approx(129.0 - 0.15).margin(0.01));
    CHECK(emodel::mosOf(Band::wide, wide) == Approx(4.50).margin(0.005));
    // A codec's Ie comes off the rating one for one when nothing is lost.
    CHECK(emodel::rating(Band::narrow, 20.0, 10.0, 0.0, 1.0, 0.0) == Approx(narrow - 20.0));
}

TEST_CASE("R maps to MOS as G.107 Annex B gives it, and the wide band's R scaled by 1.29 first")
{
    // G.109's category bounds with their MOS, and the ends of the scale.
    const std::pair<double, double> cases[] = {{-10.0, 1.0},  {0.0, 1.0},    {50.0, 2.575},
                                               {60.0, 3.1},   {70.0, 3.597}, {80.0, 4.024},
                                               {90.0, 4.339}, {100.0, 4.5},  {130.0, 4.5}};
    for (const auto& [rating, mos] : cases)
    {
        CAPTURE(rating);
        CHECK(emodel::mosOf(Band::narrow, rating) == Approx(mos).margin(0.001));
        CHECK(emodel::mosOf(Band::wide, rating * 1.29) == Approx(mos).margin(0.001));
    }
}

TEST_CASE("Delay alone costs nothing up to 100 ms, then follows G.107's curve")
{
    // Idd = 25 ((1 + X^6)^(1/6) - 3 (1 + (X/3)^6)^(1/6) + 2), X = log2(Ta / 100 ms), worked by hand.
    const std::pair<double, double> cases[] = {{0.0, 0.0},     {50.0, 0.0},    {100.0, 0.0},
                                               {150.0, 0.163}, {200.0, 3.044}, {400.0, 24.07}};
    for (const auto& [delay, idd] : cases)
    {
        CAPTURE(delay);
        CHECK(emodel::pureDelayImpairment(Band::narrow, delay) == Approx(idd).margin(0.005));
        CHECK(emodel::pureDelayImpairment(Band::wide, delay) == Approx(1.29 * idd).margin(0.01));
    }
    // With the echo at TELR 65 dB over the same delay, a 400-ms call loses more than the delay alone.
    const auto clean = emodel::rating(Band::narrow, 0.0, 4.3, 0.0, 1.0, 0.0);
    CHECK(clean - emodel::rating(Band::narrow, 0.0, 4.3, 0.0, 1.0, 400.0) > 24.07);
}

TEST_CASE("Loss grows the codec's impairment by its robustness and the loss's burstiness")
{
    struct Case
    {
        Band band;
        double ie, bpl, loss, burstRatio, impairment;
    };
    // Ie + (95 - Ie) Ppl / (Ppl / BurstR + Bpl), 129 in place of 95 on the wide band.
    const Case cases[] = {
        {Band::narrow, 11.0, 19.0, 2.0, 1.0, 19.0},   // G.729 Annex A: 11 + 84 x 2 / 21
        {Band::narrow, 11.0, 19.0, 2.0, 2.0, 19.4},   // the same loss in pairs: 11 + 84 x 2 / 20
        {Band::narrow, 0.0, 25.1, 1.0, 1.0, 3.640},   // G.711 with its concealment: 95 / 26.1
        {Band::narrow, 0.0, 25.1, 0.0, 4.0, 0.0},     // nothing lost, however bursty
        {Band::wide, 13.0, 25.1, 1.0, 1.0, 17.444},   // G.722: 13 + 116 / 26.1
        {Band::narrow, 5.0, 10.0, 50.0, 8.0, 95.0},   // past the formula's range: a call worth nothing
        {Band::wide, 1.0, 10.0, 100.0, 20.0, 129.0}}; // and on the wide band's scale
    for (const auto& c : cases)
    {
        CAPTURE(c.ie, c.loss, c.burstRatio);
        CHECK(emodel::effectiveEquipmentImpairment(c.band, c.ie, c.bpl, c.loss, c.burstRatio) ==
              Approx(c.impairment).margin(0.001));
    }
}

TEST_CASE("The burst ratio is 1 / (p + q) of the loss as a two-state chain")
{
    CHECK(burstRatioOf(1000, 0, 0) == 1.0);
    CHECK(burstRatioOf(1000, 1000, 1) == 1.0);
    CHECK(burstRatioOf(0, 0, 0) == 1.0);
    // A tenth lost one packet at a time keeps apart more than random loss; in runs of ten, bursty.
    CHECK(burstRatioOf(1000, 100, 100) == Approx(0.9));
    CHECK(burstRatioOf(1000, 100, 10) == Approx(9.0));

    // A Gilbert chain with p = 0.05 and q = 0.25 has BurstR 1 / 0.3; its packets' counts show it.
    std::mt19937 random(7);
    std::bernoulli_distribution lostAfterFound(0.05), foundAfterLost(0.25);
    std::int64_t packets = 200000, concealed = 0, runs = 0;
    bool lost = false;
    for (std::int64_t packet = 0; packet < packets; ++packet)
    {
        const auto wasLost = lost;
        lost = wasLost ? !foundAfterLost(random) : lostAfterFound(random);
        concealed += lost ? 1 : 0;
        runs += lost && !wasLost ? 1 : 0;
    }
    CHECK(burstRatioOf(packets, concealed, runs) == Approx(1.0 / 0.3).epsilon(0.03));
}

TEST_CASE("Every mode of every real codec has its E-model factors, and a lossy call rates below a clean one")
{
    for (const auto codec : kRealCodecs)
    {
        const auto& traits = traitsOf(codec);
        const auto top = isWideband(traits) ? 129.0 : 95.0;
        CHECK(isWideband(traits) == (traits.sampleRate == 16000));
        for (int mode = 0; mode < static_cast<int>(traits.modes.size()); ++mode)
        {
            const auto& values = traits.modes[static_cast<size_t>(mode)];
            CAPTURE(traits.choice, values.name);
            CHECK(values.ie >= 0.0);
            CHECK(values.ie < top);
            CHECK(values.bpl > 1.0);

            const auto delay = codecDelayMs(traits);
            const auto clean = estimateCallQuality(traits, mode, 0.0, 1.0, delay);
            const auto lossy = estimateCallQuality(traits, mode, 5.0, 2.0, delay);
            CHECK(clean.wideband == isWideband(traits));
            CHECK(clean.rating == Approx(emodel::rating(isWideband(traits) ? Band::wide : Band::narrow,
                                                        values.ie, values.bpl, 0.0, 1.0, delay)));
            CHECK(lossy.rating < clean.rating);
            CHECK(lossy.mos < clean.mos);
            CHECK(clean.mos <= 4.5);
            CHECK(lossy.mos >= 1.0);
        }
        // The fastest mode is worth at least what the slowest is.
        CHECK(traits.modes[traits.modes.size() - 1].ie <= traits.modes[0].ie);
    }
    // G.113's own values where it lists the codec, read back through the traits.
    CHECK(traitsOf(CodecChoice::g711).modes[0].ie == 0.0);
    CHECK(traitsOf(CodecChoice::g711).modes[0].bpl == 25.1);
    CHECK(traitsOf(CodecChoice::gsm).modes[0].ie == 20.0);
    CHECK(traitsOf(CodecChoice::g729).modes[0].ie == 11.0);
    CHECK(traitsOf(CodecChoice::g722).modes[0].ie == 13.0);
    CHECK(estimateCallQuality(traitsOf(CodecChoice::g711), 0, 0.0, 1.0, 0.0).rating ==
          Approx(93.2).margin(0.01));
}

TEST_CASE("A codec's own delay is a packet and its look-ahead")
{
    CHECK(codecDelayMs(traitsOf(CodecChoice::g711)) == Approx(20.0));
    CHECK(codecDelayMs(traitsOf(CodecChoice::amrNb)) == Approx(25.0));
    CHECK(codecDelayMs(traitsOf(CodecChoice::speex)) == Approx(20.0 + 223.0 / 16.0));
}

TEST_CASE("A call through two codecs adds their impairments, the loss counting on the first, and is wide "
          "band only when both are")
{
    struct Case
    {
        CodecChoice first, second;
        double secondIe; // on the call's scale
        bool wideband;
    };
    const auto& g729 = traitsOf(CodecChoice::g729).modes[0];
    const auto& g722 = traitsOf(CodecChoice::g722).modes[0];
    const Case cases[] = {{CodecChoice::amrNb, CodecChoice::g711, 0.0, false},
                          {CodecChoice::amrNb, CodecChoice::g729, g729.ie, false},
                          {CodecChoice::gsm, CodecChoice::amrNb, 5.0, false},
                          {CodecChoice::amrWb, CodecChoice::g722, g722.ie, true}};
    const auto lastMode = [](CodecChoice codec)
    { return static_cast<int>(traitsOf(codec).modes.size()) - 1; };
    for (const auto& c : cases)
        for (const auto loss : {0.0, 3.0})
        {
            const auto& first = traitsOf(c.first);
            const auto& second = traitsOf(c.second);
            CAPTURE(first.choice, second.choice, loss);
            const auto delay = codecDelayMs(first) + codecDelayMs(second);
            const auto alone = estimateCallQuality(first, lastMode(c.first), loss, 2.0, delay);
            const auto tandem = estimateTandemCallQuality(first, lastMode(c.first), second,
                                                          lastMode(c.second), loss, 2.0, delay);
            CHECK(tandem.wideband == c.wideband);
            CHECK(tandem.rating == Approx(alone.rating - c.secondIe));
            CHECK(tandem.mos == Approx(emodel::mosOf(c.wideband ? Band::wide : Band::narrow, tandem.rating)));
        }

    // A wide-band codec reaching a narrow-band one makes a narrow-band call, the wide-band codec's
    // impairment shrunk to the narrow band's scale.
    const auto& amrWb = traitsOf(CodecChoice::amrWb);
    const auto& g711 = traitsOf(CodecChoice::g711);
    const auto crossed = estimateTandemCallQuality(amrWb, 2, g711, 0, 0.0, 1.0, 60.0);
    CHECK_FALSE(crossed.wideband);
    CHECK(crossed.rating ==
          Approx(emodel::rating(Band::narrow, amrWb.modes[2].ie / 1.29, 1.0, 0.0, 1.0, 60.0)));
    CHECK(crossed.rating < estimateCallQuality(g711, 0, 0.0, 1.0, 60.0).rating);
}
