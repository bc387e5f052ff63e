// linebird-render: audio files through the line, as a host would play them, for batches of
// dialogue, game lines and speech datasets. See --help.

#include "Batch.h"
#include "BuiltFftPlans.h"
#include "render/Interruption.h"
#include "render/ParameterList.h"
#include "render/Presets.h"
#include "render/RenderOptions.h"

#include <iostream>

using namespace linebird::render;

namespace
{
constexpr int kMistake = 2;

int fail(const juce::String& message)
{
    std::cerr << "linebird-render: " << message << std::endl;
    return kMistake;
}
} // namespace

int main(int argc, char* argv[])
{
    interruption::stopOnSignals();
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    juce::String error;
    const auto options = parseRenderOptions(args, error);
    if (!options)
        return fail(error);
    if (options->showHelp)
    {
        std::cout << renderHelp() << std::endl;
        return 0;
    }
    if (options->showVersion)
    {
        std::cout << "linebird-render " << linebird::kVersion << std::endl;
        return 0;
    }
    if (options->listParameters)
    {
        std::cout << parameterList();
        return 0;
    }
    if (options->savePreset != juce::File() && !presets::writeSettings(*options, error))
        return fail(error);
    if (options->inputs.isEmpty() && options->fromManifest == juce::File())
        return 0;
    linebird::takeFftPlans(builtFftPlans());
    const auto plan = planBatch(*options, error);
    if (!plan)
        return fail(error);
    if (options->outputDirectory != juce::File() && !options->outputDirectory.createDirectory())
        return fail("cannot create " + options->outputDirectory.getFullPathName());
    return renderBatch(*plan);
}
