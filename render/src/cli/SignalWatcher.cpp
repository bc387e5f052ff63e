#include "render/cli/SignalWatcher.h"

#include "render/files/AtomicFiles.h"
#include "render/run/RenderLifetime.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace linebird::render
{
namespace
{
// What the watcher does on a signal: ask the run to stop, and wake whoever keeps its records.
struct Stop
{
    std::mutex lock;
    std::function<void()> wake;
    std::atomic<int> signal{0};
};

Stop& stop()
{
    static auto* const state = new Stop; // outlives static destruction, which a signal may interrupt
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
    atomicfiles::removeTemporariesForGood();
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

} // namespace interruption
} // namespace linebird::render
