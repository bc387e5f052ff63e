#pragma once

// Every real codec's unit: its traits for the whole line, its code for the real codecs' module.
#include "AmrNbCodec.h"
#include "AmrWbCodec.h"
#include "G711Codec.h"
#include "G722Codec.h"
#include "G729Codec.h"
#include "GsmCodec.h"
#include "OpusCodec.h"
#include "SpeexCodec.h"

namespace linebird
{
template <typename... Units> struct CodecUnitList
{
    static constexpr size_t size = sizeof...(Units);
    // Whether the units stand in the order of the choices after the modelled codec.
    static constexpr bool inChoiceOrder()
    {
        int position = 0;
        return ((static_cast<int>(Units::choice) == ++position) && ...);
    }
};

// The one list of the real codecs; a new codec is a unit of its own and a line here.
using RealCodecUnits = CodecUnitList<g711codec::Unit, gsmcodec::Unit, amrnbcodec::Unit, amrwbcodec::Unit,
                                     opuscodec::Unit, speexcodec::Unit, g722codec::Unit, g729codec::Unit>;
static_assert(RealCodecUnits::size == kRealCodecs.size(), "a unit for each real codec");
static_assert(RealCodecUnits::inChoiceOrder(), "the units in the order of the codec choices");
} // namespace linebird
