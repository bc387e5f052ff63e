#pragma once

#include <juce_core/juce_core.h>

namespace linebird::render
{
// What libsndfile reads without a word but renders as noise or short: checked on the file's own
// bytes. Each gives what is wrong with the file, or nothing.
namespace inputchecks
{
// A WAV, WAVEX, RF64 or BW64 file of plain samples whose fmt chunk contradicts itself: a block
// align other than the channels times the bytes a sample takes, or a byte rate other than the
// sample rate times the block align. libsndfile goes by the bits alone and reads noise.
juce::String wavHeaderContradiction(int fd);

// An Ogg stream that does not end with its end-of-stream page (cut off), or whose last page puts
// the end before the page preceding it. libsndfile reads such a stream as far as it goes, or as
// nothing.
juce::String oggEndProblem(int fd);
} // namespace inputchecks
} // namespace linebird::render
