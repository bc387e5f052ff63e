#include "render/RenderOptions.h"

#include "render/OutputFormats.h"
#include "render/PresetState.h"
#include "render/Presets.h"
#include "render/Variation.h"

#include "line/state/FactoryPresets.h"

namespace linebird::render
{
namespace
{
juce::File fileFromArgument(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// Up to 19 digits after leading zeros, summed in 64 unsigned bits, which hold any of them.
std::optional<juce::int64> integerFrom(const juce::String& text, juce::int64 low, juce::int64 high)
{
    const auto digits = text.trim();
    const auto negative = digits.startsWithChar('-');
    const auto magnitudeText = negative ? digits.substring(1) : digits;
    if (magnitudeText.isEmpty() || !magnitudeText.containsOnly("0123456789"))
        return std::nullopt;
    const auto significant = magnitudeText.trimCharactersAtStart("0");
    if (significant.length() > 19)
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (auto c = significant.getCharPointer(); !c.isEmpty(); ++c)
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*c - '0');
    constexpr auto firstBeyond = std::uint64_t{1} << 63; // the magnitude of the lowest int64
    if (magnitude > (negative ? firstBeyond : firstBeyond - 1))
        return std::nullopt;
    const auto value =
        negative ? static_cast<juce::int64>(0 - magnitude) : static_cast<juce::int64>(magnitude);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// "AM Radio", "am-radio" and "amradio" all name the same choice, so scripts need no quoting.
juce::String simplifiedChoice(const juce::String& text)
{
    return text.removeCharacters(" -_").toLowerCase();
}

// A decimal number as people write one: a sign, digits with at most one point, and an exponent.
// Nothing else, so "5.5.5", "50%" or "1e" is refused rather than read as the number it starts with.
bool isDecimalNumber(const juce::String& text)
{
    auto c = text.getCharPointer();
    const auto skipDigits = [&c]
    {
        int count = 0;
        for (; c.isDigit(); ++c)
            ++count;
        return count;
    };
    if (*c == '+' || *c == '-')
        ++c;
    auto digits = skipDigits();
    if (*c == '.')
    {
        ++c;
        digits += skipDigits();
    }
    if (digits == 0)
        return false;
    if (*c == 'e' || *c == 'E')
    {
        ++c;
        if (*c == '+' || *c == '-')
            ++c;
        if (skipDigits() == 0)
            return false;
    }
    return c.isEmpty();
}

std::optional<float> valueFromText(const linebird::ParameterDeclaration& param, const juce::String& text)
{
    for (int i = 0; i < param.choices.size(); ++i)
        if (simplifiedChoice(param.choices[i]) == simplifiedChoice(text))
            return static_cast<float>(i);
    if (!isDecimalNumber(text))
        return std::nullopt;
    return text.getFloatValue();
}

class Parser
{
public:
    Parser(const juce::StringArray& arguments, juce::String& errorOut) : args(arguments), error(errorOut) {}

    std::optional<RenderOptions> parse()
    {
        for (position = 0; position < args.size(); ++position)
            if (!takeArgument(args[position]))
                return std::nullopt;
        if (options.listParameters || options.showHelp || options.showVersion)
            return options;
        if (!checkInputsAndOutputs())
            return std::nullopt;
        return options;
    }

private:
    bool takeArgument(const juce::String& arg)
    {
        if (arg == "--list")
            options.listParameters = true;
        else if (arg == "--help" || arg == "-h")
            options.showHelp = true;
        else if (arg == "--version")
            options.showVersion = true;
        else if (arg == "--tail")
            options.keepTail = true;
        else if (arg == "--skip-existing")
            options.skipExisting = true;
        else if (!arg.startsWith("-") || arg == "-")
            options.inputs.add(fileFromArgument(arg));
        else if (arg.startsWith("-j") && arg.length() > 2) // -j4, as make and ninja take it
            return takeInteger(arg.substring(2), 1, 256, "jobs must be 1 to 256", options.jobs);
        else if (!takeOptionWithValue(arg))
            return false;
        return true;
    }

    bool takeOptionWithValue(const juce::String& option)
    {
        static const juce::StringArray known{
            "-o",     "--output", "-d", "--set",  "--preset", "--save-preset", "--status",       "--block",
            "--bits", "--seed",   "-j", "--jobs", "--vary",   "--manifest",    "--from-manifest"};
        if (!known.contains(option))
            return fail("unknown option '" + option + "'");
        if (position + 1 >= args.size())
            return fail(option + " needs a value");
        const auto value = args[++position];

        if (option == "-o" || option == "--output")
            options.output = fileFromArgument(value);
        else if (option == "-d")
            options.outputDirectory = fileFromArgument(value);
        else if (option == "--set")
            return takeSetting(value);
        else if (option == "--preset")
            return takePreset(value);
        else if (option == "--save-preset")
            options.savePreset = fileFromArgument(value);
        else if (option == "--status")
            options.statusFile = fileFromArgument(value);
        else if (option == "--vary")
            return takeVariation(value);
        else if (option == "--manifest")
            options.manifestFile = fileFromArgument(value);
        else if (option == "--from-manifest")
            options.fromManifest = fileFromArgument(value);
        else if (option == "--block")
            return takeInteger(value, 1, linebird::kLargestBlock, "block size must be " + blockSizeRange(),
                               options.blockSize);
        else if (option == "--bits")
            return takeBits(value);
        else if (option == "--seed")
            return takeSeed(value);
        else
            return takeInteger(value, 1, 256, "jobs must be 1 to 256", options.jobs);
        return true;
    }

    bool takeSetting(const juce::String& text)
    {
        const auto setting = settingFrom(text, error);
        if (setting)
            options.settings.push_back(*setting);
        return setting.has_value();
    }

    bool takeVariation(const juce::String& text)
    {
        const auto variation = variationFrom(text, error);
        if (variation)
            options.variations.push_back(*variation);
        return variation.has_value();
    }

    // A preset file, or else a factory preset by name; a file of the same name comes first.
    bool takePreset(const juce::String& value)
    {
        const auto file = fileFromArgument(value);
        const auto* factory = file.exists() ? nullptr : linebird::findFactoryPreset(value);
        if (factory != nullptr)
        {
            options.presetState = presetstate::blobOf(factory->lineSettings());
            return true;
        }
        const auto state = presets::read(file, error);
        if (state)
            options.presetState = *state;
        else if (!file.exists())
            error << " (nor is it a factory preset: see --list)";
        return state.has_value();
    }

    bool takeInteger(const juce::String& text, int low, int high, const juce::String& message, int& target)
    {
        const auto value = integerFrom(text, low, high);
        if (!value)
            return fail(message);
        target = static_cast<int>(*value);
        return true;
    }

    bool takeBits(const juce::String& text)
    {
        const auto value = integerFrom(text, 16, 32);
        if (!value || (*value != 16 && *value != 24 && *value != 32))
            return fail("--bits must be 16, 24 or 32 (32 is floating point)");
        options.bits = static_cast<int>(*value);
        return true;
    }

    bool takeSeed(const juce::String& text)
    {
        const auto value = integerFrom(text, -linebird::kLargestSeed, linebird::kLargestSeed);
        if (!value)
            return fail("--seed must be a whole number " + seedRange());
        options.seed = *value;
        return true;
    }

    bool checkInputsAndOutputs()
    {
        if (options.fromManifest != juce::File())
            return checkRenderingAgain();
        if (options.inputs.isEmpty())
            return !options.savePreset.getFullPathName().isEmpty() || fail(renderUsage());
        if (options.output != juce::File() && options.outputDirectory != juce::File())
            return fail("use either -o OUTPUT or -d OUTDIR, not both");
        if (options.output == juce::File() && options.outputDirectory == juce::File())
            return fail(renderUsage());
        if (options.output != juce::File() && options.inputs.size() > 1)
            return fail("-o names one output; use -d OUTDIR for several inputs");
        return checkWhereRecordsGo();
    }

    // A manifest holds every file's input, output and settings, so nothing else may choose them.
    bool checkRenderingAgain()
    {
        if (!options.inputs.isEmpty() || options.output != juce::File())
            return fail("--from-manifest renders the files it lists; give no INPUT and no -o");
        if (!options.settings.empty() || !options.variations.empty() || options.presetState.getSize() > 0)
            return fail("--from-manifest renders with the settings it records; give no --set, --vary or "
                        "--preset");
        return checkWhereRecordsGo();
    }

    bool checkWhereRecordsGo()
    {
        if (options.outputDirectory.existsAsFile())
            return fail("cannot write into " + options.outputDirectory.getFullPathName() + ": it is a file");
        if (options.output != juce::File() && !options.output.getParentDirectory().isDirectory())
            return fail("cannot write " + options.output.getFullPathName() + ": no such folder");
        for (const auto& record : {options.statusFile, options.manifestFile})
            if (record != juce::File() && !record.getParentDirectory().isDirectory())
                return fail("cannot write " + record.getFullPathName() + ": no such folder");
        return true;
    }

    bool fail(const juce::String& message)
    {
        error = message;
        return false;
    }

    const juce::StringArray& args;
    juce::String& error;
    int position = 0;
    RenderOptions options;
};
} // namespace

std::optional<Assignment> assignmentFrom(const juce::String& text, juce::String& error,
                                         const juce::String& listing)
{
    const auto id = text.upToFirstOccurrenceOf("=", false, false).trim();
    const auto* param = linebird::findParameter(id);
    if (!text.contains("=") || param == nullptr)
    {
        error = "unknown parameter '" + id + "' (see " + listing + ")";
        return std::nullopt;
    }
    return Assignment{*param, id, text.fromFirstOccurrenceOf("=", false, false).trim()};
}

std::optional<ParameterSetting> settingFrom(const juce::String& text, juce::String& error,
                                            const juce::String& listing)
{
    const auto assignment = assignmentFrom(text, error, listing);
    if (!assignment)
        return std::nullopt;
    const auto& [param, id, valueText] = *assignment;
    if (valueText.isEmpty())
    {
        error = "no value given for " + id;
        return std::nullopt;
    }
    const auto value = valueFromText(param, valueText);
    const auto span = juce::String(param.start) + " to " + juce::String(param.end);
    if (param.isChoice() && !value)
    {
        error = "'" + valueText + "' for " + id + " is not one of: " + param.choices.joinIntoString(", ");
        return std::nullopt;
    }
    if (!value)
    {
        const auto unit = param.unit.isEmpty() ? juce::String() : " (" + param.unit + ")";
        error = "'" + valueText + "' for " + id + " is not a number: " + id + " takes a number from " + span +
                unit;
        return std::nullopt;
    }
    if (!std::isfinite(*value) || *value < param.start || *value > param.end)
    {
        error = "value '" + valueText + "' for " + id + " is outside " + span;
        return std::nullopt;
    }
    return ParameterSetting{id, *value};
}

juce::String blockSizeRange()
{
    return "1 to " + juce::String(linebird::kLargestBlock);
}

juce::String seedRange()
{
    return "from " + juce::String(-linebird::kLargestSeed) + " to " + juce::String(linebird::kLargestSeed);
}

juce::File RenderOptions::outputFor(const juce::File& input) const
{
    if (outputDirectory != juce::File())
        return outputDirectory.getChildFile(input.getFileName());
    return output;
}

juce::String renderUsage()
{
    return "usage: linebird-render [options] INPUT... (-o OUTPUT | -d OUTDIR); see --help";
}

juce::String renderHelp()
{
    return "usage: linebird-render [options] INPUT... (-o OUTPUT | -d OUTDIR)\n"
           "Renders audio files through the VX Linebird line, lined up with the input sample for sample.\n"
           "Files: WAV, AIFF, FLAC, Ogg Vorbis or MP3, mono or stereo; the output's extension picks its\n"
           "format. A damaged input is refused by name and the other files are still rendered.\n"
           "\n"
           "  -o OUTPUT            the output file of the one INPUT\n"
           "  -d OUTDIR            every INPUT goes into OUTDIR under its own name\n"
           "  --set ID=VALUE       a parameter, in its own units or by a choice's text (type=Walkie)\n"
           "  --preset FILE|NAME   start from a preset: a state saved by the plug-in, binary or XML, or\n"
           "                       a factory preset by name (--list shows them)\n"
           "  --save-preset FILE   save the settings as a preset (XML if FILE ends in .xml); no INPUT "
           "needed\n"
           "  --list               print the parameters, line types, codecs and presets, then stop\n"
           "  --version            print the version, then stop\n"
           "  --bits 16|24|32      output bit depth (32 is floating point); default: the input's\n"
           "  --tail               keep the line's tail after the input ends\n"
           "  --seed N             the dropout and noise sequence (default " +
           juce::String(linebird::kDefaultSeed) +
           ", the plug-in's own):\n"
           "                       a whole number " +
           seedRange() +
           "\n"
           "  --status FILE.csv    the line status of every frame: file,start,end,status,label\n"
           "  --vary ID=LO:HI      a value for every file, drawn from LO to HI, every step as likely\n"
           "  --vary ID=A,B,C      a value for every file, picked from the list (numbers or choices)\n"
           "  --manifest FILE      a JSON line for every rendered file: input, output, rate, duration,\n"
           "                       line seed, every parameter's value, frames per status, version\n"
           "  --from-manifest FILE render again exactly what a manifest records (-d may move the outputs);\n"
           "                       its relative paths are relative to the manifest's own folder\n"
           "  --skip-existing      render only the files whose output does not exist yet; the records\n"
           "                       keep what the run before recorded of the others\n"
           "  --block N            host block size, " +
           blockSizeRange() + " (default " + juce::String(kDefaultBlockSize) +
           ")\n"
           "  -j, --jobs N         files rendered at once (default: one per core)\n"
           "\n"
           "--preset is applied before every --set, and --vary after. With --vary, each file's draws and\n"
           "its dropout and noise sequence come from --seed and the file's name alone, whatever the order\n"
           "of the files or the number of jobs. Exit status: 0 all files rendered, 1 some failed,\n"
           "2 a mistake in the command line (nothing is written). No output may be an input, and the\n"
           "status table and the manifest may be neither nor each other. Ctrl-C, SIGTERM or SIGHUP stops\n"
           "the run, removes its unfinished files, writes the records of the finished ones and exits with\n"
           "130, 143 or 129.";
}

std::optional<RenderOptions> parseRenderOptions(const juce::StringArray& args, juce::String& error)
{
    return Parser(args, error).parse();
}
} // namespace linebird::render
