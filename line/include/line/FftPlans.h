#pragma once

#include <string>

namespace linebird
{
// FFTW's planner takes about 4 ms to choose the line's transforms, even in its quickest mode: a
// third of what a one-second clip costs in a fresh process. A program that starts once per file
// can carry the plans chosen on the machine it was built on, as FFTW wisdom, and hand them over
// before any line is made.
//
// The planner's quick mode estimates instead of timing, so on the same FFTW and a processor with
// the same instruction sets it chooses the very same plans, and no sample changes. Anywhere else
// the record is refused (FFTW itself refuses wisdom from another build of its solvers) and the
// planner chooses as always.
struct FftPlanRecord
{
    std::string processor;
    std::string wisdom;
};

// Plans every frame size the line uses, from no wisdom, and returns what was chosen.
FftPlanRecord recordFftPlans();

// Whether the record was taken. Call it before the first line is made, from one thread.
bool takeFftPlans(const FftPlanRecord& record);

// The instruction sets FFTW's codelets can use on this processor, as a short text.
std::string fftProcessorKind();
} // namespace linebird
