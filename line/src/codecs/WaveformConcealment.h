#pragma once

#include "line/Nonblocking.h"
#include "line/codecs/VoiceCodec.h"

#include <cstdint>
#include <memory>

namespace linebird
{
// spandsp's packet-loss concealment after G.711 Appendix I, for a codec that has none of its own:
// while packets come it keeps the latest voice; for a packet that never comes it repeats the last
// pitch period, fading to silence over 400 samples (50 ms at 8 kHz, 25 ms at 16 kHz), and blends
// the voice back in when packets return. Its pitch search spans 40 to 120 samples, 66 to 200 Hz at
// 8 kHz and twice that at 16 kHz.
//
// spandsp's headers stay out of this one: telephony.h turns lrint into a macro that truncates.
class WaveformConcealment
{
public:
    WaveformConcealment();
    ~WaveformConcealment();

    // A concealment that has heard nothing yet. May allocate: not on the audio thread.
    void prepare();

    // A packet's decoded voice, kept as history; the first after a loss is blended with the fill-in.
    void heard(std::int16_t* samples, int count) noexcept LINEBIRD_NONBLOCKING;

    // The voice in place of samples that never came.
    void fillIn(std::int16_t* samples, int count) noexcept LINEBIRD_NONBLOCKING;

private:
    struct State;

    void startHistoryAtOldest() noexcept LINEBIRD_NONBLOCKING;

    std::unique_ptr<State> state;
};

// A waveform coder without a concealment of its own (G.711, G.722): the voice it decodes is kept
// as the concealment's history, and the concealment fills in every packet that never comes.
class ConcealedWaveformCodec : public VoiceCodec
{
public:
    using VoiceCodec::VoiceCodec;

    void prepare() final
    {
        prepareCoder();
        concealment.prepare();
    }

    void decode(const std::uint8_t* packet, int bytes,
                std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING final
    {
        decodeWaveform(packet, bytes, samples);
        concealment.heard(samples, traits().frameSamples);
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING final
    {
        concealment.fillIn(samples, traits().frameSamples);
    }

protected:
    // The coder's state for a call that has heard nothing yet. May allocate.
    virtual void prepareCoder() = 0;
    virtual void decodeWaveform(const std::uint8_t* packet, int bytes,
                                std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING = 0;

private:
    WaveformConcealment concealment;
};
} // namespace linebird
