#include "line/state/FactoryPresets.h"

#include "line/LineProfile.h"
#include "line/codecs/VoiceCodec.h"

namespace linebird
{
namespace
{
float codec(CodecChoice which)
{
    return static_cast<float>(which);
}

float type(int profile)
{
    return static_cast<float>(profile);
}

std::vector<FactoryPreset> makePresets()
{
    using namespace lineprofile;
    return {
        {"2G Call",
         {{Param::type, type(mobile)}, {Param::codec, codec(CodecChoice::gsm)}, {Param::dropouts, 10.0f}}},
        {"2G Call Breaking Up",
         {{Param::type, type(mobile)},
          {Param::codec, codec(CodecChoice::gsm)},
          {Param::quality, 30.0f},
          {Param::dropouts, 60.0f},
          {Param::noise, 25.0f}}},
        {"3G Call",
         {{Param::type, type(mobile)}, {Param::codec, codec(CodecChoice::amrNb)}, {Param::dropouts, 10.0f}}},
        {"3G Call, Weak Signal",
         {{Param::type, type(mobile)},
          {Param::codec, codec(CodecChoice::amrNb)},
          {Param::quality, 0.0f},
          {Param::dropouts, 40.0f},
          {Param::noise, 35.0f}}},
        {"HD Voice Call",
         {{Param::type, type(internet)}, {Param::codec, codec(CodecChoice::amrWb)}, {Param::quality, 50.0f}}},
        {"Video Call",
         {{Param::type, type(internet)}, {Param::codec, codec(CodecChoice::opus)}, {Param::quality, 70.0f}}},
        // A bad network is mostly a jumpy one: the far end's buffer stretches and squeezes the voice,
        // Opus fills single losses from the next packet, and its DTX pumps the background.
        {"Video Call, Bad Network",
         {{Param::type, type(internet)},
          {Param::codec, codec(CodecChoice::opus)},
          {Param::quality, 15.0f},
          {Param::dropouts, 35.0f},
          {Param::jitter, 40.0f},
          {Param::dtx, 1.0f},
          {Param::fec, 1.0f}}},
        // An older internet call: Speex over a congested link, outages and late packets both.
        {"Internet Call Dropping Out",
         {{Param::type, type(internet)},
          {Param::codec, codec(CodecChoice::speex)},
          {Param::dropouts, 70.0f},
          {Param::jitter, 50.0f},
          {Param::dtx, 1.0f}}},
        {"Office Desk Phone",
         {{Param::type, type(vintage)},
          {Param::codec, codec(CodecChoice::g711)},
          {Param::quality, 90.0f},
          {Param::noise, 10.0f}}},
        {"Old Landline", {{Param::type, type(vintage)}, {Param::quality, 40.0f}, {Param::noise, 45.0f}}},
        {"Voicemail",
         {{Param::type, type(mobile)},
          {Param::codec, codec(CodecChoice::amrNb)},
          {Param::quality, 70.0f},
          {Param::leveler, 80.0f},
          {Param::noise, 10.0f}}},
        {"Conference Speakerphone",
         {{Param::type, type(speakerphone)},
          {Param::codec, codec(CodecChoice::opus)},
          {Param::speaker, 60.0f}}},
        {"Drive-Through Speaker",
         {{Param::type, type(speakerphone)},
          {Param::speaker, 100.0f},
          {Param::noise, 45.0f},
          {Param::gate, 20.0f}}},
        {"Walkie-Talkie", {{Param::type, type(walkie)}, {Param::noise, 50.0f}, {Param::gate, 60.0f}}},
        {"Digital Radio",
         {{Param::type, type(walkie)},
          {Param::codec, codec(CodecChoice::amrNb)},
          {Param::quality, 0.0f},
          {Param::dropouts, 20.0f}}},
        {"Police Radio", {{Param::type, type(walkie)}, {Param::noise, 70.0f}, {Param::speaker, 70.0f}}},
        {"Old Broadcast", {{Param::type, type(amRadio)}, {Param::quality, 40.0f}, {Param::noise, 35.0f}}},
        {"Distant AM Station",
         {{Param::type, type(amRadio)}, {Param::noise, 80.0f}, {Param::dropouts, 30.0f}}},
        {"Airport Announcement",
         {{Param::type, type(megaphone)}, {Param::speaker, 40.0f}, {Param::leveler, 70.0f}}},
        {"Megaphone", {{Param::type, type(megaphone)}, {Param::speaker, 80.0f}}},
        // Calls that cross networks, after the presets of earlier versions so that their program
        // numbers stay: a mobile's AMR decoded and coded again as G.711 for the landline it reaches, a
        // video call's Opus for a phone, and an old landline's G.711 coded as AMR for a mobile.
        {"Mobile to Landline",
         {{Param::type, type(mobile)},
          {Param::codec, codec(CodecChoice::amrNb)},
          {Param::bridge, codec(CodecChoice::g711)},
          {Param::dropouts, 10.0f}}},
        {"Video Call to Phone",
         {{Param::type, type(internet)},
          {Param::codec, codec(CodecChoice::opus)},
          {Param::bridge, codec(CodecChoice::g711)},
          {Param::quality, 70.0f},
          {Param::dropouts, 10.0f},
          {Param::jitter, 15.0f},
          {Param::fec, 1.0f}}},
        {"Old Landline to Mobile",
         {{Param::type, type(vintage)},
          {Param::codec, codec(CodecChoice::g711)},
          {Param::bridge, codec(CodecChoice::amrNb)},
          {Param::quality, 40.0f},
          {Param::noise, 30.0f}}},
        // An internet call over jumpy Wi-Fi, and an HD internet call that ends on a mobile.
        {"Video Call, Jumpy Wi-Fi",
         {{Param::type, type(internet)},
          {Param::codec, codec(CodecChoice::opus)},
          {Param::quality, 50.0f},
          {Param::jitter, 60.0f},
          {Param::drift, 40.0f},
          {Param::dtx, 1.0f},
          {Param::fec, 1.0f}}},
        {"Internet Call to Mobile",
         {{Param::type, type(internet)},
          {Param::codec, codec(CodecChoice::g722)},
          {Param::bridge, codec(CodecChoice::amrNb)},
          {Param::jitter, 25.0f}}},
    };
}
} // namespace

LineSettings FactoryPreset::lineSettings() const
{
    auto line = LineSettings::defaults();
    for (const auto& [param, value] : settings)
        line.set(declarationOf(param), value);
    return line;
}

const std::vector<FactoryPreset>& factoryPresets()
{
    static const auto presets = makePresets();
    return presets;
}

const FactoryPreset* findFactoryPreset(const juce::String& name)
{
    for (const auto& preset : factoryPresets())
        if (name.trim().equalsIgnoreCase(preset.name))
            return &preset;
    return nullptr;
}
} // namespace linebird
