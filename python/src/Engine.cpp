#include "Engine.h"

#include "render/LineRun.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <pthread.h>

namespace py = pybind11;

namespace
{
struct Framework
{
    std::mutex lock; // for calls and holders; held only to change them, never while waiting on more
    std::condition_variable callEnded;
    int calls = 0;
    std::set<engine::Holder*> holders;
    std::atomic<bool> stopping{false}, gone{false};
    std::optional<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<LinebirdProcessor> reference;
};

// Never destroyed: Python may free objects that reach it after the library's static objects are gone.
Framework& framework()
{
    static auto* instance = new Framework;
    return *instance;
}

// Longer than any block takes to render, shorter than a user waits for an interpreter to exit.
constexpr auto longestWaitForCalls = std::chrono::milliseconds(500);

// With the GIL released, as a running call may need it to return. False when a call is still
// running after the wait (stuck outside any render): the framework is then left to the process's end.
bool callsEnded()
{
    auto& f = framework();
    const py::gil_scoped_release released;
    std::unique_lock<std::mutex> lock(f.lock);
    return f.callEnded.wait_for(lock, longestWaitForCalls, [&f] { return f.calls == 0; });
}

void endCall(Framework& f)
{
    const std::lock_guard<std::mutex> lock(f.lock);
    if (--f.calls == 0)
        f.callEnded.notify_all();
}

// A child forked while other threads were inside calls starts without those threads, so without
// their calls; the lock is held across the fork, so the child never starts with it taken.
void lockForFork() noexcept
{
    framework().lock.lock();
}

void unlockInParent() noexcept
{
    framework().lock.unlock();
}

void unlockInChild() noexcept
{
    auto& f = framework();
    f.calls = 0;
    f.lock.unlock();
}
} // namespace

namespace engine
{
void start()
{
    auto& f = framework();
    f.juce.emplace();
    f.reference = makeLine(LineSetup{}, 1, 48000.0);
    pthread_atfork(lockForFork, unlockInParent, unlockInChild);
}

void stop()
{
    auto& f = framework();
    {
        const std::lock_guard<std::mutex> lock(f.lock);
        if (f.stopping)
            return;
        f.stopping = true;
    }
    abandonAllRenders();
    if (!callsEnded())
        return;
    // The GIL is held again and no call counts: no Line can be made, used or freed meanwhile.
    for (auto* holder : f.holders)
        holder->release();
    f.holders.clear();
    freeLine(std::move(f.reference));
    f.juce.reset();
    f.gone = true;
}

InUse::InUse()
{
    auto& f = framework();
    const std::lock_guard<std::mutex> lock(f.lock);
    if (f.stopping)
        throw std::runtime_error("linebird has stopped: the interpreter is exiting");
    ++f.calls;
}

InUse::InUse(EvenAfterStop)
{
    auto& f = framework();
    const std::lock_guard<std::mutex> lock(f.lock);
    ++f.calls;
}

InUse::~InUse()
{
    endCall(framework());
}

bool InUse::frameworkGone() const noexcept
{
    return framework().gone;
}

void InUse::waitForTheEnd() noexcept
{
    endCall(framework());
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

void hold(Holder& holder)
{
    auto& f = framework();
    const std::lock_guard<std::mutex> lock(f.lock);
    f.holders.insert(&holder);
}

void letGo(Holder& holder)
{
    auto& f = framework();
    const std::lock_guard<std::mutex> lock(f.lock);
    f.holders.erase(&holder);
}

juce::String textFrom(const std::string& text)
{
    if (text.find('\0') != std::string::npos)
    {
        auto shown = text;
        for (auto at = shown.find('\0'); at != std::string::npos; at = shown.find('\0', at))
            shown.replace(at, 1, "\\x00");
        throw py::value_error("'" + shown +
                              "' holds a NUL character, which no setting or file name may hold");
    }
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

std::vector<ParameterSetting> settingsFrom(const std::vector<std::string>& texts)
{
    std::vector<ParameterSetting> settings;
    for (const auto& text : texts)
    {
        juce::String error;
        const auto setting = settingFrom(textFrom(text), reference(), error, parameterListing);
        if (!setting)
            throw py::value_error(error.toStdString());
        settings.push_back(*setting);
    }
    return settings;
}

const LinebirdProcessor& reference()
{
    return *framework().reference;
}
} // namespace engine
