#include "ArrayRender.h"

#include "Engine.h"
#include "render/batch/PacketLog.h"
#include "render/run/LineRun.h"

#include "line/LineStatus.h"

using namespace linebird::render;

namespace py = pybind11;

namespace
{
py::list statusRows(const std::vector<FrameStatus>& frames)
{
    py::list rows;
    for (const auto& frame : frames)
        rows.append(py::make_tuple(frame.startSeconds, frame.endSeconds, frame.status,
                                   std::string(linebird::linestatus::label(frame.status))));
    return rows;
}

py::list packetRows(const std::vector<PacketRow>& packets, const LineSetup& setup)
{
    py::list rows;
    for (const auto& row : packetLogRows(packets, setup))
        rows.append(py::make_tuple(row.packet, row.startSeconds, row.endSeconds, row.link.toStdString(),
                                   row.fate.toStdString(), row.hit.toStdString(), row.decoder.toStdString(),
                                   row.times.voiceSeconds, row.times.sentSeconds, row.times.arrivedSeconds,
                                   row.times.stretch));
    return rows;
}
// The call record as the manifest gives it; None for the modelled codec.
py::object callRecord(const std::optional<CallReport>& call)
{
    if (!call)
        return py::none();
    py::dict record;
    for (const auto& [name, value] : callFields(*call))
        record[name] = value;
    for (const auto& [name, text] : callTexts(*call))
        record[name] = text;
    return std::move(record);
}
} // namespace

py::tuple renderArray(const AudioArray& audio, const py::object& sampleRate, const py::object& seed,
                      const py::object& blockSize, bool keepTail, const std::vector<std::string>& settings,
                      const std::optional<std::string>& preset, bool packets)
{
    engine::InUse use;
    const auto rate = engine::rateOf(sampleRate);
    LineSetup setup;
    setup.seed = engine::seedOf(seed);
    setup.blockSize = engine::blockOf(blockSize);
    setup.keepTail = keepTail;
    setup.presetState = engine::presetStateOf(preset);
    setup.settings = engine::settingsFrom(settings);
    const auto channels = audioarrays::channelsOf(audio);
    juce::AudioBuffer<float> input(channels, audioarrays::framesOf(audio));

    std::optional<RenderedBuffer> rendered;
    {
        const py::gil_scoped_release released;
        audioarrays::deinterleave(audio.data(), input.getNumSamples(), input);
        rendered = renderBuffer(input, rate, setup);
        if (!rendered)
            use.waitForTheEnd();
    }
    const auto frames = rendered->audio.getNumSamples();
    auto output = audioarrays::make(frames, channels);
    auto* outputFrames = output.mutable_data();
    {
        const py::gil_scoped_release released;
        audioarrays::interleave(rendered->audio, frames, outputFrames);
    }
    return py::make_tuple(output, statusRows(rendered->frames),
                          packets ? py::object(packetRows(rendered->packets, setup)) : py::none(),
                          callRecord(rendered->call));
}
