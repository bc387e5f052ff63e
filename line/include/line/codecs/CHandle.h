#pragma once

#include <memory>

namespace linebird
{
// A C library's state, released by that library's own function when its owner goes: every codec
// and resampler handle the line holds is one of these.
template <auto release> struct CRelease
{
    template <typename State> void operator()(State* state) const noexcept { release(state); }
};

template <typename State, auto release> using CHandle = std::unique_ptr<State, CRelease<release>>;
} // namespace linebird
