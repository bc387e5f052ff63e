#include "Engine.h"

#include "LineRun.h"

#include <mutex>
#include <optional>
#include <set>

namespace py = pybind11;

namespace
{
struct Framework
{
    std::shared_mutex calls;
    std::mutex holdersLock;
    std::set<engine::Holder*> holders;
    std::optional<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<LinebirdProcessor> reference;
    bool stopped = false;
};

// Never destroyed: Python may free objects that reach it after the library's static objects are gone.
Framework& framework()
{
    static auto* instance = new Framework;
    return *instance;
}
} // namespace

namespace engine
{
void start()
{
    auto& f = framework();
    f.juce.emplace();
    f.reference = makeLine(LineSetup{}, 1, 48000.0);
}

void stop()
{
    auto& f = framework();
    // A call still running on another thread needs the interpreter to return.
    const py::gil_scoped_release released;
    const std::unique_lock<std::shared_mutex> noCalls(f.calls);
    if (f.stopped)
        return;
    f.stopped = true;
    for (auto* holder : f.holders)
        holder->release();
    f.holders.clear();
    freeLine(std::move(f.reference));
    f.juce.reset();
}

InUse::InUse() : lock(framework().calls)
{
    if (stopped())
        throw std::runtime_error("linebird has stopped: the interpreter is exiting");
}

InUse::InUse(EvenAfterStop) : lock(framework().calls) {}

bool InUse::stopped() const noexcept
{
    return framework().stopped;
}

void hold(Holder& holder)
{
    auto& f = framework();
    const std::lock_guard<std::mutex> lock(f.holdersLock);
    f.holders.insert(&holder);
}

void letGo(Holder& holder)
{
    auto& f = framework();
    const std::lock_guard<std::mutex> lock(f.holdersLock);
    f.holders.erase(&holder);
}

std::vector<ParameterSetting> settingsFrom(const std::vector<std::string>& texts)
{
    std::vector<ParameterSetting> settings;
    for (const auto& text : texts)
    {
        juce::String error;
        const auto setting = settingFrom(juce::String::fromUTF8(text.c_str()), reference(), error);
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
