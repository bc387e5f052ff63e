#pragma once

#include "render/RenderOptions.h"

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

// The framework and the processors live as long as the module is in use: JUCE starts when the module
// is imported and stops at interpreter exit. Exit never waits on a running call for long: every
// render stops at its next block, and a call that finds the interpreter exiting while it runs without
// the GIL never returns to it (only daemon threads are left by then, which end with the process).
namespace engine
{
void start();
void stop();

// Counts a call that makes, runs or frees processors, so stopping waits for it.
class InUse
{
public:
    // Raises RuntimeError once the interpreter is exiting.
    InUse();
    // For destructors, which must not raise: they check frameworkGone() instead.
    struct EvenAfterStop
    {
    };
    explicit InUse(EvenAfterStop);
    ~InUse();
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

    // Whether the processors and JUCE have been freed; never while an InUse is counted.
    bool frameworkGone() const noexcept;

    // For a call, running without the GIL, whose render was abandoned because the interpreter is
    // exiting: it stops counting, and its thread waits for the process to end, since the interpreter
    // it would return to is being torn down.
    [[noreturn]] void waitForTheEnd() noexcept;
};

// Something holding a processor beyond one call. stop() calls release() on every holder still
// known, with the GIL held and no call counted; hold and letGo are called with an InUse in scope.
class Holder
{
public:
    virtual ~Holder() = default;
    virtual void release() noexcept = 0;
};
void hold(Holder& holder);
void letGo(Holder& holder);

// Text from Python as JUCE keeps it. Raises ValueError when it holds a NUL character, at which JUCE's
// strings would end.
juce::String textFrom(const std::string& text);

// "ID=VALUE" texts as --set parses them; raises ValueError naming the first mistake.
std::vector<ParameterSetting> settingsFrom(const std::vector<std::string>& texts);

// What an unknown parameter's message points a Python user to.
inline const juce::String parameterListing = "linebird.parameters()";

// The parameters' own IDs, ranges and choices.
const LinebirdProcessor& reference();
} // namespace engine
