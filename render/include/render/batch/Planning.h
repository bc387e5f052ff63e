#pragma once

#include "render/batch/BatchPlan.h"
#include "render/batch/RenderOptions.h"

#include <optional>

namespace linebird::render
{
// The jobs of the options' inputs (or of the manifest they name), each file's --vary draws taken,
// and every output checked before any file is touched: none may be an input of the run, however
// the path is spelled, nor may the status table or the manifest be an input, an output or the
// other. With --skip-existing, an output that exists is kept, and made a record-only job when the
// records it would need are missing. On a mistake, nothing, with one line for the
// user in `error`.
std::optional<BatchPlan> planBatch(const RenderOptions& options, juce::String& error);
} // namespace linebird::render
