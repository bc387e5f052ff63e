#include "WaveformConcealment.h"

#include <algorithm>

// spandsp's headers lean on telephony.h for their export macros, so it comes first.
#include <spandsp/telephony.h>

#include <spandsp/plc.h>

namespace linebird
{
struct WaveformConcealment::State
{
    plc_state_t plc;
};

WaveformConcealment::WaveformConcealment() = default;
WaveformConcealment::~WaveformConcealment() = default;

void WaveformConcealment::prepare()
{
    if (state == nullptr)
        state = std::make_unique<State>();
    plc_init(&state->plc);
}

void WaveformConcealment::heard(std::int16_t* samples, int count) noexcept LINEBIRD_NONBLOCKING
{
    LINEBIRD_UNCHECKED_CALL(plc_rx(&state->plc, samples, count);)
}

void WaveformConcealment::fillIn(std::int16_t* samples, int count) noexcept LINEBIRD_NONBLOCKING
{
    startHistoryAtOldest();
    LINEBIRD_UNCHECKED_CALL(plc_fillin(&state->plc, samples, count);)
}

// At the start of a loss, spandsp turns its history ring so that it starts at the oldest sample,
// with a memcpy between ranges that overlap whenever the ring's write point is in its first half.
// Turned here first, with a copy that allows the overlap, the ring is already in order and spandsp
// leaves it be.
void WaveformConcealment::startHistoryAtOldest() noexcept LINEBIRD_NONBLOCKING
{
    auto& plc = state->plc;
    if (plc.missing_samples != 0 || plc.buf_ptr == 0)
        return;
    std::rotate(plc.history, plc.history + plc.buf_ptr, plc.history + PLC_HISTORY_LEN);
    plc.buf_ptr = 0;
}
} // namespace linebird
