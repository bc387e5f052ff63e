// Arbitrary bytes as a manifest for --from-manifest, as a damaged, hand-edited or hostile file could
// hold them. A manifest is refused with one short line naming the manifest's line, or read into
// jobs that are all within the ranges the renderer takes; a job read back from the line the tool
// writes for it is the same job. A failed check aborts, and libFuzzer keeps the input that caused it.

#include "render/batch/Manifest.h"
#include "render/run/LineRun.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace linebird::render;

namespace
{
[[noreturn]] void fail(const juce::String& what)
{
    std::fprintf(stderr, "manifest check failed: %s\n", what.toRawUTF8());
    std::abort();
}

const manifest::Reading kReading{"fuzz.jsonl", juce::File("/fuzz"), {}};

void checkRefusal(const juce::String& error)
{
    if (!error.startsWith(kReading.name + " line ") || error.containsAnyOf("\r\n") || error.length() > 600)
        fail("a refusal that is not one short line naming the line: " + error.substring(0, 600));
}

void checkWithinRanges(const RenderJob& job)
{
    if (!juce::File::isAbsolutePath(job.input.getFullPathName()) ||
        !juce::File::isAbsolutePath(job.output.getFullPathName()))
        fail("a path that is not absolute: " + job.input.getFullPathName() + " -> " +
             job.output.getFullPathName());
    if (job.line.blockSize < 1 || job.line.blockSize > linebird::kLargestBlock)
        fail("block size " + juce::String(job.line.blockSize));
    if (job.bits != 0 && job.bits != 16 && job.bits != 24 && job.bits != 32)
        fail(juce::String(job.bits) + " bits");
    for (const auto& setting : job.line.settings)
    {
        const auto* param = linebird::findParameter(setting.id);
        if (param == nullptr)
            fail("an unknown parameter " + setting.id);
        if (!std::isfinite(setting.value) || setting.value < param->start || setting.value > param->end)
            fail(setting.id + " is " + juce::String(setting.value));
    }
}

// The line the tool writes for the job, with every setting as the line played it.
std::string lineWrittenFor(const RenderJob& job)
{
    RenderedFile rendered;
    auto* parameters = new juce::DynamicObject;
    for (const auto& setting : job.line.settings)
        parameters->setProperty(setting.id, linebird::findParameter(setting.id)->recorded(setting.value));
    rendered.parameters = parameters;
    return manifest::lineOf(job, rendered);
}

void checkReadsBackTheSame(const RenderJob& job)
{
    const auto line = lineWrittenFor(job);
    juce::String error;
    const auto back = manifest::jobsOf(line, kReading, error);
    if (!back || back->size() != 1)
        fail("the line written for a job is refused: " + error);
    const auto& again = back->front();
    if (again.input != job.input || again.output != job.output || again.line.seed != job.line.seed ||
        again.line.blockSize != job.line.blockSize || again.line.keepTail != job.line.keepTail ||
        again.bits != job.bits || again.line.settings.size() != job.line.settings.size())
        fail("a job reads back otherwise: " + juce::String(line));
    for (size_t i = 0; i < job.line.settings.size(); ++i)
    {
        const auto& [id, value] = job.line.settings[i];
        const auto* param = linebird::findParameter(id);
        if (again.line.settings[i].id != id ||
            param->recorded(again.line.settings[i].value) != param->recorded(value))
            fail(id + " reads back otherwise: " + juce::String(line));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    juce::String error;
    const auto jobs =
        manifest::jobsOf(std::string_view(reinterpret_cast<const char*>(data), size), kReading, error);
    if (!jobs)
    {
        checkRefusal(error);
        return 0;
    }
    for (const auto& job : *jobs)
    {
        checkWithinRanges(job);
        checkReadsBackTheSame(job);
    }
    return 0;
}
