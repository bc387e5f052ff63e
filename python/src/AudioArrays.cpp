/*
 * Checks the shape of arrays from Python and copies samples between their interleaved frames and
 * JUCE's separate channels. The checks raise Python errors and need the interpreter; the copies
 * use raw pointers and check no lengths.
 */
#include "AudioArrays.h"

#include <limits>

namespace py = pybind11;

namespace audioarrays
{
int channelsOf(const AudioArray& audio)
{
    // The dimension count is tested first, so shape(1) is read only when it exists.
    if (audio.ndim() != 2 || audio.shape(1) < 1 || audio.shape(1) > 2)
        throw py::value_error("audio must be (frames, channels) with one or two channels");
    return static_cast<int>(audio.shape(1));
}

int framesOf(const AudioArray& audio)
{
    if (audio.shape(0) > std::numeric_limits<int>::max())
        throw py::value_error("audio is longer than 2^31 frames; render it in parts");
    return static_cast<int>(audio.shape(0));
}

AudioArray make(int frames, int channels)
{
    // NumPy leaves the samples unset until interleave fills them.
    return AudioArray({static_cast<py::ssize_t>(frames), static_cast<py::ssize_t>(channels)});
}

void deinterleave(const float* frames, int count, juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = buffer.getNumChannels();
    for (int c = 0; c < channels; ++c)
    {
        auto* out = buffer.getWritePointer(c);
        // In stereo, the right sample of frame 3 is at 3 * 2 + 1 = 7.
        for (int i = 0; i < count; ++i)
            out[i] = frames[i * channels + c];
    }
}

void interleave(const juce::AudioBuffer<float>& buffer, int count, float* frames) noexcept
{
    const auto channels = buffer.getNumChannels();
    for (int c = 0; c < channels; ++c)
    {
        const auto* in = buffer.getReadPointer(c);
        for (int i = 0; i < count; ++i)
            frames[i * channels + c] = in[i];
    }
}
} // namespace audioarrays
