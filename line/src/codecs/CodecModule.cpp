/*
 * Finds the shared library that holds the real codecs at run time, checks its interface number and
 * version, and makes codecs and time scalers through the function table it hands over. Until
 * load() has succeeded, the two make functions return null. One process-wide state keeps the
 * table's pointer, which is never cleared once set, and the reason for the last failure. A failed
 * load() leaves the pointer null, so a later call searches again.
 */
#include "line/codecs/CodecModule.h"

#include "CodecModuleEntry.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

namespace linebird
{
namespace codecmodule
{
namespace
{
struct Loaded
{
    std::mutex mutex;
    std::atomic<const CodecModuleEntry*> entry{nullptr};
    std::string problem;
};

Loaded& loaded()
{
    static Loaded instance;
    return instance;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // /opt/app/line.so gives /opt/app, and a bare name gives the current folder; /line gives an
    // empty string, which still means the root once placesToLook adds its slash.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string runningProgram()
{
    std::array<char, PATH_MAX> path{};
    // readlink adds no terminator, so the length it returns bounds the string; a failure gives an
    // empty path, which folderOf turns into the current folder.
    const auto length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string(path.data(), static_cast<size_t>(length)) : std::string();
}

// The file this very code was loaded from: a plug-in's or the Python module's shared object, or
// the program itself, which the dynamic loader lists without a name.
std::string binaryHoldingTheLine()
{
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&binaryHoldingTheLine), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 ||
        map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0')
        return runningProgram();
    return map->l_name;
}

std::vector<std::string> placesToLook()
{
    const auto folder = folderOf(binaryHoldingTheLine());
    return {folder + "/" LINEBIRD_CODEC_MODULE, folder + "/../lib/vx-linebird/" LINEBIRD_CODEC_MODULE};
}

void* open(std::string& problem)
{
    for (const auto& place : placesToLook())
    {
        if (access(place.c_str(), F_OK) != 0)
        {
            problem += "\n  " + place + ": not there";
            continue;
        }
        // RTLD_NOW makes an unresolved function fail here, with a reason to report, instead of at
        // a later call into the module.
        if (auto* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL))
            return module;
        problem += "\n  " + place + ": " + dlerror();
    }
    return nullptr;
}

// A module from another build would make codecs of another shape.
const CodecModuleEntry* entryOf(void* module, std::string& problem)
{
    auto* const find = reinterpret_cast<const CodecModuleEntry* (*)()>(
        dlsym(module, LINEBIRD_SYMBOL_NAME(LINEBIRD_CODEC_MODULE_ENTRY)));
    if (find == nullptr)
    {
        problem += "\n  it is no codec module of this line: it holds no " LINEBIRD_SYMBOL_NAME(
            LINEBIRD_CODEC_MODULE_ENTRY);
        return nullptr;
    }
    const auto* entry = find();
    if (entry->interface != kCodecModuleInterface || std::string(entry->version) != LINEBIRD_VERSION)
    {
        problem += std::string("\n  it is from another build, version ") + entry->version + ", not " +
                   LINEBIRD_VERSION;
        return nullptr;
    }
    return entry;
}
} // namespace

bool load()
{
    auto& state = loaded();
    if (isLoaded())
        return true;
    const std::scoped_lock lock(state.mutex);
    // Another thread may have finished loading while this one waited; the mutex already orders the
    // two, so a relaxed read is enough.
    if (state.entry.load(std::memory_order_relaxed) != nullptr)
        return true;
    std::string problem;
    // The module stays loaded for the rest of the process: codecs made from it may live until exit.
    if (auto* module = open(problem))
    {
        if (const auto* entry = entryOf(module, problem))
        {
            state.problem.clear();
            // Pairs with the acquire loads of the readers, which take no lock: whoever sees the
            // pointer also sees the table behind it filled in.
            state.entry.store(entry, std::memory_order_release);
            return true;
        }
        // entryOf has already copied the version text into problem, so the message outlives the
        // module.
        dlclose(module);
    }
    state.problem = "the real codecs' module " LINEBIRD_CODEC_MODULE " could not be loaded:" + problem;
    return false;
}

bool isLoaded() noexcept
{
    return loaded().entry.load(std::memory_order_acquire) != nullptr;
}

std::string problem()
{
    const std::scoped_lock lock(loaded().mutex);
    return loaded().problem;
}
} // namespace codecmodule

std::unique_ptr<VoiceCodec> makeVoiceCodec(CodecChoice codec)
{
    const auto* entry = codecmodule::loaded().entry.load(std::memory_order_acquire);
    // The module gives up a bare pointer, and the unique_ptr owns it from here.
    return std::unique_ptr<VoiceCodec>(entry != nullptr ? entry->make(codec) : nullptr);
}

std::unique_ptr<TimeScaler> makeTimeScaler()
{
    const auto* entry = codecmodule::loaded().entry.load(std::memory_order_acquire);
    return std::unique_ptr<TimeScaler>(entry != nullptr ? entry->makeTimeScaler() : nullptr);
}
} // namespace linebird
