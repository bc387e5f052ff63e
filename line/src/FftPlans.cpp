#include "line/FftPlans.h"

#include "line/Chain.h"
#include "line/RealFft.h"

#include <fftw3.h>

#include <cstdlib>
#include <memory>

namespace linebird
{
FftPlanRecord recordFftPlans()
{
    fftwf_forget_wisdom();
    for (const auto size : Chain::kFrameSizes)
        RealFft transform(size);
    const std::unique_ptr<char, decltype(&std::free)> wisdom(fftwf_export_wisdom_to_string(), &std::free);
    return {fftProcessorKind(), wisdom != nullptr ? wisdom.get() : ""};
}

bool takeFftPlans(const FftPlanRecord& record)
{
    return record.processor == fftProcessorKind() && !record.wisdom.empty() &&
           fftwf_import_wisdom_from_string(record.wisdom.c_str()) != 0;
}

std::string fftProcessorKind()
{
#if defined(__x86_64__) || defined(__i386__)
    // Every instruction set Debian's FFTW has codelets for, as the processor and the system offer it.
    std::string kind = "x86";
    __builtin_cpu_init();
    const auto add = [&kind](bool has, const char* name)
    {
        if (has)
            kind += std::string(" ") + name;
    };
    add(__builtin_cpu_supports("sse2"), "sse2");
    add(__builtin_cpu_supports("avx"), "avx");
    add(__builtin_cpu_supports("avx2"), "avx2");
    add(__builtin_cpu_supports("fma"), "fma");
    add(__builtin_cpu_supports("fma4"), "fma4");
    add(__builtin_cpu_supports("avx512f"), "avx512f");
    return kind;
#else
    // Elsewhere FFTW's instruction sets are fixed when it is built, and its own check of the
    // wisdom's solvers is enough.
    return "fixed";
#endif
}
} // namespace linebird
