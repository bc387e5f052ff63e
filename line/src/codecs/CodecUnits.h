#pragma once

#include "line/codecs/VoiceCodec.h"

// Each real codec, made by its own unit.
namespace linebird
{
std::unique_ptr<VoiceCodec> makeG711Codec();
std::unique_ptr<VoiceCodec> makeGsmCodec();
std::unique_ptr<VoiceCodec> makeAmrNbCodec();
std::unique_ptr<VoiceCodec> makeAmrWbCodec();
std::unique_ptr<VoiceCodec> makeOpusCodec();
std::unique_ptr<VoiceCodec> makeSpeexCodec();
std::unique_ptr<VoiceCodec> makeG722Codec();
std::unique_ptr<VoiceCodec> makeG729Codec();
} // namespace linebird
