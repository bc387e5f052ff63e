#pragma once

#include "line/FftPlans.h"

// The plans the line's transforms got on the machine that built this program.
linebird::FftPlanRecord builtFftPlans();
