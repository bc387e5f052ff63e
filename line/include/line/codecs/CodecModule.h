#pragma once

#include <string>

namespace linebird::codecmodule
{
// The real codecs and the twenty-odd libraries under them live in a module of their own, loaded the
// first time a line needs a real codec, so that the modelled line, a host's scan of the plug-in and
// the renderer's --help and --list start without them.
//
// The module lies beside the binary the line is built into (the plug-in in its bundle, the Python
// module in its package, the renderer in the build) or, for a program installed into a bin/ folder,
// in lib/vx-linebird/ beside that folder. Nothing else is searched: no environment variable, no
// working folder.

// Loads the module, once for the whole process, and keeps it; true once it is there. From any
// thread but the audio thread: it reads files and takes a lock. Later calls only look.
bool load();

// Whether load() has succeeded; from any thread.
bool isLoaded() noexcept;

// Why the module could not be loaded: the places looked in and what the loader said of each.
std::string problem();
} // namespace linebird::codecmodule
