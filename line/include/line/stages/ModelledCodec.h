#pragma once

#include "line/LineProfile.h"
#include "line/Nonblocking.h"

#include <vector>

namespace linebird
{
// The modelled line's coder, on one frame of the line's short-time transform: the loudest bins in
// the band pass, the rest are dropped, and each one kept has its magnitude rounded onto a ladder of
// equal steps in dB, which is what a speech coder short of bits leaves of a voice. A frame that
// arrives garbled plays the magnitudes last heard intact under phases drawn afresh: the buzzing,
// stuck voice of a call that is breaking up.
class ModelledCodec
{
public:
    void prepare(int frameSize);
    void setBlock(const LineProfile& profile, float q, int frameSize,
                  double sampleRate) noexcept LINEBIRD_NONBLOCKING;

    // frameBins: (re, im) pairs for bins 0..N/2, modified in place.
    void keepStrongestBins(float* frameBins) noexcept LINEBIRD_NONBLOCKING;
    // Writes bins 0..N/2 from the last good magnitudes with random phases, one draw per bin.
    template <typename Generator>
    void garble(float* frameBins, Generator& random) noexcept LINEBIRD_NONBLOCKING
    {
        const auto stepDb = garbleStepDb();
        for (int k = 0; k < bins; ++k)
            writeGarbledBin(frameBins + 2 * k, k, stepDb, LINEBIRD_UNCHECKED_CALL(random.nextFloat()));
    }

    // Magnitudes of an untouched frame, so a later garbled frame can replay them.
    void rememberMagnitudes(const float* frameBins) noexcept LINEBIRD_NONBLOCKING;

    int keptBins() const noexcept { return keepCount; }
    int binCount() const noexcept LINEBIRD_NONBLOCKING { return bins; }
    int bandLow() const noexcept { return lo; }
    int bandHigh() const noexcept { return hi; }

private:
    float thresholdForKeptBins() noexcept;
    float quantised(float magnitude, float stepDb) noexcept;
    float quantisedIfStepped(float magnitude, float stepDb) noexcept;
    float levelOfStep(float steps, float stepDb) noexcept;
    float levelStepDb(float strength) const noexcept;
    float garbleStepDb() const noexcept LINEBIRD_NONBLOCKING;
    void writeGarbledBin(float* bin, int k, float stepDb, float draw) noexcept LINEBIRD_NONBLOCKING;

    std::vector<float> magnitudes, lastGoodMagnitudes, sortScratch;
    // The level of each whole number of steps, as a power of ten takes it, with the step it was
    // taken for: frame after frame, the kept bins land on the same few dozen levels.
    static constexpr int kCachedSteps = 4096;
    std::vector<float> levels, levelsStepDb;
    int bins = 0;
    int lo = 1, hi = 1, keepCount = 4;
    float codecAmount = 0.0f, q = 0.0f;
};
} // namespace linebird
