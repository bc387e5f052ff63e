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
    void prepare(int length)
    {
        left.assign(static_cast<size_t>(length), 0.0f);
        right.assign(static_cast<size_t>(length), 0.0f);
        position = 0;
    }

    // A run of the input goes in and the input of `length` samples before comes out, in place. A
    // mono host's one channel (right null) is kept for both sides, so a later stereo block finds it.
    void processRun(float* l, float* r, int count) noexcept LINEBIRD_NONBLOCKING
    {
        const auto length = static_cast<int>(left.size());
        for (int done = 0; done < count;)
        {
            const auto run = std::min(count - done, length - position);
            const auto at = static_cast<size_t>(position);
            if (r != nullptr)
                std::swap_ranges(r + done, r + done + run, right.begin() + static_cast<long>(at));
            else
                std::copy_n(l + done, run, right.begin() + static_cast<long>(at));
            std::swap_ranges(l + done, l + done + run, left.begin() + static_cast<long>(at));
            position += run;
            if (position == length)
                position = 0;
            done += run;
        }
    }

private:
    std::vector<float> left, right;
    int position = 0;
};
} // namespace linebird
