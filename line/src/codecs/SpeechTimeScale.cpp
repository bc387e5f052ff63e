#include "line/codecs/TimeScaler.h"

#include "CodecModuleEntry.h"

#include <spandsp.h>
#include <spandsp/private/time_scale.h>

#include <algorithm>
#include <cmath>

namespace linebird
{
namespace
{
// spandsp's PICOLA time scaling: it finds the pitch period over a stretch of its buffer and adds or
// removes whole periods, cross-faded, between stretches it copies, so the pitch stays. Its state
// lives here, so nothing is allocated. spandsp treats rates within 1 % of 1 as 1 and then passes
// the voice on for good; a stretch at another rate therefore starts the scaler afresh, and a rate
// of 1 hands the held samples on as they are, which carry on from the last sample given out.
class PicolaTimeScaler final : public TimeScaler
{
public:
    void reset(int sampleRate) noexcept LINEBIRD_NONBLOCKING override
    {
        rate = wanted = 1.0f;
        scaling = false;
        codecRate = sampleRate;
        state.fill = 0;
    }

    void setRate(float newRate) noexcept LINEBIRD_NONBLOCKING override
    {
        wanted = std::abs(newRate - 1.0f) < kNearOne ? 1.0f : newRate;
    }

    int process(const std::int16_t* in, int count, std::int16_t* out) noexcept LINEBIRD_NONBLOCKING override
    {
        if (wanted != 1.0f)
            return scale(in, count, out);
        int made = 0;
        if (scaling)
        {
            made = state.fill;
            std::copy_n(state.buf, made, out);
            state.fill = 0;
            scaling = false;
        }
        rate = 1.0f;
        std::copy_n(in, count, out + made);
        return made + count;
    }

    int held() const noexcept LINEBIRD_NONBLOCKING override { return scaling ? state.fill : 0; }
    float currentRate() const noexcept LINEBIRD_NONBLOCKING override { return rate; }

private:
    // Rates nearer 1 than this play as 1; spandsp would take them as 1 for good.
    static constexpr float kNearOne = 0.02f;

    int scale(const std::int16_t* in, int count, std::int16_t* out) noexcept LINEBIRD_NONBLOCKING
    {
        const auto rateNow = std::clamp(wanted, 1.0f / kLargestRate, kLargestRate);
        if (!scaling)
            LINEBIRD_UNCHECKED_CALL(time_scale_init(&state, codecRate, rateNow);)
        else if (rateNow != rate)
            LINEBIRD_UNCHECKED_CALL(time_scale_rate(&state, rateNow);)
        scaling = true;
        rate = rateNow;
        int made = 0;
        // time_scale takes its input as writable, though it only reads it.
        LINEBIRD_UNCHECKED_CALL(made = time_scale(&state, out, const_cast<std::int16_t*>(in), count);)
        return made;
    }

    time_scale_state_t state{};
    int codecRate = 8000;
    float rate = 1.0f, wanted = 1.0f;
    bool scaling = false;
};
} // namespace

TimeScaler* newPicolaTimeScaler()
{
    return new PicolaTimeScaler;
}
} // namespace linebird
