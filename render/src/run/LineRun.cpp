#include "render/run/LineRun.h"

#include "render/run/RenderLifetime.h"
#include "render/run/StateBlob.h"

#include "line/LineStatus.h"
#include "line/codecs/CodecModule.h"

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace linebird::render
{
namespace
{
// Renders run offline, where the thread that processes may allocate: the list grows as frames come.
class StatusRecorder final : public linebird::FrameEngine::StatusListener
{
public:
    void frameDecided(linebird::linestatus::Status status) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(statuses.push_back(static_cast<juce::uint8>(status));)
    }

    std::vector<juce::uint8> statuses;
};

// A packet's record and where its voice went, as the path reported it.
struct PassedPacket
{
    linebird::PacketRecord record;
    linebird::CodecPath::PacketTiming timing;
};

// Offline, the packets' records may be kept as they come.
class PacketRecorder final : public linebird::CodecPath::PacketListener
{
public:
    void packetPassed(const linebird::CodecPath::PacketPass& pass) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(passed.push_back({pass.record, pass.timing});)
    }

    std::vector<PassedPacket> passed;
};

// Times are rounded to the microsecond, as the status table prints them, so every face of the
// renderer gives the same numbers.
double secondsAt(double sample, double sampleRate)
{
    return std::round(sample / sampleRate * 1e6) / 1e6;
}

double secondsAt(juce::int64 sample, double sampleRate)
{
    return secondsAt(static_cast<double>(sample), sampleRate);
}

// Frame k (from 1) is decided once input sample kH - 1 has arrived, from the N = 2H samples up to
// it, and plays out over the same stretch of the output; its window weighs most in the hop around
// its centre, (k - 1)H. So frame k's row is that hop, [(k - 1)H - H/2, (k - 1)H + H/2), cut to the
// output: the rows tile the output's time line, every sample in exactly one row, and each carries
// the status of the frame the listener hears most there.
std::vector<FrameStatus> framesWithin(const std::vector<juce::uint8>& statuses, int hop, juce::int64 length,
                                      double sampleRate)
{
    const auto seconds = [sampleRate](juce::int64 sample) { return secondsAt(sample, sampleRate); };
    std::vector<FrameStatus> frames;
    for (size_t k = 1; k <= statuses.size(); ++k)
    {
        const auto centre = static_cast<juce::int64>(k - 1) * hop;
        const auto start = std::max<juce::int64>(centre - hop / 2, 0);
        if (start >= length)
            break;
        const auto end = std::min<juce::int64>(centre + hop - hop / 2, length);
        frames.push_back({seconds(start), seconds(end), statuses[k - 1]});
    }
    return frames;
}

// On the input's time line, a packet that never arrived without an arrival, and its stretch what it
// played for against its own length.
PacketTimes timesOf(const linebird::CodecPath::PacketTiming& timing, double samplesPerPacket,
                    double sampleRate)
{
    const auto arrived =
        std::isfinite(timing.arrivedAt) ? secondsAt(timing.arrivedAt, sampleRate) : PacketTimes::kUnknown;
    return {secondsAt(timing.voiceAt, sampleRate), secondsAt(timing.sentAt, sampleRate), arrived,
            std::round(timing.playedFor / samplesPerPacket * 1e6) / 1e6};
}

// Rows from where each packet's voice begins and ends in the output, cut to it and to the rows
// before it: the rows tile the output's time line as the frames' do. The line runs past the output's
// end by its own latency, which is more than a packet, so the packets always reach the end; the
// last row would stretch to it if they ever did not, and the first reaches back to the start.
template <typename Heard>
std::vector<PacketRow> rowsWithin(const std::vector<PassedPacket>& passed, Heard&& heard,
                                  double samplesPerPacket, juce::int64 length, double sampleRate)
{
    std::vector<PacketRow> rows;
    juce::int64 covered = 0;
    for (size_t k = 0; k < passed.size(); ++k)
    {
        const auto [from, to] = heard(k);
        const auto start = std::max(from, covered);
        const auto end = std::min(to, length);
        if (start >= length)
            break;
        covered = std::max(covered, end);
        if (end > start)
            rows.push_back({secondsAt(start, sampleRate), secondsAt(end, sampleRate), passed[k].record,
                            timesOf(passed[k].timing, samplesPerPacket, sampleRate)});
    }
    if (!rows.empty())
    {
        rows.front().startSeconds = 0.0;
        rows.back().endSeconds = secondsAt(length, sampleRate);
    }
    return rows;
}

// Packet k's voice is heard over its slot of the output, [k P - offset, (k + 1) P - offset) for P
// host samples a packet. Through the playout buffer it is heard instead from where it began to
// play until the next packet began, less the line's latency.
std::vector<PacketRow> packetsWithin(const std::vector<PassedPacket>& passed,
                                     linebird::CodecPath::Slots slots,
                                     std::optional<juce::int64> bufferedLatency, juce::int64 length,
                                     double sampleRate)
{
    const auto inSlot = [&slots, &passed](size_t k)
    {
        const auto boundary = [&slots](juce::int64 index)
        {
            return static_cast<juce::int64>(
                std::llround(static_cast<double>(index) * slots.samplesPerPacket - slots.offset));
        };
        const auto index = passed[k].record.index;
        return std::pair{boundary(index), boundary(index + 1)};
    };
    const auto asPlayed = [&passed, &bufferedLatency](size_t k)
    {
        const auto outputAt = [&bufferedLatency](double played)
        { return static_cast<juce::int64>(std::llround(played - static_cast<double>(*bufferedLatency))); };
        const auto& timing = passed[k].timing;
        const auto next =
            k + 1 < passed.size() ? passed[k + 1].timing.playedAt : timing.playedAt + timing.playedFor;
        return std::pair{outputAt(timing.playedAt), outputAt(next)};
    };
    if (bufferedLatency)
        return rowsWithin(passed, asPlayed, slots.samplesPerPacket, length, sampleRate);
    return rowsWithin(passed, inSlot, slots.samplesPerPacket, length, sampleRate);
}

std::vector<FrameStatus> statusOfPackets(const std::vector<PacketRow>& packets)
{
    std::vector<FrameStatus> frames;
    frames.reserve(packets.size());
    for (const auto& packet : packets)
        frames.push_back({packet.startSeconds, packet.endSeconds, linebird::statusHeardIn(packet.record)});
    return frames;
}

float fractionDone(juce::int64 written, juce::int64 expected)
{
    return static_cast<float>(juce::jmin(1.0, static_cast<double>(written) /
                                                  static_cast<double>(std::max<juce::int64>(expected, 1))));
}

// Past the input's end the line gets silence, and only as much as carries its latency and the tail
// out: a short clip in large blocks costs what it costs in small ones.
std::optional<juce::int64> streamBlocks(Line& line, BlockSource& source, BlockSink& sink, int channels,
                                        int block, int tail, std::atomic<float>& progress,
                                        juce::String& error)
{
    const auto expected = source.claimedLength().value_or(0) + tail;
    juce::AudioBuffer<float> buffer(channels, block);
    auto* right = channels >= 2 ? buffer.getWritePointer(1) : nullptr;
    const juce::int64 latency = line.chain->latency();
    juce::int64 length = 0, processed = 0, written = 0;
    bool inputEnded = false;
    for (;;)
    {
        if (rendersAbandoned())
        {
            error = "the process is exiting";
            return std::nullopt;
        }
        buffer.clear();
        if (!inputEnded)
        {
            const auto got = source.read(buffer, error);
            if (!got)
                return std::nullopt;
            inputEnded = *got < block;
            length += *got;
        }
        const auto count =
            inputEnded ? static_cast<int>(std::min<juce::int64>(block, length + tail + latency - processed))
                       : block;
        if (count <= 0)
            return length;
        line.chain->process(buffer.getWritePointer(0), right, count, line.settings, false, {});

        const auto skipped = static_cast<int>(juce::jlimit<juce::int64>(0, count, latency - processed));
        processed += count;
        const auto wanted = inputEnded ? length + tail : std::numeric_limits<juce::int64>::max();
        const auto toWrite = static_cast<int>(std::min<juce::int64>(count - skipped, wanted - written));
        if (toWrite > 0 && !sink.write(buffer, skipped, toWrite, error))
            return std::nullopt;
        written += std::max(toWrite, 0);
        progress.store(fractionDone(written, expected));
    }
}

juce::var parameterValues(const linebird::LineSettings& settings)
{
    // A property's name is an Identifier from the framework's one string pool, whose lock (one that
    // records its owner's thread) a child forked meanwhile must not inherit held.
    const std::lock_guard<std::mutex> lifetime(lifetimeLock());
    auto* values = new juce::DynamicObject;
    for (const auto& declaration : linebird::parameters())
        values->setProperty(declaration.id, declaration.recorded(settings[declaration.param]));
    return values;
}

class BufferSource final : public BlockSource
{
public:
    explicit BufferSource(const juce::AudioBuffer<float>& audio) : input(audio) {}

    std::optional<int> read(juce::AudioBuffer<float>& buffer, juce::String&) override
    {
        const auto count = std::min(buffer.getNumSamples(), input.getNumSamples() - position);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom(ch, 0, input, ch, position, count);
        position += count;
        return count;
    }

    std::optional<juce::int64> claimedLength() const noexcept override { return input.getNumSamples(); }

private:
    const juce::AudioBuffer<float>& input;
    int position = 0;
};

class BufferSink final : public BlockSink
{
public:
    explicit BufferSink(juce::AudioBuffer<float>& audio) : output(audio) {}

    bool write(const juce::AudioBuffer<float>& buffer, int start, int count, juce::String&) override
    {
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.copyFrom(ch, position, buffer, ch, start, count);
        position += count;
        return true;
    }

private:
    juce::AudioBuffer<float>& output;
    int position = 0;
};
} // namespace

void applySetting(linebird::LineSettings& line, const ParameterSetting& setting)
{
    line.set(*linebird::findParameter(setting.id), setting.value);
}

void applySettings(linebird::LineSettings& line, const juce::MemoryBlock& presetState,
                   const std::vector<ParameterSetting>& settings)
{
    if (presetState.getSize() > 0)
        if (const auto state = stateblob::read(presetState))
            stateblob::apply(*state, line);
    for (const auto& setting : settings)
        applySetting(line, setting);
}

CallReport callReportOf(const linebird::CodecPath::Counts& counts, const linebird::LineSettings& settings,
                        double latencyMs) noexcept
{
    CallReport report;
    const auto codec = linebird::codecChoiceFrom(settings[linebird::Param::codec]);
    if (counts.packets == 0 || codec == linebird::CodecChoice::modelled)
        return report;
    const auto& traits = linebird::traitsOf(codec);
    const auto mode = linebird::modeForQuality(traits, settings[linebird::Param::quality] / 100.0f);
    report.lossRate = static_cast<double>(counts.concealed) / static_cast<double>(counts.packets);
    report.meanBurst = counts.concealedRuns > 0
                           ? static_cast<double>(counts.concealed) / static_cast<double>(counts.concealedRuns)
                           : 0.0;
    report.burstRatio = linebird::burstRatioOf(counts.packets, counts.concealed, counts.concealedRuns);
    report.oneWayDelayMs = latencyMs;
    const auto loss = 100.0 * report.lossRate;
    report.secondCodec = linebird::codecChoiceFrom(settings[linebird::Param::bridge]);
    if (report.secondCodec == linebird::CodecChoice::modelled)
    {
        report.quality = linebird::estimateCallQuality(traits, mode, loss, report.burstRatio, latencyMs);
        return report;
    }
    const auto& second = linebird::traitsOf(report.secondCodec);
    report.secondMode = linebird::modeForQuality(second, settings[linebird::Param::quality] / 100.0f);
    report.quality = linebird::estimateTandemCallQuality(traits, mode, second, report.secondMode, loss,
                                                         report.burstRatio, latencyMs);
    return report;
}

std::array<CallField, 6> callFields(const CallReport& call) noexcept
{
    return {{{"loss rate", call.lossRate},
             {"mean burst", call.meanBurst},
             {"burst ratio", call.burstRatio},
             {"one-way delay ms", call.oneWayDelayMs},
             {"R", call.quality.rating},
             {"MOS", call.quality.mos}}};
}

const char* ratingScaleOf(const CallReport& call) noexcept
{
    return call.quality.wideband ? "G.107.1" : "G.107";
}

std::vector<CallText> callTexts(const CallReport& call)
{
    std::vector<CallText> texts{{kCallTextFields[0], ratingScaleOf(call)}};
    if (call.secondCodec == linebird::CodecChoice::modelled)
        return texts;
    const auto& second = linebird::traitsOf(call.secondCodec);
    texts.push_back({kCallTextFields[1], second.choice});
    texts.push_back({kCallTextFields[2], second.modes[static_cast<size_t>(call.secondMode)].name});
    return texts;
}

int tailSamples(const LineSetup& setup, double sampleRate) noexcept
{
    return setup.keepTail ? juce::roundToInt(linebird::kTailSeconds * sampleRate) : 0;
}

// Reading a preset names its properties in the framework's string pool, and planning the line's
// transforms takes the FFT library's own lock: neither may be copied held into a forked child.
Line makeLine(const LineSetup& setup, double sampleRate)
{
    const std::lock_guard<std::mutex> lifetime(lifetimeLock());
    Line line{nullptr, linebird::LineSettings::defaults()};
    applySettings(line.settings, setup.presetState, setup.settings);
    line.chain = std::make_unique<linebird::Chain>(setup.seed);
    line.chain->prepare(sampleRate, line.settings);
    return line;
}

void freeLine(Line line)
{
    const std::lock_guard<std::mutex> lifetime(lifetimeLock());
    line.chain.reset();
}

std::optional<LineRun> renderSource(const LineSetup& setup, BlockSource& source, BlockSink& sink,
                                    int channels, double sampleRate, std::atomic<float>& progress,
                                    juce::String& error)
{
    auto line = makeLine(setup, sampleRate);
    if (line.chain->awaitsRealCodecs(line.settings))
    {
        error = linebird::codecmodule::problem();
        freeLine(std::move(line));
        return std::nullopt;
    }
    const auto tail = tailSamples(setup, sampleRate);
    const auto parameters = parameterValues(line.settings);
    const auto hop = line.chain->frameHop();
    StatusRecorder recorder;
    PacketRecorder packets;
    line.chain->setFrameStatusListener(&recorder);
    line.chain->setPacketListener(&packets);
    const auto length = streamBlocks(line, source, sink, channels, setup.blockSize, tail, progress, error);
    line.chain->setFrameStatusListener(nullptr);
    line.chain->setPacketListener(nullptr);
    const auto realCodec = line.chain->playsRealCodec();
    const auto codecFrames = realCodec ? CodecFrames(line.chain->codecPackets()) : std::nullopt;
    const auto slots = line.chain->packetSlots();
    const auto bufferedLatency = line.chain->buffersPackets()
                                     ? std::optional<juce::int64>(line.chain->packetPathLatency())
                                     : std::nullopt;
    const auto latencyMs = 1000.0 * line.chain->latency() / sampleRate;
    const auto settings = line.settings;
    freeLine(std::move(line));
    if (!length)
        return std::nullopt;
    LineRun run{*length, {}, {}, parameters, codecFrames, std::nullopt};
    if (realCodec)
    {
        run.packets = packetsWithin(packets.passed, slots, bufferedLatency, *length + tail, sampleRate);
        run.frames = statusOfPackets(run.packets);
        run.call = callReportOf(*codecFrames, settings, latencyMs);
    }
    else
    {
        run.frames = framesWithin(recorder.statuses, hop, *length + tail, sampleRate);
    }
    return run;
}

std::optional<RenderedBuffer> renderBuffer(const juce::AudioBuffer<float>& input, double sampleRate,
                                           const LineSetup& setup)
{
    RenderedBuffer rendered;
    rendered.audio.setSize(input.getNumChannels(), input.getNumSamples() + tailSamples(setup, sampleRate));
    BufferSource source(input);
    BufferSink sink(rendered.audio);
    std::atomic<float> progress{0.0f};
    juce::String error;
    auto run = renderSource(setup, source, sink, input.getNumChannels(), sampleRate, progress, error);
    if (!run && !rendersAbandoned())
        throw std::runtime_error(error.toStdString());
    if (!run)
        return std::nullopt;
    rendered.frames = std::move(run->frames);
    rendered.packets = std::move(run->packets);
    rendered.call = run->call;
    return rendered;
}
} // namespace linebird::render
