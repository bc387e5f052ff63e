#pragma once

namespace linebird
{
// What sets one kind of line apart in the stages, beyond the numbers of its profile. Each stage
// takes its own part; each line's profile holds its traits. A line that says nothing of a part has
// the part as set here: no converter, microphone noise, the whole gate, a plain cone.

// The low-rate converter of an old exchange or a cheap radio.
struct ConverterTraits
{
    float holdRateHz = 0.0f; // the rate it holds samples at; 0: the line has no converter
    bool muLaw = false;      // the held values are companded to 6, 7 or 8 bits
};

enum class NoiseKind
{
    none,
    microphone, // a digital line's broadband noise, added before the leveler hears the voice
    wire,       // an analogue wire's hiss, mains hum and crackle
    radio       // a two-way radio's hiss, heard only while someone talks, and no hum
};

struct NoiseTraits
{
    NoiseKind kind = NoiseKind::microphone;
    float cracklesPerSampleAt48k = 0.0f; // the chance of a crackle on an analogue line
};

struct GateTraits
{
    float range = 1.0f;      // the share of the gate control the line uses
    bool pushToTalk = false; // a two-way radio: a closed gate is silence, and closing it bursts squelch
};

enum class SpeakerKind
{
    cone, // one resonance
    horn  // two resonances, lower and sharper
};

struct SpeakerTraits
{
    SpeakerKind kind = SpeakerKind::cone;
    float driveBonus = 0.0f; // added to the saturation drive the speaker control sets
};

struct LineTraits
{
    ConverterTraits converter;
    NoiseTraits noise;
    GateTraits gate;
    SpeakerTraits speaker;
    bool hasRoom = false;   // a speakerphone's desk and walls reflect the far end's voice
    bool hasEchoes = false; // a megaphone's voice comes back off distant walls
};
} // namespace linebird
