#pragma once

#include <catch2/catch.hpp>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace testing
{
// Samples as a check shows them when it fails: by their count, not one by one.
struct Samples
{
    Samples(const std::vector<float>& v) : data(v.data()), size(v.size()) {}
    Samples(const float* first, size_t count) : data(first), size(count) {}

    const float* data;
    size_t size;
};

// Every sample is a finite number; a failure names the first that is not, and its value.
class AllFinite : public Catch::MatcherBase<Samples>
{
public:
    bool match(const Samples& samples) const override
    {
        for (size_t i = 0; i < samples.size; ++i)
            if (!std::isfinite(samples.data[i]))
            {
                firstBad = i;
                badValue = samples.data[i];
                foundBad = true;
                return false;
            }
        return true;
    }

    std::string describe() const override
    {
        if (!foundBad)
            return "are all finite";
        return "are all finite, but sample " + std::to_string(firstBad) + " is " + std::to_string(badValue);
    }

private:
    mutable bool foundBad = false;
    mutable size_t firstBad = 0;
    mutable float badValue = 0.0f;
};
} // namespace testing

namespace Catch
{
template <> struct StringMaker<testing::Samples>
{
    static std::string convert(const testing::Samples& s) { return std::to_string(s.size) + " samples"; }
};
} // namespace Catch
