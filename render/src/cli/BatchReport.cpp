#include "render/cli/BatchReport.h"

#include <algorithm>

namespace linebird::render
{
namespace batchreport
{
namespace
{
constexpr int kBarWidth = 40;

juce::String files(size_t count)
{
    return count == 1 ? "file" : "files";
}
} // namespace

juce::String progressBar(float fraction, int done, int total)
{
    const auto filled = juce::jlimit(0, kBarWidth, static_cast<int>(fraction * kBarWidth));
    return "[" + juce::String::repeatedString("#", filled) +
           juce::String::repeatedString(".", kBarWidth - filled) + "] " + juce::String(done) + "/" +
           juce::String(total) + " files";
}

juce::String blankBar()
{
    return juce::String::repeatedString(" ", 60);
}

juce::String summary(const BatchPlan& plan, const std::vector<RenderedFile>& results, double wallSeconds)
{
    size_t rendered = 0, failed = 0, recorded = 0;
    double audioSeconds = 0.0;
    for (size_t i = 0; i < results.size(); ++i)
    {
        const auto& result = results[i];
        if (plan.jobs[i].recordOnly)
            recorded += result.succeeded ? 1 : 0;
        else
            ++rendered;
        failed += result.succeeded ? 0 : 1;
        audioSeconds += result.audioSeconds;
    }
    auto text = juce::String(rendered) + " " + files(rendered) + ", " + juce::String(failed) + " failed, " +
                juce::String(audioSeconds, 1) + " s of audio in " + juce::String(wallSeconds, 2) + " s (" +
                juce::String(audioSeconds / std::max(wallSeconds, 1e-9), 1) + "x real time)";
    if (recorded > 0)
        text << "; the records of " << juce::String(recorded) << " existing " << files(recorded)
             << " made again from their inputs";
    return text;
}
} // namespace batchreport
} // namespace linebird::render
