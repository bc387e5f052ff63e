// The FFT plans linebird-render carries from its build: taken, they must transform exactly as the
// planner's own plans would, or the renderer would drift from the plug-in by a rounding.

#include "line/Chain.h"
#include "line/FftPlans.h"
#include "line/RealFft.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>
#include <fftw3.h>

using namespace linebird;

namespace
{
// Noise through a forward and an inverse transform of every frame size the line uses.
std::vector<float> transformedNoise()
{
    std::vector<float> results;
    for (const auto size : Chain::kFrameSizes)
    {
        RealFft transform(size);
        const auto noise = testaudio::whiteNoise(size, 0.5f, size);
        std::copy(noise.begin(), noise.end(), transform.samples());
        transform.forward();
        results.insert(results.end(), transform.bins(), transform.bins() + size + 2);
        transform.inverse();
        results.insert(results.end(), transform.samples(), transform.samples() + size);
    }
    return results;
}

std::string withOtherSolvers(std::string wisdom)
{
    const auto signature = wisdom.find("#x");
    wisdom[signature + 2] = wisdom[signature + 2] == '0' ? '1' : '0';
    return wisdom;
}
} // namespace

TEST_CASE("recorded FFT plans transform exactly as freshly planned ones, and are refused elsewhere")
{
    const auto record = recordFftPlans();
    fftwf_forget_wisdom();
    const auto planned = transformedNoise();

    fftwf_forget_wisdom();
    REQUIRE(takeFftPlans(record));
    CHECK(transformedNoise() == planned);

    const struct
    {
        const char* where;
        FftPlanRecord record;
    } elsewhere[] = {
        {"a processor with other instruction sets", {record.processor + " avx512vl", record.wisdom}},
        {"an FFTW with other solvers", {record.processor, withOtherSolvers(record.wisdom)}},
        {"a record without plans", {record.processor, ""}},
    };
    for (const auto& other : elsewhere)
    {
        INFO(other.where);
        fftwf_forget_wisdom();
        CHECK_FALSE(takeFftPlans(other.record));
    }
}
