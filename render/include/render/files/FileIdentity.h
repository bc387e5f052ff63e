#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace linebird::render
{
// The file a path leads to, however it is spelled (relative, with "./", through a symbolic link, or
// as another hard link): its device and inode where it exists, and where it does not, the canonical
// path of its nearest existing folder with the rest of the path after it.
std::string fileIdentity(const juce::File& file);
} // namespace linebird::render
