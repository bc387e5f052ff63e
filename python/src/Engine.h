#pragma once

#include "RenderOptions.h"

#include <pybind11/pybind11.h>

#include <shared_mutex>
#include <string>
#include <vector>

// The framework and the processors live as long as the module is in use: JUCE starts when the module
// is imported and stops at interpreter exit, after every call that uses it has returned and every
// processor still held by a Python object has been freed.
namespace engine
{
void start();
void stop();

// Held for the length of a call that makes, runs or frees processors, so stopping waits for it.
class InUse
{
public:
    // Raises RuntimeError once the module has stopped.
    InUse();
    // For destructors, which must not raise: they check stopped() instead.
    struct EvenAfterStop
    {
    };
    explicit InUse(EvenAfterStop);

    bool stopped() const noexcept;

private:
    std::shared_lock<std::shared_mutex> lock;
};

// Something holding a processor beyond one call. stop() calls release() on every holder still
// known; hold and letGo are called with an InUse in scope, so stopping never meets one half made
// or half destroyed.
class Holder
{
public:
    virtual ~Holder() = default;
    virtual void release() noexcept = 0;
};
void hold(Holder& holder);
void letGo(Holder& holder);

// "ID=VALUE" texts as --set parses them; raises ValueError naming the first mistake.
std::vector<ParameterSetting> settingsFrom(const std::vector<std::string>& texts);

// The parameters' own IDs, ranges and choices.
const LinebirdProcessor& reference();
} // namespace engine
