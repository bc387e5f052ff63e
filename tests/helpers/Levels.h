#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace testing
{
inline double rms(const float* data, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(data[i]) * data[i];
    return std::sqrt(sum / std::max(1, n));
}

// The level in dB of the samples from `from` up to, and not including, `to`.
inline double rmsDbBetween(const std::vector<float>& v, size_t from, size_t to)
{
    return 20.0 * std::log10(rms(v.data() + from, static_cast<int>(to - from)) + 1e-30);
}

inline double rmsDb(const std::vector<float>& v, int from = 0)
{
    return rmsDbBetween(v, static_cast<size_t>(from), v.size());
}

// The lag within [from, to] at which `output` best matches `input`, past the first quarter of the
// input, where any start-up has settled.
inline int bestLag(const std::vector<float>& input, const std::vector<float>& output, int from, int to)
{
    int best = from;
    double bestScore = -1.0e300;
    for (int lag = from; lag <= to; ++lag)
    {
        double score = 0.0;
        for (size_t i = input.size() / 4; i + static_cast<size_t>(lag) < output.size(); ++i)
            score += static_cast<double>(input[i]) * output[i + static_cast<size_t>(lag)];
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}
} // namespace testing
