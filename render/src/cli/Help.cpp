#include "render/cli/Help.h"

#include "render/run/Settings.h"

namespace linebird::render
{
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
           "  -d OUTDIR            every INPUT goes into OUTDIR under its path below the root, the\n"
           "                       folders made as needed: ds/spk1/001.wav is OUTDIR/spk1/001.wav\n"
           "  --root DIR           the root of the inputs' paths (default: the folder they all share)\n"
           "  --takes N            N renders of every INPUT, each with its own line seed and draws,\n"
           "                       named NAME.takeK.EXT for K from 1 to N (001.take2.wav)\n"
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
           "  --packets FILE.csv   every packet of a real codec: file,packet,start,end,link,fate,hit,\n"
           "                       decoder,voice,sent,arrived,stretch (a file the modelled codec\n"
           "                       carries has no rows)\n"
           "  --labels FILE.txt    the status table's runs as an Audacity label track: start, end and\n"
           "                       label, tab-separated (with several outputs each label starts NAME: )\n"
           "  --rttm FILE.rttm     the same runs as RTTM lines: SPEAKER NAME 1 start duration <NA> <NA>\n"
           "                       on_call|signal_lost|poor_connection <NA> <NA>\n"
           "  --vary ID=LO:HI      a value for every file, drawn from LO to HI, every step as likely\n"
           "  --vary ID=A,B,C      a value for every file, picked from the list (numbers or choices)\n"
           "  --manifest FILE      a JSON line for every rendered file: input, output, rate, duration,\n"
           "                       line seed, every parameter's value, frames per status, version\n"
           "  --from-manifest FILE render again exactly what a manifest records (-d may move the outputs);\n"
           "                       its relative paths are relative to the manifest's own folder\n"
           "  --report FILE.html   after the run, a page of it from the manifest and status table (needs\n"
           "                       the Python module linebird and Debian's python3-matplotlib)\n"
           "  --skip-existing      render only the files whose output does not exist yet; the records\n"
           "                       keep what the run before recorded of the others\n"
           "  --block N            host block size, " +
           blockSizeRange() + " (default " + juce::String(kDefaultBlockSize) +
           ")\n"
           "  -j, --jobs N         files rendered at once (default: one per core)\n"
           "\n"
           "--preset is applied before every --set, and --vary after. With --vary or --takes, each file's\n"
           "draws and its dropout and noise sequence come from --seed and its key alone, whatever the order\n"
           "of the files or the number of jobs: its path below the root with its take's name\n"
           "(spk1/001.take2.wav), and for files of one folder its name. The records name each output by\n"
           "its path below OUTDIR. Status 0 is on call, 1 signal lost, 2 poor connection.\n"
           "Exit status: 0 all files rendered, 1 some failed, 2 a mistake in the command line (nothing\n"
           "is written). No output may be an input, and the status table, the manifest, the packet log,\n"
           "the label tracks and the report may be neither nor each other. Ctrl-C, SIGTERM or SIGHUP stops "
           "the run,\n"
           "removes its unfinished files, writes the records of the finished ones and exits with 130, 143\n"
           "or 129.";
}

} // namespace linebird::render
