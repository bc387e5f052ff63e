#pragma once

#include "line/LineStatus.h"
#include "line/Nonblocking.h"
#include "line/RealFft.h"
#include "line/stages/Dropouts.h"
#include "line/stages/ModelledCodec.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace linebird
{
// Short-time Fourier frames with 50 % overlap and a square-root Hann window on both sides, so an
// untouched frame gives its input back exactly. Every frame decides its dropout fate; codec
// lines, and every garbled frame, go through the codec. Output lags input by N - 1 samples.
class FrameEngine
{
public:
    // Told the status of every frame as it is decided; offline renders use it to label their output.
    struct StatusListener
    {
        virtual ~StatusListener() = default;
        virtual void frameDecided(linestatus::Status status) noexcept LINEBIRD_NONBLOCKING = 0;
    };

    // Sizes the buffers and plans the transforms; a size planned before is not planned again.
    void prepare(int frameSize);
    // Sizes the buffers only: until prepare, every frame is silent. Planning a transform takes
    // milliseconds, which a processor made only to read its parameters, or only to be prepared
    // next, would otherwise pay.
    void size(int frameSize);
    void setBlock(const LineProfile& profile, float q, float dr,
                  double sampleRate) noexcept LINEBIRD_NONBLOCKING;

    // One sample, as a run of one.
    template <typename Generator>
    float process(float y, Generator& random, std::atomic<int>& lineStatus) noexcept LINEBIRD_NONBLOCKING
    {
        processRun(&y, 1, random, lineStatus);
        return y;
    }

    // The samples before the next frame is decided, counting the one that completes it.
    int samplesUntilFrame() const noexcept { return hop - samplesSinceFrame; }

    // A run of samples through the engine, in place. The run goes no further than the sample that
    // completes the next frame (samplesUntilFrame).
    template <typename Generator>
    void processRun(float* samples, int count, Generator& random,
                    std::atomic<int>& lineStatus) noexcept LINEBIRD_NONBLOCKING
    {
        pushInput(samples, count);
        samplesSinceFrame += count;
        if (samplesSinceFrame < hop)
        {
            pullOutput(samples, count);
            return;
        }
        // The frame overlaps from the completing sample's own slot on, so that sample is read after it.
        samplesSinceFrame = 0;
        pullOutput(samples, count - 1);
        processFrame(random, lineStatus);
        pullOutput(samples + count - 1, 1);
    }

    // A run of samples counted towards the next frame without passing through the engine, for a
    // line whose voice goes through a real codec instead. The frames still make the draws they
    // would have made, their fates and a garbled frame's phases, so that every draw the rest of the
    // line makes stays where it was; nothing is played or shown.
    template <typename Generator> void countRun(int count, Generator& random) noexcept LINEBIRD_NONBLOCKING
    {
        samplesSinceFrame += count;
        if (samplesSinceFrame < hop)
            return;
        samplesSinceFrame = 0;
        if (dropouts.nextFrame(*profile, dr, q, random) == linestatus::garbled)
            for (int k = 0; k < lineCodec.binCount(); ++k)
                LINEBIRD_UNCHECKED_CALL(random.nextFloat());
    }

    // Forgets the voice it holds, for a line that comes back to it from a real codec.
    void clearVoice() noexcept LINEBIRD_NONBLOCKING;

    void setStatusListener(StatusListener* listener) noexcept { statusListener = listener; }

private:
    // The frame's fate and a garbled frame's phases are drawn here, in the order the stages have
    // always drawn them; everything after the draws is the same for every generator.
    template <typename Generator>
    void processFrame(Generator& random, std::atomic<int>& lineStatus) noexcept LINEBIRD_NONBLOCKING
    {
        const auto status = dropouts.nextFrame(*profile, dr, q, random);
        announce(status, lineStatus);
        if (status == linestatus::garbled)
        {
            if (lastGoodFramePending)
                rememberLastGoodFrame();
            lineCodec.garble(spectrum(), random);
        }
        finishFrame(status);
    }

    void pushInput(const float* samples, int count) noexcept LINEBIRD_NONBLOCKING;
    void pullOutput(float* samples, int count) noexcept LINEBIRD_NONBLOCKING;
    void announce(linestatus::Status status, std::atomic<int>& lineStatus) noexcept LINEBIRD_NONBLOCKING;
    void finishFrame(linestatus::Status status) noexcept LINEBIRD_NONBLOCKING;
    void loadWindowedFrame(float* out) noexcept;
    void overlapAdd(const float* frame, const std::vector<float>& synthesisWindow) noexcept;
    void rememberLastGoodFrame() noexcept LINEBIRD_NONBLOCKING;
    float* spectrum() noexcept LINEBIRD_NONBLOCKING;

    int frameSize = 1024, hop = 512;
    std::unique_ptr<RealFft> fft;
    std::vector<float> window, scaledWindow, inputRing, spareSpectrum, accumulator;
    std::vector<float> lastGoodFrame; // windowed, as it was before any transform
    bool lastGoodFramePending = false;
    int inputPosition = 0, samplesSinceFrame = 0, readPosition = 0;

    Dropouts dropouts;
    ModelledCodec lineCodec;
    StatusListener* statusListener = nullptr;
    const LineProfile* profile = nullptr;
    float q = 0.0f, dr = 0.0f;
};
} // namespace linebird
