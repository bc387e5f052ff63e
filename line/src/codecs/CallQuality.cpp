#include "line/codecs/CallQuality.h"

#include <algorithm>
#include <cmath>

namespace linebird
{
namespace emodel
{
namespace
{
// G.107's default values for everything the line does not model: send and receive loudness
// ratings, sidetone masking and listener sidetone ratings, the send side's D-value, talker echo
// loudness, weighted echo path loss, circuit noise, the receive side's noise floor, room noise at
// either end, quantizing distortion units, and the delay sensitivity's default class (mT, sT).
constexpr double kSlr = 8.0, kRlr = 2.0, kStmr = 15.0, kLstr = 18.0, kDs = 3.0;
constexpr double kTelr = 65.0, kWepl = 110.0;
constexpr double kNc = -70.0, kNfor = -64.0, kPs = 35.0, kPr = 35.0, kQdu = 1.0;
constexpr double kLeastDelayHeard = 100.0, kDelaySensitivity = 1.0;
// G.107.1's scale: a clean wide-band call's basic rating, and the factor by which its scale
// stretches the narrow band's.
constexpr double kWideBasicRating = 129.0, kWideScale = 1.29;
// Where Ie,eff tops out: a call that carries nothing is worth nothing.
constexpr double kNarrowTop = 95.0, kWideTop = kWideBasicRating;

double squared(double value)
{
    return value * value;
}

double powerOf(double level)
{
    return std::pow(10.0, level / 10.0);
}

// No: the noise at the 0 dBr point, in dBm0p, of the circuit, of the talker's room as the handset
// sends it, of the listener's room through the sidetone path, and of the receiver's floor.
double totalNoise()
{
    const auto overallLoudness = kSlr + kRlr;
    const auto sentRoomNoise = kPs - kSlr - kDs - 100.0 + 0.004 * squared(kPs - overallLoudness - kDs - 14.0);
    const auto heardRoomNoise = kPr + 10.0 * std::log10(1.0 + powerOf(10.0 - kLstr));
    const auto receivedRoomNoise = kRlr - 121.0 + heardRoomNoise + 0.008 * squared(heardRoomNoise - 35.0);
    const auto floorNoise = kNfor + kRlr;
    return 10.0 * std::log10(powerOf(kNc) + powerOf(sentRoomNoise) + powerOf(receivedRoomNoise) +
                             powerOf(floorNoise));
}

// Is: too quiet a connection, a sidetone away from its best (the talker's echo joins it at short
// delays) and quantizing distortion.
double simultaneousImpairment(double basic, double noise, double echoDelayMs)
{
    const auto xolr = kSlr + kRlr + 0.2 * (64.0 + noise - kRlr);
    const auto loudness = 20.0 * (std::pow(1.0 + std::pow(xolr / 8.0, 8.0), 1.0 / 8.0) - xolr / 8.0);

    const auto stmro = -10.0 * std::log10(powerOf(-kStmr) + std::exp(-echoDelayMs / 4.0) * powerOf(-kTelr));
    const auto sidetone = 12.0 * std::pow(1.0 + std::pow((stmro - 13.0) / 6.0, 8.0), 1.0 / 8.0) -
                          28.0 * std::pow(1.0 + std::pow((stmro + 1.0) / 19.4, 35.0), 1.0 / 35.0) -
                          13.0 * std::pow(1.0 + std::pow((stmro - 3.0) / 33.0, 13.0), 1.0 / 13.0) + 29.0;

    const auto q = 37.0 - 15.0 * std::log10(kQdu);
    const auto g = 1.07 + 0.258 * q + 0.0602 * q * q;
    const auto y = (basic - 100.0) / 15.0 + 46.0 / 8.4 - g / 9.0;
    const auto z = 46.0 / 30.0 - g / 40.0;
    const auto quantizing = 15.0 * std::log10(1.0 + std::pow(10.0, y) + std::pow(10.0, z));
    return loudness + sidetone + quantizing;
}

// The talker's echo as it costs at its delay T, TERV its weighted loudness. An echo within a
// millisecond is heard as sidetone. (G.107's corrections for a sidetone under 9 dB or over 20 dB
// STMR never apply at the default 15 dB.)
double echoImpairment(double basic, double terv, double reWeight, double echoDelayMs)
{
    if (echoDelayMs < 1.0)
        return 0.0;
    const auto re = 80.0 + reWeight * (terv - 14.0);
    const auto apart = basic - re;
    return (apart / 2.0 + std::sqrt(squared(apart) / 4.0 + 100.0) - 1.0) * (1.0 - std::exp(-echoDelayMs));
}

double echoLoudness(double echoDelayMs)
{
    return kTelr - 40.0 * std::log10((1.0 + echoDelayMs / 10.0) / (1.0 + echoDelayMs / 150.0)) +
           6.0 * std::exp(-0.3 * squared(echoDelayMs));
}

// Idte. G.107 rates the echo against Roe, -1.5 (No - RLR), which at the default loudness ratings is
// Ro itself; G.107.1 leaves the wide band's noise for further study, so its echo is rated against
// its own basic rating, and its TERV carries the wide band's correction K.
double talkerEchoImpairment(Band band, double noise, double echoDelayMs)
{
    if (band == Band::narrow)
        return echoImpairment(-1.5 * (noise - kRlr), echoLoudness(echoDelayMs), 2.5, echoDelayMs);
    const auto k = echoDelayMs < 100.0 ? 0.08 * echoDelayMs + 10.0 : 18.0;
    return echoImpairment(kWideBasicRating, echoLoudness(echoDelayMs) + k, 3.0, echoDelayMs);
}

// Idle: the listener's echo over the round trip Tr. Even with none it costs 0.15, as the weighted
// echo path loss is finite; G.107's 93.2 for a default call counts it.
double listenerEchoImpairment(double basic, double roundTripMs)
{
    const auto rle = 10.5 * (kWepl + 7.0) * std::pow(roundTripMs + 1.0, -0.25);
    const auto apart = basic - rle;
    return apart / 2.0 + std::sqrt(squared(apart) / 4.0 + 169.0);
}
} // namespace

// The echo path's delay is the call's one-way delay (T = Ta), and the listener's echo goes there
// and back (Tr = 2 Ta).
double rating(Band band, double ie, double bpl, double lossPercent, double burstRatio,
              double oneWayDelayMs) noexcept
{
    const auto noise = totalNoise();
    const auto loss = effectiveEquipmentImpairment(band, ie, bpl, lossPercent, burstRatio);
    const auto basic = band == Band::narrow ? 15.0 - 1.5 * (kSlr + noise) : kWideBasicRating;
    // G.107.1 counts no simultaneous impairment at the default values.
    const auto simultaneous =
        band == Band::narrow ? simultaneousImpairment(basic, noise, oneWayDelayMs) : 0.0;
    const auto delay = talkerEchoImpairment(band, noise, oneWayDelayMs) +
                       listenerEchoImpairment(basic, 2.0 * oneWayDelayMs) +
                       pureDelayImpairment(band, oneWayDelayMs);
    return basic - simultaneous - delay - loss;
}

// Beyond the BurstR and loss the formula was fitted on, bursty loss can carry it past the scale's
// top; it stops there, where a call that carries nothing is.
double effectiveEquipmentImpairment(Band band, double ie, double bpl, double lossPercent,
                                    double burstRatio) noexcept
{
    if (lossPercent <= 0.0)
        return ie;
    const auto top = band == Band::narrow ? kNarrowTop : kWideTop;
    return std::min(top, ie + (top - ie) * lossPercent / (lossPercent / burstRatio + bpl));
}

double pureDelayImpairment(Band band, double oneWayDelayMs) noexcept
{
    if (oneWayDelayMs <= kLeastDelayHeard)
        return 0.0;
    const auto x = std::log2(oneWayDelayMs / kLeastDelayHeard);
    const auto power = 6.0 * kDelaySensitivity;
    const auto idd = 25.0 * (std::pow(1.0 + std::pow(x, power), 1.0 / power) -
                             3.0 * std::pow(1.0 + std::pow(x / 3.0, power), 1.0 / power) + 2.0);
    return band == Band::narrow ? idd : kWideScale * idd;
}

double mosOf(Band band, double rating) noexcept
{
    const auto r = band == Band::narrow ? rating : rating / kWideScale;
    if (r <= 0.0)
        return 1.0;
    if (r >= 100.0)
        return 4.5;
    return 1.0 + 0.035 * r + r * (r - 60.0) * (100.0 - r) * 7.0e-6;
}
} // namespace emodel

namespace
{
emodel::Band bandOf(const CodecTraits& traits) noexcept
{
    return isWideband(traits) ? emodel::Band::wide : emodel::Band::narrow;
}

const CodecMode& modeOf(const CodecTraits& traits, int mode) noexcept
{
    const auto last = static_cast<int>(traits.modes.size()) - 1;
    return traits.modes[static_cast<size_t>(std::clamp(mode, 0, last))];
}

// Ie,eff of one codec of a call on the call's scale.
double impairmentOnCall(emodel::Band call, const CodecTraits& traits, int mode, double lossPercent,
                        double burstRatio) noexcept
{
    const auto& chosen = modeOf(traits, mode);
    const auto own = bandOf(traits);
    const auto impairment =
        emodel::effectiveEquipmentImpairment(own, chosen.ie, chosen.bpl, lossPercent, burstRatio);
    return own == call ? impairment : impairment / emodel::kWideScale;
}
} // namespace

CallQuality estimateCallQuality(const CodecTraits& traits, int mode, double lossPercent, double burstRatio,
                                double oneWayDelayMs) noexcept
{
    const auto& chosen = modeOf(traits, mode);
    const auto band = bandOf(traits);
    const auto rating = emodel::rating(band, chosen.ie, chosen.bpl, lossPercent, burstRatio, oneWayDelayMs);
    return {rating, emodel::mosOf(band, rating), band == emodel::Band::wide};
}

// The impairments, summed, are the equipment impairment of a call at no loss.
CallQuality estimateTandemCallQuality(const CodecTraits& first, int firstMode, const CodecTraits& second,
                                      int secondMode, double lossPercent, double burstRatio,
                                      double oneWayDelayMs) noexcept
{
    const auto band = isWideband(first) && isWideband(second) ? emodel::Band::wide : emodel::Band::narrow;
    const auto impairment = impairmentOnCall(band, first, firstMode, lossPercent, burstRatio) +
                            impairmentOnCall(band, second, secondMode, 0.0, 1.0);
    const auto rating = emodel::rating(band, impairment, 1.0, 0.0, 1.0, oneWayDelayMs);
    return {rating, emodel::mosOf(band, rating), band == emodel::Band::wide};
}

// With f packets found and c concealed in r runs, p = r / f and q = r / c, so 1 / (p + q) is
// c f / (r (c + f)): the mean run's length against the mean a random loss at the same rate gives.
double burstRatioOf(std::int64_t packets, std::int64_t concealed, std::int64_t concealedRuns) noexcept
{
    const auto found = packets - concealed;
    if (concealed <= 0 || found <= 0 || concealedRuns <= 0)
        return 1.0;
    return static_cast<double>(concealed) * static_cast<double>(found) /
           (static_cast<double>(concealedRuns) * static_cast<double>(packets));
}

double codecDelayMs(const CodecTraits& traits) noexcept
{
    return 1000.0 * (traits.frameSamples + traits.delay) / traits.sampleRate;
}
} // namespace linebird
