#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Ctrl-C (SIGINT), a kill (SIGTERM) or a closed terminal or lost ssh session (SIGHUP) ends the run
// at once: every temporary file still being written is removed, and the exit status is 128 plus
// the signal's number (130, 143, 129), as a shell reports a process the signal ended.
namespace interruption
{
// Call first in main, before any other thread exists: every thread then leaves the three signals to
// one watching thread. A signal the run was started ignoring (a background job of a script) stays
// ignored.
void stopOnSignals();

// Creates a temporary output file for writing, known to the watcher from before it exists until
// it is renamed or removed (forget).
std::unique_ptr<juce::FileOutputStream> createTemporary(const juce::File& file);
void forget(const juce::File& file);

// Writes a whole file through a temporary one, renamed to `target` only when complete. False when
// it could not be written, with the reason in `error`.
bool writeWhole(const juce::File& target, const std::function<void(juce::OutputStream&)>& write,
                juce::String& error);
} // namespace interruption
