#pragma once

#include "render/batch/BatchPlan.h"

namespace linebird::render
{
// What a batch says on the terminal while and after it runs, in the same words whether
// linebird-render or the cluster runs it.
namespace batchreport
{
// "[####....] 3/10 files": the bar filled to `fraction` of the batch.
juce::String progressBar(float fraction, int done, int total);
// Blanks wide enough to wipe the bar.
juce::String blankBar();
// "12 files, 0 failed, 36.0 s of audio in 0.41 s (87.8x real time)", with the records made again
// for existing files counted apart, as they are no renders.
juce::String summary(const BatchPlan& plan, const std::vector<RenderedFile>& results, double wallSeconds);
} // namespace batchreport
} // namespace linebird::render
