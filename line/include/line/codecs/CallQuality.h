#pragma once

#include "line/codecs/VoiceCodec.h"

#include <cstdint>

namespace linebird
{
// A call's quality as the E-model estimates it for planning: the transmission rating R of ITU-T
// G.107 for a narrow-band codec (93.2 for a clean call with every factor at its default, 100 at
// most) or of G.107.1 for a wide-band one (on its scale to 129), and the conversational MOS R maps
// to, 1 to 4.5 on either scale.
struct CallQuality
{
    double rating = 0.0;
    double mos = 1.0;
    bool wideband = false;
};

// The estimate for a call through one of a codec's modes. `lossPercent` is the share of packets the
// far end had to fill in, lost, late or bad alike, in per cent; `burstRatio` is how bursty that loss
// was (G.107's BurstR, see burstRatioOf); `oneWayDelayMs` is the mouth-to-ear delay. Everything the
// line does not model, the loudness ratings, noise, sidetone, echo (TELR 65 dB over the same delay),
// stays at the recommendations' defaults, and there is no advantage factor: a dataset wants what
// the line does to the call, not the allowance a caller might make for it.
CallQuality estimateCallQuality(const CodecTraits& traits, int mode, double lossPercent, double burstRatio,
                                double oneWayDelayMs) noexcept;

// The estimate for a call that crosses from one codec to a second, as a network's transcoder passes
// it on. The codecs' impairments add, as G.113 has it for codecs in tandem: the loss grows the first
// codec's, since its leg is the one that loses packets, and the second's is its own at no loss. The
// delay is the whole call's. The call is wide band only when both codecs are; on a narrow-band call
// a wide-band codec's impairment counts as on G.107.1's scale, shrunk to the narrow band's by its
// factor of 1.29.
CallQuality estimateTandemCallQuality(const CodecTraits& first, int firstMode, const CodecTraits& second,
                                      int secondMode, double lossPercent, double burstRatio,
                                      double oneWayDelayMs) noexcept;

// G.107's BurstR for a run of packets, `concealedRuns` the runs of concealed ones among them: for
// the loss as a two-state chain, 1 / (p + q), p the chance a packet is lost after one that came and
// q the chance one comes after one that was lost. 1 for random loss, more when losses come in runs,
// less when they keep apart; 1 when nothing, or everything, was lost, where there is no burst to
// tell from another.
double burstRatioOf(std::int64_t packets, std::int64_t concealed, std::int64_t concealedRuns) noexcept;

// A codec's own share of a call's one-way delay, in ms: the packet's worth of voice it gathers
// before a packet leaves, and its encoder's look-ahead.
double codecDelayMs(const CodecTraits& traits) noexcept;

// A codec at 16 kHz carries wide-band speech and is rated by G.107.1.
constexpr bool isWideband(const CodecTraits& traits) noexcept
{
    return traits.sampleRate > 8000;
}

// The E-model's parts on their own, as the recommendations give them.
namespace emodel
{
enum class Band
{
    narrow, // G.107
    wide    // G.107.1
};

// R for a codec's Ie (Ie,wb on the wide band's scale) and Bpl under the loss, its burstiness and
// the one-way delay, every other factor at its default.
double rating(Band band, double ie, double bpl, double lossPercent, double burstRatio,
              double oneWayDelayMs) noexcept;

// Ie,eff: the codec's impairment grown by the loss, Ie + (95 - Ie) x Ppl / (Ppl / BurstR + Bpl), the
// wide band's with 129 in place of 95.
double effectiveEquipmentImpairment(Band band, double ie, double bpl, double lossPercent,
                                    double burstRatio) noexcept;

// Idd: what a long delay alone costs, nothing up to 100 ms.
double pureDelayImpairment(Band band, double oneWayDelayMs) noexcept;

// The conversational MOS for R (G.107 Annex B; G.107.1 scales R down by 1.29 first).
double mosOf(Band band, double rating) noexcept;
} // namespace emodel
} // namespace linebird
