#include "Batch.h"

#include "render/batch/Records.h"
#include "render/cli/BatchReport.h"
#include "render/cli/SignalWatcher.h"
#include "render/files/OutputFormats.h"

#include <iostream>
#include <thread>
#include <unistd.h>

using namespace linebird::render;

namespace
{
struct Slot
{
    std::atomic<float> progress{0.0f};
    std::atomic<bool> finished{false};
    bool reported = false;
    RenderedFile result;
};

class ProgressBar
{
public:
    ProgressBar() : onTerminal(isatty(STDERR_FILENO) != 0) {}

    void show(float fraction, int done, int total)
    {
        if (onTerminal)
            std::cerr << "\r" << batchreport::progressBar(fraction, done, total) << std::flush;
    }

    void clear()
    {
        if (onTerminal)
            std::cerr << "\r" << batchreport::blankBar() << "\r" << std::flush;
    }

private:
    bool onTerminal;
};

void renderInTurn(const BatchPlan& plan, std::vector<Slot>& slots, std::atomic<size_t>& next,
                  juce::AudioFormatManager& formats, juce::WaitableEvent& fileFinished)
{
    for (auto i = next++; i < slots.size() && !interruption::stopRequested(); i = next++)
    {
        auto& slot = slots[i];
        slot.result = renderFile(plan.jobs[i], formats, slot.progress);
        slot.finished.store(true);
        fileFinished.signal();
    }
}

// Runs on the main thread while the workers render; reports each failure once, as it happens.
int reportFinished(std::vector<Slot>& slots, ProgressBar& bar)
{
    int done = 0;
    float fraction = 0.0f;
    for (auto& slot : slots)
    {
        fraction += slot.progress.load();
        if (!slot.finished.load())
            continue;
        ++done;
        if (!slot.reported && !slot.result.succeeded)
        {
            bar.clear();
            std::cerr << "linebird-render: " << slot.result.error << std::endl;
        }
        slot.reported = true;
    }
    bar.show(fraction / static_cast<float>(slots.size()), done, static_cast<int>(slots.size()));
    return done;
}

std::vector<RenderedFile> resultsOf(std::vector<Slot>& slots)
{
    std::vector<RenderedFile> results;
    for (auto& slot : slots)
        results.push_back(std::move(slot.result));
    return results;
}

// A signal stopped the run: the records describe the files finished so far, and the kept ones.
[[noreturn]] void stopWithRecords(const BatchPlan& plan, std::vector<Slot>& slots)
{
    juce::String error;
    writeBatchRecords(plan, resultsOf(slots), error);
    interruption::finishStopping();
}
} // namespace

int renderBatch(const BatchPlan& plan)
{
    juce::AudioFormatManager formats;
    outputformats::registerAll(formats);

    std::vector<Slot> slots(plan.jobs.size());
    juce::WaitableEvent fileFinished;
    const interruption::StopWithRecords keepingRecords([&fileFinished] { fileFinished.signal(); });
    const auto jobs =
        static_cast<size_t>(plan.parallelJobs > 0 ? plan.parallelJobs : juce::SystemStats::getNumCpus());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (size_t w = 0; w < std::min(jobs, slots.size()); ++w)
        workers.emplace_back([&] { renderInTurn(plan, slots, next, formats, fileFinished); });

    // The bar moves ten times a second, and a finished file is reported at once: a run of one
    // short file, as shell loops call the tool, ends as soon as its file is written.
    ProgressBar bar;
    while (!interruption::stopRequested() && reportFinished(slots, bar) < static_cast<int>(slots.size()))
        fileFinished.wait(100.0);
    for (auto& worker : workers)
        worker.join(); // at once when stopping: every render ends at its next block
    bar.clear();
    if (interruption::stopRequested())
        stopWithRecords(plan, slots);
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const auto results = resultsOf(slots);
    std::cerr << "linebird-render: " << batchreport::summary(plan, results, wallSeconds) << std::endl;
    juce::String error;
    const auto recordsWritten = writeBatchRecords(plan, results, error);
    if (interruption::stopRequested()) // the signal came while the records were written
        interruption::finishStopping();
    if (!recordsWritten)
    {
        std::cerr << "linebird-render: " << error << std::endl;
        return 1;
    }
    const auto allRendered =
        std::all_of(results.begin(), results.end(), [](const auto& result) { return result.succeeded; });
    return allRendered ? 0 : 1;
}
