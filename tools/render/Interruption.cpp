/*
 * Keeps a locked set of the temporary files in progress so that a signal can remove them before
 * the process ends. stopOnSignals blocks the signals and starts a detached thread that waits for
 * one; createTemporary adds a path to the set and forget takes it out. writeWhole runs the whole
 * cycle for a caller that produces its file in one go.
 */
#include "Interruption.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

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

// A null new action makes sigaction only report the current one. Under nohup, for example, SIGHUP
// arrives ignored and stays out of the watched set.
bool startedIgnoring(int signal)
{
    struct sigaction action
    {
    };
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// Runs on the watching thread, not in a signal handler, so it may take a mutex. _exit skips
// destructors and exit handlers, which would otherwise run while other threads are still
// rendering.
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
    // The mask must be set before the thread starts, because a new thread inherits its creator's
    // mask.
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    std::thread(
        [watched]
        {
            int signal = 0;
            while (sigwait(&watched, &signal) != 0)
                continue;
            stopTheRun(signal);
        })
        .detach();
}

std::unique_ptr<juce::FileOutputStream> createTemporary(const juce::File& file)
{
    auto& live = temporaries();
    const std::lock_guard<std::mutex> registered(live.lock);
    // Registered even if opening then fails, so the caller must call forget after a null result
    // too.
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
    }
    // The stream is closed by now, and rename replaces an existing target in one step. errno is
    // read at once, before another call can change it.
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
