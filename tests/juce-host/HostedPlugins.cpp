#include "HostedPlugins.h"

#include <catch2/catch.hpp>

#include <cstdlib>
#include <string>

#include <link.h>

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

const Format kFormats[2] = {{"VST3", loadVst3, LINEBIRD_VST3_BUNDLE}, {"LV2", loadLv2, LINEBIRD_LV2_BUNDLE}};

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    const auto& params = plugin.getParameters();
    const auto first = plugin.getPluginDescription().pluginFormatName == "LV2" ? 1 : 0;
    for (int i = first; i < params.size(); ++i)
        if (params[i]->getName(64) == name)
            return params[i];
    return nullptr;
}

namespace
{
CodeRange codeRangeOf(const std::function<bool(const char*)>& isWanted)
{
    struct Search
    {
        const std::function<bool(const char*)>& isWanted;
        CodeRange range;
    } search{isWanted, {0, 0}};

    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            auto& s = *static_cast<Search*>(data);
            if (info->dlpi_name == nullptr || !s.isWanted(info->dlpi_name))
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
                {
                    const auto begin = static_cast<std::uintptr_t>(info->dlpi_addr + segment.p_vaddr);
                    s.range = {begin, begin + segment.p_memsz};
                }
            }
            return 1;
        },
        &search);
    return search.range;
}
} // namespace

CodeRange loadedCodeRange(const juce::File& bundle)
{
    return codeRangeOf([&bundle](const char* path) { return juce::File(path).isAChildOf(bundle); });
}

std::vector<juce::String> loadedObjects()
{
    std::vector<juce::String> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<juce::String>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

// The program itself comes first in the list, under an empty name.
CodeRange hostCodeRange()
{
    return codeRangeOf([](const char* path) { return path[0] == '\0'; });
}
} // namespace hosted
