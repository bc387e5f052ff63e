#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird
{
// What the real codecs' module hands the line that loads it. Both sides are built from one tree,
// and the interface's number and the line's version keep a module of another build out.
struct CodecModuleEntry
{
    int interface;
    const char* version;
    // A new codec of a real kind, for the caller to own; nullptr for the modelled codec.
    VoiceCodec* (*make)(CodecChoice codec);
};

// Raised whenever CodecModuleEntry or VoiceCodec changes shape.
constexpr int kCodecModuleInterface = 2;
} // namespace linebird

// The module's one exported symbol, and its name as the loader looks it up.
#define LINEBIRD_CODEC_MODULE_ENTRY linebird_codec_module
#define LINEBIRD_SYMBOL_NAME(symbol) LINEBIRD_SYMBOL_NAME_OF(symbol)
#define LINEBIRD_SYMBOL_NAME_OF(symbol) #symbol

extern "C" const linebird::CodecModuleEntry* LINEBIRD_CODEC_MODULE_ENTRY();
