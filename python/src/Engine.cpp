#include "Engine.h"

#include "render/LineRun.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace py = pybind11;

namespace
{
std::atomic<bool> stopping{false};
} // namespace

namespace engine
{
void stop()
{
    stopping = true;
    abandonAllRenders();
}

InUse::InUse()
{
    if (stopping)
        throw std::runtime_error("linebird has stopped: the interpreter is exiting");
}

void InUse::waitForTheEnd() noexcept
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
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
        const auto setting = settingFrom(textFrom(text), error, parameterListing);
        if (!setting)
            throw py::value_error(error.toStdString());
        settings.push_back(*setting);
    }
    return settings;
}
} // namespace engine
