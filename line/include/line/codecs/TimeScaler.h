#pragma once

#include "line/Nonblocking.h"

#include <cstdint>
#include <memory>

namespace linebird
{
// Speech played faster or slower at its own pitch, as a receiver's playout buffer plays it to wait
// longer for a jumpy network or to catch up once it calms. At a rate of 1 the voice passes as it
// came; at another rate, output samples = rate x input samples. The scaler holds back a stretch of
// the input while it scales, which it hands on unchanged when the rate returns to 1, so a stretch
// of sound can always pass untouched. Made whole before the audio thread uses it.
class TimeScaler
{
public:
    virtual ~TimeScaler() = default;

    // Back to a rate of 1 with nothing held, for voice at `sampleRate`.
    virtual void reset(int sampleRate) noexcept LINEBIRD_NONBLOCKING = 0;

    // The fastest and slowest rates it plays: twice and half the speed.
    static constexpr float kLargestRate = 2.0f;

    // Takes effect from the next call to process; a rate within 2 % of 1 is 1.
    virtual void setRate(float rate) noexcept LINEBIRD_NONBLOCKING = 0;

    // Scales `count` samples into `out`, which takes kLargestRate x count samples and the held ones;
    // returns how many it wrote.
    virtual int process(const std::int16_t* in, int count,
                        std::int16_t* out) noexcept LINEBIRD_NONBLOCKING = 0;

    // Input samples taken in but not yet given out.
    virtual int held() const noexcept LINEBIRD_NONBLOCKING = 0;
    // The rate the last call to process played at.
    virtual float currentRate() const noexcept LINEBIRD_NONBLOCKING = 0;
};

// A time scaler from the real codecs' module, which must be loaded.
std::unique_ptr<TimeScaler> makeTimeScaler();
} // namespace linebird
