#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <pybind11/numpy.h>

// Audio as the Python side hands it over: float32, C order, (frames, channels), one or two channels.
using AudioArray = pybind11::array_t<float, pybind11::array::c_style>;

namespace audioarrays
{
// Raises ValueError unless the array is (frames, 1) or (frames, 2) and fits one JUCE buffer.
int channelsOf(const AudioArray& audio);
int framesOf(const AudioArray& audio);

AudioArray make(int frames, int channels);

// Between interleaved frames and the start of a buffer's channels; safe without the interpreter.
void deinterleave(const float* frames, int count, juce::AudioBuffer<float>& buffer) noexcept;
void interleave(const juce::AudioBuffer<float>& buffer, int count, float* frames) noexcept;
} // namespace audioarrays
