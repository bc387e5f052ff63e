#pragma once

#include "product/Nonblocking.h"

#include <vector>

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

    void process(float& l, float& r) noexcept LINEBIRD_NONBLOCKING
    {
        const auto i = static_cast<size_t>(position);
        std::swap(left[i], l);
        std::swap(right[i], r);
        if (++position == static_cast<int>(left.size()))
            position = 0;
    }

private:
    std::vector<float> left, right;
    int position = 0;
};
