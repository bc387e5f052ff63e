#include "HostedPlugins.h"

#include <catch2/catch.hpp>

#include <cstdlib>
#include <string>

namespace hosted
{
namespace
{
std::unique_ptr<juce::AudioPluginInstance> instantiate(juce::AudioPluginFormat& format,
                                                       const juce::String& identifier, double rate, int block)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, identifier);
    REQUIRE(found.size() == 1);
    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], rate, block, error);
    INFO(error);
    REQUIRE(instance != nullptr);
    return instance;
}

// JUCE's LV2 host loads every bundle under ~/.lv2 as it starts, and of two bundles with one URI
// lilv keeps the first: an installed copy of the plug-in would hide the one just built. The host
// starts with HOME pointing at an empty folder, then loads only the build's bundle.
std::unique_ptr<juce::LV2PluginFormat> lv2FormatSeeingOnlyTheBuild()
{
    const auto emptyHome = juce::File::getSpecialLocation(juce::File::tempDirectory)
                               .getNonexistentChildFile("linebird-empty-home", "");
    REQUIRE(emptyHome.createDirectory().wasOk());
    const char* home = std::getenv("HOME");
    const std::string savedHome = home != nullptr ? home : "";
    setenv("HOME", emptyHome.getFullPathName().toRawUTF8(), 1);
    auto format = std::make_unique<juce::LV2PluginFormat>();
    if (home != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    emptyHome.deleteRecursively();

    const juce::File bundle(LINEBIRD_LV2_BUNDLE);
    format->searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), true,
                                  false);
    return format;
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadVst3(double rate, int block)
{
    static juce::VST3PluginFormat format;
    return instantiate(format, LINEBIRD_VST3_BUNDLE, rate, block);
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2(double rate, int block)
{
    static const auto format = lv2FormatSeeingOnlyTheBuild();
    return instantiate(*format, LINEBIRD_LV2_URI, rate, block);
}

const Format kFormats[2] = {{"VST3", loadVst3}, {"LV2", loadLv2}};

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    const auto& params = plugin.getParameters();
    const auto first = plugin.getPluginDescription().pluginFormatName == "LV2" ? 1 : 0;
    for (int i = first; i < params.size(); ++i)
        if (params[i]->getName(64) == name)
            return params[i];
    return nullptr;
}
} // namespace hosted
