#pragma once

#include "line/Nonblocking.h"

#include <algorithm>
#include <vector>

namespace linebird
{
// The dry input, delayed by exactly the line's latency so mix and bypass stay aligned with it.
class DryDelay
{
public:
    // Room for the longest delay the line may switch to while playing.
    void prepare(int longest, int length)
    {
        left.assign(static_cast<size_t>(longest), 0.0f);
        right.assign(static_cast<size_t>(longest), 0.0f);
        position = 0;
        setLength(length);
    }

    // A new latency takes effect at once; the samples between the old and the new read point are
    // skipped or played again.
    void setLength(int length) noexcept LINEBIRD_NONBLOCKING
    {
        delay = std::clamp(length, 1, static_cast<int>(left.size()));
    }

    // A run of the input goes in and the input of `length` samples before comes out, in place. A
    // mono host's one channel (right null) is kept for both sides, so a later stereo block finds it.
    void processRun(float* l, float* r, int count) noexcept LINEBIRD_NONBLOCKING
    {
        const auto length = static_cast<int>(left.size());
        auto read = position - delay < 0 ? position - delay + length : position - delay;
        for (int i = 0; i < count; ++i)
        {
            const auto inLeft = l[i];
            const auto inRight = r != nullptr ? r[i] : inLeft;
            l[i] = left[static_cast<size_t>(read)];
            if (r != nullptr)
                r[i] = right[static_cast<size_t>(read)];
            left[static_cast<size_t>(position)] = inLeft;
            right[static_cast<size_t>(position)] = inRight;
            position = position + 1 == length ? 0 : position + 1;
            read = read + 1 == length ? 0 : read + 1;
        }
    }

private:
    std::vector<float> left, right;
    int position = 0, delay = 1;
};
} // namespace linebird
