#include "line/RealFft.h"

#include <fftw3.h>

namespace linebird
{
namespace
{
// FFTW's planner is not thread-safe, and a host process shares Debian's libfftw3f with every other
// plug-in that plans with it, on whatever thread they are created: a lock of our own would keep
// out only our own instances. FFTW's hooks put one lock around every plan made or destroyed in the
// process, by anyone, from the first call on.
void makeFftwPlannerThreadSafe()
{
    static const bool made = []
    {
        fftwf_make_planner_thread_safe();
        return true;
    }();
    (void)made;
}
} // namespace

struct RealFft::Plans
{
    explicit Plans(int n)
        : samples(fftwf_alloc_real(static_cast<size_t>(n))),
          bins(fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1)))
    {
        makeFftwPlannerThreadSafe();
        forward = fftwf_plan_dft_r2c_1d(n, samples, bins, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d(n, bins, samples, FFTW_ESTIMATE);
    }

    ~Plans()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(samples);
        fftwf_free(bins);
    }

    Plans(const Plans&) = delete;
    Plans& operator=(const Plans&) = delete;

    float* samples;
    fftwf_complex* bins;
    fftwf_plan forward = nullptr, inverse = nullptr;
};

RealFft::RealFft(int size) : plans(std::make_unique<Plans>(size)) {}

RealFft::~RealFft() = default;

float* RealFft::samples() noexcept LINEBIRD_NONBLOCKING
{
    return plans->samples;
}

float* RealFft::bins() noexcept LINEBIRD_NONBLOCKING
{
    return &plans->bins[0][0];
}

void RealFft::forward() noexcept LINEBIRD_NONBLOCKING
{
    LINEBIRD_UNCHECKED_CALL(fftwf_execute(plans->forward);)
}

void RealFft::inverse() noexcept LINEBIRD_NONBLOCKING
{
    LINEBIRD_UNCHECKED_CALL(fftwf_execute(plans->inverse);)
}
} // namespace linebird
