#include "helpers/Host.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>
#include <fftw3.h>

#include <atomic>
#include <complex>
#include <thread>

using namespace linebird;

using testing::Host;

namespace
{
const double kRates[] = {48000.0, 96000.0};

// Noise long enough for several frames at either frame size, through a profile without the codec
// and with every other stage quiet: the line is then linear, so a transform that goes wrong shows
// in the output instead of hiding below a quantiser step.
std::vector<float> lineInput(double rate)
{
    return testaudio::whiteNoise(rate > 60000.0 ? 8192 : 4096, 0.3f, 11);
}

// What a host gets from a new instance prepared at 48 kHz, then at 96 kHz: both frame sizes plan.
std::vector<std::vector<float>> renderNewInstance()
{
    Host host;
    testing::makeLineClean(host);
    host.setType(lineprofile::amRadio);
    std::vector<std::vector<float>> outputs;
    for (const auto rate : kRates)
    {
        host.sampleRate = rate;
        host.prepare();
        outputs.push_back(host.run(lineInput(rate)));
    }
    return outputs;
}

float largestDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t k = 0; k < a[i].size(); ++k)
            worst = std::max(worst, std::abs(a[i][k] - b[i][k]));
    return worst;
}

// A real signal and its spectrum, computed directly in double precision.
struct KnownTransform
{
    explicit KnownTransform(int n) : size(n), signal(testaudio::whiteNoise(n, 1.0f, n))
    {
        std::vector<std::complex<double>> turns(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            turns[static_cast<size_t>(k)] = std::polar(1.0, -juce::MathConstants<double>::twoPi * k / n);
        for (int bin = 0; bin <= n / 2; ++bin)
        {
            std::complex<double> sum;
            for (int k = 0; k < n; ++k)
                sum += static_cast<double>(signal[static_cast<size_t>(k)]) *
                       turns[static_cast<size_t>((static_cast<long>(bin) * k) % n)];
            spectrum.push_back(sum);
        }
    }

    int size;
    std::vector<float> signal;
    std::vector<std::complex<double>> spectrum;
};

// Plans a forward and an inverse transform the way another plug-in in the same process would,
// runs them and returns how far the spectrum and the round trip are from the truth, relative to
// what single-precision rounding allows.
double planRunAndDestroy(const KnownTransform& known, unsigned flags)
{
    const auto n = known.size;
    auto* samples = fftwf_alloc_real(static_cast<size_t>(n));
    auto* bins = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    auto* forward = fftwf_plan_dft_r2c_1d(n, samples, bins, flags);
    auto* inverse = fftwf_plan_dft_c2r_1d(n, bins, samples, flags);

    // Measuring planners scribble over the arrays, so the signal goes in after planning.
    std::copy(known.signal.begin(), known.signal.end(), samples);
    fftwf_execute(forward);
    double worst = 0.0;
    for (size_t bin = 0; bin < known.spectrum.size(); ++bin)
        worst =
            std::max(worst, std::abs(std::complex<double>(bins[bin][0], bins[bin][1]) - known.spectrum[bin]));
    fftwf_execute(inverse);
    for (size_t k = 0; k < known.signal.size(); ++k)
        worst = std::max(worst, std::abs(samples[k] - static_cast<double>(n) * known.signal[k]));

    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(samples);
    fftwf_free(bins);
    return worst / (1.0e-3 * std::sqrt(static_cast<double>(n)));
}
} // namespace

TEST_CASE("instances prepare correctly while another plug-in plans FFTW transforms on another thread")
{
    // Sizes of several factorisations, with the line's own two among them so that both sides
    // share FFTW's cached twiddle tables; the small ones are also measured, which plans and
    // destroys many trial plans.
    std::vector<KnownTransform> known;
    for (const auto n : {64, 100, 256, 1000, 1024, 2048, 4096})
        known.emplace_back(n);
    const auto reference = renderNewInstance();

    std::atomic<bool> hostDone{false};
    std::atomic<int> transformsPlanned{0}, wrongTransforms{0};
    std::thread otherPlugin(
        [&]
        {
            while (!hostDone.load())
                for (const auto& k : known)
                {
                    const auto flags = k.size <= 256 ? FFTW_MEASURE : FFTW_ESTIMATE;
                    if (planRunAndDestroy(k, flags) > 1.0)
                        ++wrongTransforms;
                    ++transformsPlanned;
                }
        });

    constexpr int rounds = 300;
    int wrongRenders = 0;
    float worstDifference = 0.0f;
    for (int round = 0; round < rounds; ++round)
    {
        const auto difference = largestDifference(renderNewInstance(), reference);
        wrongRenders += difference > 1.0e-5f ? 1 : 0;
        worstDifference = std::max(worstDifference, difference);
    }
    hostDone = true;
    otherPlugin.join();

    INFO(transformsPlanned.load() << " transforms planned beside " << rounds << " instances");
    CHECK(transformsPlanned.load() > rounds);
    CHECK(wrongTransforms.load() == 0);
    INFO("largest difference from the single-threaded render: " << worstDifference);
    CHECK(wrongRenders == 0);
}
