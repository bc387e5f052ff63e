/*
 * Renders a list of input files on several threads and reports on the standard error stream. Each
 * worker takes the next index from a shared counter, renders that file and leaves the outcome in
 * the slot of the same index, while the calling thread polls the slots for the progress bar and
 * prints failures. A slot's result belongs to its worker until `finished` is set, and the calling
 * thread reads it only after that. Once the workers are joined, the summary, the optional status
 * table and the exit code are drawn from the slots in input order.
 */
#include "Batch.h"

#include "FileRender.h"
#include "OutputFormats.h"
#include "StatusTable.h"

#include <iostream>
#include <thread>
#include <unistd.h>

namespace
{
// Holds atomics and so can be neither copied nor moved. `reported` is a plain flag because only
// the polling thread touches it.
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
        if (!onTerminal)
            return;
        constexpr int width = 40;
        const auto filled = juce::jlimit(0, width, static_cast<int>(fraction * width));
        std::cerr << "\r[" << std::string(static_cast<size_t>(filled), '#')
                  << std::string(static_cast<size_t>(width - filled), '.') << "] " << done << "/" << total
                  << " files" << std::flush;
    }

    void clear()
    {
        if (onTerminal)
            std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
    }

private:
    bool onTerminal;
};

void renderInTurn(const RenderOptions& options, std::vector<Slot>& slots, std::atomic<int>& next,
                  const RenderContext& context)
{
    // The atomic increment hands each index to one worker only; a worker stops at the first index
    // past the last slot.
    for (auto i = next++; i < static_cast<int>(slots.size()); i = next++)
    {
        auto& slot = slots[static_cast<size_t>(i)];
        slot.result = renderFile(options.inputs[i], context, slot.progress);
        // Has to come after the result is written: a reader that sees true here also sees the
        // whole result.
        slot.finished.store(true);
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
    // Finished files and the parts of running ones add up: progress of 1, 0.5 and 0 over three
    // slots fills half the bar, 20 of 40 marks.
    bar.show(fraction / static_cast<float>(slots.size()), done, static_cast<int>(slots.size()));
    return done;
}

void printSummary(const std::vector<Slot>& slots, double wallSeconds)
{
    int failed = 0;
    double audioSeconds = 0.0;
    for (const auto& slot : slots)
    {
        failed += slot.result.succeeded ? 0 : 1;
        audioSeconds += slot.result.audioSeconds;
    }
    std::cerr << "linebird-render: " << slots.size() << (slots.size() == 1 ? " file" : " files") << ", "
              << failed << " failed, " << juce::String(audioSeconds, 1) << " s of audio in "
              << juce::String(wallSeconds, 2) << " s ("
              << juce::String(audioSeconds / std::max(wallSeconds, 1e-9), 1) << "x real time)" << std::endl;
}
} // namespace

int renderBatch(const RenderOptions& options)
{
    juce::AudioFormatManager formats;
    outputformats::registerAll(formats);
    std::mutex lifetimeLock;
    const RenderContext context{options, formats, lifetimeLock};

    // Sized once, since the workers and the status table's entries refer to its elements.
    std::vector<Slot> slots(static_cast<size_t>(options.inputs.size()));
    const auto jobs = options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < std::min(jobs, options.inputs.size()); ++w)
        workers.emplace_back([&] { renderInTurn(options, slots, next, context); });

    ProgressBar bar;
    // Ends only after a pass that saw each slot finished, so no failure goes unprinted.
    while (reportFinished(slots, bar) < static_cast<int>(slots.size()))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (auto& worker : workers)
        worker.join();
    bar.clear();
    printSummary(slots, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);

    bool allRendered = true;
    std::vector<LabelledFile> labelled;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        // A failed file turns the exit code to 1 but does not keep the others out of the table.
        allRendered = allRendered && slots[i].result.succeeded;
        if (slots[i].result.succeeded)
            labelled.push_back(
                {options.outputFor(options.inputs[static_cast<int>(i)]), &slots[i].result.frames});
    }
    if (options.statusFile != juce::File())
    {
        juce::String error;
        if (!writeStatusTable(options.statusFile, labelled, error))
        {
            std::cerr << "linebird-render: " << error << std::endl;
            return 1;
        }
    }
    return allRendered ? 0 : 1;
}
