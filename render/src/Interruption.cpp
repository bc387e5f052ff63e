#include "render/Interruption.h"

#include "render/LineRun.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace linebird::render
{
namespace
{
// The watcher takes this lock and never gives it back: from then on no temporary file can be
// created, so every one that exists is in the set it removes.
struct Temporaries
{
    std::mutex lock;
    std::set<std::string> paths;
};

Temporaries& temporaries()
{
    static auto* const live = new Temporaries; // outlives static destruction, which a signal may interrupt
    return *live;
}

// What the watcher does on a signal: ask the run to stop, and wake whoever keeps its records.
struct Stop
{
    std::mutex lock;
    std::function<void()> wake;
    std::atomic<int> signal{0};
};

Stop& stop()
{
    static auto* const state = new Stop; // outlives static destruction, as the temporaries do
    return *state;
}

// Long enough to stop the renders and write the records, short enough to feel at once.
constexpr auto kTimeForRecords = std::chrono::seconds(1);

bool startedIgnoring(int signal)
{
    struct sigaction action
    {
    };
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

[[noreturn]] void stopTheRun(int signal)
{
    auto& live = temporaries();
    live.lock.lock();
    for (const auto& path : live.paths)
        ::unlink(path.c_str());
    const char message[] = "\nlinebird-render: interrupted; unfinished files removed\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof(message) - 1);
    ::_exit(128 + signal);
}
} // namespace

namespace interruption
{
void stopOnSignals()
{
    sigset_t watched;
    sigemptyset(&watched);
    for (const auto signal : {SIGINT, SIGTERM, SIGHUP})
        if (!startedIgnoring(signal))
            sigaddset(&watched, signal);
    if (sigisemptyset(&watched) != 0)
        return;
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    std::thread(
        [watched]
        {
            int signal = 0;
            while (sigwait(&watched, &signal) != 0)
                continue;
            auto& state = stop();
            bool recordsKept = false;
            {
                const std::lock_guard<std::mutex> waking(state.lock);
                state.signal.store(signal);
                abandonAllRenders();
                if (state.wake)
                {
                    state.wake();
                    recordsKept = true;
                }
            }
            if (recordsKept)
                std::this_thread::sleep_for(kTimeForRecords);
            stopTheRun(signal);
        })
        .detach();
}

bool stopRequested() noexcept
{
    return stop().signal.load() != 0;
}

StopWithRecords::StopWithRecords(std::function<void()> wake)
{
    const std::lock_guard<std::mutex> registered(stop().lock);
    stop().wake = std::move(wake);
}

StopWithRecords::~StopWithRecords()
{
    const std::lock_guard<std::mutex> registered(stop().lock);
    stop().wake = nullptr;
}

void finishStopping()
{
    stopTheRun(stop().signal.load());
}

std::unique_ptr<juce::FileOutputStream> createTemporary(const juce::File& file)
{
    auto& live = temporaries();
    const std::lock_guard<std::mutex> registered(live.lock);
    live.paths.insert(file.getFullPathName().toStdString());
    file.deleteFile(); // what an earlier run left, whatever it has become
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk() || !stream->setPosition(0) || stream->truncate().failed())
        return nullptr;
    return stream;
}

void forget(const juce::File& file)
{
    auto& live = temporaries();
    const std::lock_guard<std::mutex> registered(live.lock);
    live.paths.erase(file.getFullPathName().toStdString());
}

bool writeWhole(const juce::File& target, const std::function<void(juce::OutputStream&)>& write,
                juce::String& error)
{
    const auto temporary = target.getSiblingFile("." + target.getFileName() + ".part");
    bool written = false;
    juce::String reason;
    if (auto out = createTemporary(temporary))
    {
        write(*out);
        out->flush();
        written = out->getStatus().wasOk();
        reason = out->getStatus().getErrorMessage();
        // The stream's last flush reports no error when the disk takes only part of it.
        if (const auto size = temporary.getSize(); written && size != out->getPosition())
        {
            written = false;
            reason = "only " + juce::String(size) + " of " + juce::String(out->getPosition()) +
                     " bytes could be written (is the disk full?)";
        }
    }
    if (written &&
        std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        written = false;
        reason = std::strerror(errno);
    }
    temporary.deleteFile();
    forget(temporary);
    if (!written)
        error = "cannot write " + target.getFullPathName() +
                (reason.isNotEmpty() ? ": " + reason : juce::String());
    return written;
}
} // namespace interruption
} // namespace linebird::render
