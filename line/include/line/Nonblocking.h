#pragma once

// LINEBIRD_NONBLOCKING marks a function of the audio path: clang then checks at compile time that it
// calls only functions marked the same way or seen to be safe, and a RealtimeSanitizer build
// (-fsanitize=realtime) stops the program if one of them allocates, locks or waits while it runs.
// Other compilers do not know the attribute and get nothing.
//
// LINEBIRD_UNCHECKED_CALL(...) wraps a call into JUCE that never blocks but carries no mark, so
// clang cannot see that it is safe: a virtual host interface, the FFT, the random generator. Only
// the compile-time check is switched off for it; RealtimeSanitizer still watches the call.

#if defined(__clang__) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::nonblocking)
#define LINEBIRD_NONBLOCKING [[clang::nonblocking]]
#define LINEBIRD_UNCHECKED_CALL(...)                                                                         \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wfunction-effects\"")              \
        __VA_ARGS__ _Pragma("clang diagnostic pop")
#endif
#endif

#ifndef LINEBIRD_NONBLOCKING
#define LINEBIRD_NONBLOCKING
#define LINEBIRD_UNCHECKED_CALL(...) __VA_ARGS__
#endif
