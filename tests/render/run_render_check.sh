#!/usr/bin/env bash
# Runs linebird-render as a user would: its mistakes, its formats, batches, presets, seeds and
# status labels, and output that lines up with the input.
#
# usage: run_render_check.sh BUILD_DIR
set -uo pipefail

render="$(cd "$1" && pwd)/apps/linebird-render"
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'umount "$work/full" "$work/readonly" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
# shellcheck source=tests/helpers/checks.sh
source "$here/../helpers/checks.sh"
differs() { ! cmp -s "$1" "$2"; }
# Every WAV file of one folder is in the other, byte for byte.
same_outputs() { for f in "$1"/*.wav; do cmp -s "$f" "$2/$(basename "$f")" || return 1; done; }
no_partial_files() { test -z "$(find "$work" -name '*.part')"; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
# The largest sample of the difference of two files.
difference() { sox -m -v 1 "$1" -v -1 "$2" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'; }
milliseconds() { echo $(($(date +%s%N) / 1000000)); }
# Every sample of a 32-bit float WAV is a finite number.
all_finite() {
    /usr/bin/python3 - "$1" <<'EOF'
import array, math, sys
data = open(sys.argv[1], "rb").read()
start = data.index(b"data") + 8
samples = array.array("f", data[start:start + (len(data) - start) // 4 * 4])
sys.exit(0 if samples and all(math.isfinite(v) for v in samples) else 1)
EOF
}

# A mistake in the command line: exit code 2, one line naming the problem, and nothing written.
expect_mistake() {
    local what="$1" text="$2"
    shift 2
    rm -rf out.wav outdir
    local started
    started=$(milliseconds)
    timeout 20 "$render" "$@" 2>err >/dev/null
    local code=$?
    elapsed=$(($(milliseconds) - started))
    check "$what: exit code 2 (got $code)" test "$code" -eq 2
    check "$what: one line mentioning '$text' ($(cat err))" test "$(wc -l <err)" -eq 1 -a -n "$(grep -F -- "$text" err)"
    check "$what: no output file" test ! -e out.wav -a ! -e outdir -a ! -e status.csv -a ! -e saved.xml
    check "$what: no temporary file left" no_partial_files
}

sox -n -r 48000 -c 2 -b 24 tone.wav synth 1.0 sine 1000 gain -12
sox -n -r 48000 -c 1 -b 16 sweep.wav synth 4 sine 300-3000 gain -10
sox -n -r 48000 -c 4 quad.wav synth 0.2 sine 440
echo "not audio" >text.wav
echo '<VXLinebird><PARAM id="quality" value="150"/></VXLinebird>' >too-high.xml
echo '<SomethingElse><PARAM id="quality" value="50"/></SomethingElse>' >wrong-root.xml
echo 'VC2!' >truncated.bin

expect_mistake "missing input" "no such file" nothing.wav -o out.wav
expect_mistake "unknown parameter" "unknown parameter 'volume'" --set volume=3 tone.wav -o out.wav
expect_mistake "value out of range" "outside 0 to 100" --set quality=101 tone.wav -o out.wav
expect_mistake "unknown choice" "not one of" --set type=Tin-can tone.wav -o out.wav
expect_mistake "preset value out of range" "outside 0 to 100" --preset too-high.xml tone.wav -o out.wav
expect_mistake "preset of another kind" "not a Linebird preset" --preset wrong-root.xml tone.wav -o out.wav
expect_mistake "truncated preset" "not a Linebird preset" --preset truncated.bin tone.wav -o out.wav
expect_mistake "missing preset" "cannot read preset" --preset none.xml tone.wav -o out.wav
expect_mistake "preset that is neither a file nor a factory preset" "no factory preset has that name either" --preset none.xml tone.wav -o out.wav
mkdir -p Megafone
expect_mistake "preset that is a folder" "Megafone: not a regular file; no factory preset" --preset Megafone tone.wav -o out.wav
rmdir Megafone
expect_mistake "preset with an empty name" "an empty name names no preset" --preset "" tone.wav -o out.wav
expect_mistake "preset named by spaces alone" "an empty name names no preset" --preset "  " tone.wav -o out.wav
expect_mistake "mistake after a preset to save" "unknown parameter" --save-preset saved.xml --set volume=3
expect_mistake "no output named" "usage" tone.wav
expect_mistake "-o with two inputs" "use -d OUTDIR" tone.wav sweep.wav -o out.wav
expect_mistake "-o and -d" "not both" tone.wav -o out.wav -d outdir
expect_mistake "output over its input" "overwrite its input" tone.wav -d .
expect_mistake "two inputs, one output name" "both be written" tone.wav ./tone.wav -d outdir
expect_mistake "unknown output format" "cannot write '.mp9'" tone.wav -o out.mp9
expect_mistake "bit depth the format lacks" "cannot hold 32-bit" --bits 32 tone.wav -o out.flac
expect_mistake "bit depth that does not exist" "16, 24 or 32" --bits 20 tone.wav -o out.wav
expect_mistake "output folder missing" "no such folder" tone.wav -o missing-folder/out.wav
expect_mistake "status folder missing" "no such folder" --status missing-folder/s.csv tone.wav -o out.wav
expect_mistake "packet log folder missing" "no such folder" --packets missing-folder/p.csv tone.wav -o out.wav
expect_mistake "report folder missing" "no such folder" --report missing-folder/r.html --manifest m.jsonl --status s.csv tone.wav -o out.wav
expect_mistake "report without the status table" "give --manifest and --status too" --report r.html --manifest m.jsonl tone.wav -o out.wav
expect_mistake "report without the manifest" "give --manifest and --status too" --report r.html --status s.csv tone.wav -o out.wav
expect_mistake "label track folder missing" "no such folder" --labels missing-folder/l.txt tone.wav -o out.wav
mkdir -p a-folder
expect_mistake "a folder as input" "a-folder: it is a folder; give the audio files in it" a-folder tone.wav -d outdir
expect_mistake "RTTM file that is a folder" "a-folder: it is a folder" --rttm a-folder tone.wav -o out.wav
expect_mistake "setting and value apart" "did you mean type=Walkie?" --set type Walkie tone.wav -o out.wav
expect_mistake "takes into one output" "use -d OUTDIR for several takes" --takes 2 tone.wav -o out.wav
expect_mistake "no takes" "--takes must be 1 to 1000" --takes 0 tone.wav -d outdir
expect_mistake "input outside the root" "tone.wav is not inside --root" --root a-folder tone.wav -d outdir
expect_mistake "manifest with takes" "give no --set, --vary, --preset, --takes or --root" --from-manifest none.jsonl --takes 2 -d outdir
# Records the run could not write are refused before any file renders, with the system's reason.
mkdir -p readonly
if mount -t tmpfs -o ro tmpfs readonly 2>/dev/null; then
    for record in --status --manifest --packets --labels --rttm; do
        expect_mistake "$record on a read-only disk" "cannot write $work/readonly/r: Read-only file system" "$record" readonly/r sweep.wav -d outdir
        check "$record on a read-only disk: refused before rendering ($elapsed ms)" test "$elapsed" -lt 1000
    done
    umount readonly
fi
expect_mistake "bad seed" "whole number" --seed 12x tone.wav -o out.wav
expect_mistake "seed beyond the range" "whole number from -4611686018427387903 to 4611686018427387903" --seed 4611686018427387904 tone.wav -o out.wav
expect_mistake "seed far beyond the range" "whole number from -4611686018427387903" --seed -99999999999999999999999 tone.wav -o out.wav
expect_mistake "bad block size" "block size" --block 0 tone.wav -o out.wav
expect_mistake "unknown option" "unknown option '--fast'" --fast tone.wav -o out.wav
expect_mistake "variation of an unknown parameter" "unknown parameter 'volume'" --vary volume=1:2 tone.wav -o out.wav
expect_mistake "variation beyond the range" "outside 0 to 100" --vary quality=10:120 tone.wav -o out.wav
expect_mistake "variation running backwards" "from low to high" --vary quality=90:10 tone.wav -o out.wav
expect_mistake "variation of an unknown choice" "not one of" --vary type=Mobile,Tin-can tone.wav -o out.wav
expect_mistake "variation with no values" "no values given for type" --vary type= tone.wav -o out.wav
expect_mistake "variation range with no end" "no value given for dropouts" --vary dropouts=10: tone.wav -o out.wav
expect_mistake "variation with an empty pick" "no value given for type" --vary type=Mobile,,Walkie tone.wav -o out.wav
expect_mistake "variation of numbers and more" "'5.5.5' for quality is not a number" --vary quality=5.5.5:10 tone.wav -o out.wav
expect_mistake "setting with no value" "no value given for quality" --set quality= tone.wav -o out.wav
expect_mistake "setting of two points" "'5.5.5' for quality is not a number" --set quality=5.5.5 tone.wav -o out.wav
expect_mistake "setting with its unit" "'50%' for noise is not a number: noise takes a number from 0 to 100 (%)" --set noise=50% tone.wav -o out.wav
expect_mistake "setting with an exponent and no power" "'1e' for mix is not a number" --set mix=1e tone.wav -o out.wav
expect_mistake "choice given a fraction" "'3.4' for codec is not a whole number: codec takes one of: Modelled, G.711, GSM" --set codec=3.4 tone.wav -o out.wav
expect_mistake "choice drawn from a fraction" "'2.5' for codec is not a whole number" --vary codec=2.5,3 tone.wav -o out.wav
expect_mistake "choice drawn from a range with a fraction" "'0.5' for type is not a whole number" --vary type=0.5:3 tone.wav -o out.wav
expect_mistake "jitter beyond the range" "value '150' for jitter is outside 0 to 100" --set jitter=150 tone.wav -o out.wav
expect_mistake "drift drawn beyond the range" "outside -100 to 100" --vary drift=-120:0 tone.wav -o out.wav
expect_mistake "a second codec that is no codec" "'Tin-can' for bridge is not one of: None, G.711, GSM" --set bridge=Tin-can tone.wav -o out.wav
expect_mistake "manifest that is not there" "no such file" --from-manifest none.jsonl -d outdir
expect_mistake "manifest with inputs of its own" "give no INPUT" --from-manifest none.jsonl tone.wav -d outdir
expect_mistake "manifest with settings" "give no --set" --from-manifest none.jsonl --set noise=3 -d outdir
: >empty.jsonl
expect_mistake "manifest that lists no file" "no file to render: empty.jsonl lists none" --from-manifest empty.jsonl -d outdir

# Manifests that break a lenient reader: each refused with exit 2, naming the line and the field.
# The first line of each is good, the second is not.
/usr/bin/python3 - <<'EOF'
import json, os
good = {"input": os.path.abspath("tone.wav"), "output": "out.wav", "line_seed": 7, "block": 512,
        "tail": False, "bits": 0, "parameters": {"type": "Walkie", "quality": 40}}
def line(**changes):
    return json.dumps({k: v for k, v in dict(good, **changes).items() if v is not ...})
broken = {
    "nested-100000": "[" * 100000,
    "nested-10000": "[" * 10000,
    "block-0": line(block=0),
    "block-null": line(block=None),
    "block-negative": line(block=-1),
    "block-2147483648": line(block=2147483648),
    "block-1e20": line(block=1e20),
    "block-65537": line(block=65537),
    "block-4294967808": line(block=4294967808),
    "block-400-digits": line().replace('"block": 512', '"block": ' + "9" * 400),
    "block-twice": line().replace('"block": 512', '"block": 512, "block": 0'),
    "seed-as-text": line(line_seed="7"),
    "seed-beyond": line(line_seed=2**62),
    "bits-24.5": line(bits=24.5),
    "bits-wrapping": line(bits=2**32 + 16),
    "tail-as-text": line(tail="yes"),
    "type-as-number": line(parameters={"type": 3.5}),
    "quality-as-flag": line(parameters={"quality": True}),
    "unknown-parameter": line(parameters={"volume": 3}),
    "text-after": line() + " x",
    "input-object": line(input={"path": "tone.wav"}),
    "unknown-field": line(speed=2),
    "unknown-frame-count": line(frames={"on call": 3, "lost packets": 1}),
    "no-parameters": line(parameters=...),
    "list-line": "[1, 2]",
    "lone-surrogate": line(input="\ud83d.wav"),
    "long-path": line(input="a" * 100_000_000),
}
for name, text in broken.items():
    open(f"broken-{name}.jsonl", "w").write(line() + "\n" + text + "\n")
bad_utf8 = line(input="X.wav").encode().replace(b"X", b"\xff")
open("broken-utf8.jsonl", "wb").write((line() + "\n").encode() + bad_utf8 + b"\n")
EOF
while read -r name text; do
    expect_mistake "manifest $name" "broken-$name.jsonl line 2: $text" --from-manifest "broken-$name.jsonl" -d outdir
    check "manifest $name: the message is short ($(wc -c <err) bytes)" test "$(wc -c <err)" -lt 400
done <<'EOF'
nested-100000 nested more than 16 levels
nested-10000 nested more than 16 levels
block-0 "block" is the block size, 1 to 65536, not 0
block-null "block" is the block size, 1 to 65536, not null
block-negative "block" is the block size, 1 to 65536, not -1
block-2147483648 "block" is the block size, 1 to 65536, not 2147483648
block-1e20 "block" is the block size, 1 to 65536, not 1e+20
block-65537 "block" is the block size, 1 to 65536, not 65537
block-4294967808 "block" is the block size, 1 to 65536, not 4294967808
block-400-digits not JSON
block-twice the key "block" appears twice
seed-as-text "line_seed" must be a whole number from -4611686018427387903 to 4611686018427387903, not the text "7"
seed-beyond "line_seed" must be a whole number from -4611686018427387903 to 4611686018427387903, not 4611686018427387904
bits-24.5 "bits" must be 0 (the input's own), 16, 24 or 32, not 24.5
bits-wrapping "bits" must be 0 (the input's own), 16, 24 or 32, not 4294967312
tail-as-text "tail" must be true or false, not the text "yes"
type-as-number "parameters": type must be one of
quality-as-flag "parameters": quality must be a number from 0 to 100, not true
unknown-parameter "parameters" names an unknown parameter "volume"
text-after not JSON
input-object "input" must be a path (text), not an object
unknown-field unknown field "speed"
unknown-frame-count "frames" counts an unknown kind of frame "lost packets"
no-parameters "parameters" is missing
list-line a manifest line is an object, not a list
lone-surrogate not JSON
long-path "input" is 100000000 bytes long
utf8 not JSON
EOF
rm -f broken-long-path.jsonl

# A file name outside the Basic Multilingual Plane goes into a manifest and comes back whole.
cp tone.wav "call 📞.wav"
"$render" "call 📞.wav" -d phone --manifest phone.jsonl 2>/dev/null
check "a name outside the BMP is recorded as it is ($(head -c 120 phone.jsonl))" grep -qF 'call 📞.wav' phone.jsonl
"$render" --from-manifest phone.jsonl -d phone-again 2>err
check "and renders again from the manifest ($(cat err))" cmp -s "phone/call 📞.wav" "phone-again/call 📞.wav"

# A real codec's manifest, with the packets it counts beside the frames, renders again.
"$render" --set codec=GSM --set dropouts=80 tone.wav -d gsm-run --manifest gsm-run.jsonl 2>/dev/null
"$render" --from-manifest gsm-run.jsonl -d gsm-again 2>err
check "a real codec's manifest renders the same bytes again ($(cat err))" cmp -s gsm-run/tone.wav gsm-again/tone.wav

# Relative paths in a manifest lead from the manifest's own folder, wherever the tool runs.
mkdir -p lists/deeper
cp tone.wav lists/clip.wav
echo '{"input": "../clip.wav", "output": "clip-out.wav", "line_seed": 3, "parameters": {}}' >lists/deeper/m.jsonl
"$render" --from-manifest lists/deeper/m.jsonl 2>err
check "a manifest's relative paths start in its folder ($(cat err))" test -s lists/deeper/clip-out.wav -a ! -e clip-out.wav

# Nothing is written that the command does not name as an output: an output that is an input of
# the run however its path is spelled, and records in the place of an input, an output or each
# other, are refused before any file is touched.
mkdir -p guarded/src
cp tone.wav guarded/src/a.wav
cp sweep.wav guarded/src/b.wav
ln -s src guarded/link
ln guarded/src/a.wav guarded/hard-a.wav
"$render" guarded/src/b.wav -d guarded/out 2>/dev/null
manifest_line() {
    printf '{"input": "%s", "output": "%s", "line_seed": 1, "parameters": {}}\n' "$work/guarded/$1" "$work/guarded/$2"
}
{ manifest_line src/a.wav out/a.wav && manifest_line src/b.wav link/a.wav; } >guarded/cross.jsonl
manifest_line src/a.wav out/c.wav >guarded/one.jsonl
checksums() { (cd guarded && find . | sort && find . -type f -print0 | sort -z | xargs -0 md5sum); }
while read -r what text; do
    IFS='|' read -r text args <<<"$text"
    read -ra argv <<<"$args"
    checksums >before.md5
    expect_mistake "$what" "$text" "${argv[@]}"
    check "$what: every file untouched" cmp -s before.md5 <(checksums)
done <<'EOF'
output-through-dot overwrite its input|guarded/src/a.wav -o guarded/./src/a.wav
output-through-a-symbolic-link overwrite its input|guarded/src/a.wav -o guarded/link/a.wav
output-as-a-hard-link overwrite its input|guarded/src/a.wav -o guarded/hard-a.wav
one-line's-output-over-another's-input would overwrite the input|--from-manifest guarded/cross.jsonl
status-over-the-audio-output is an audio output of the run|--status guarded/out/b.wav guarded/src/b.wav -d guarded/out
manifest-over-an-input would overwrite the input|--manifest guarded/src/b.wav guarded/src/b.wav -d outdir
manifest-over-an-input's-hard-link would overwrite the input|--manifest guarded/hard-a.wav guarded/src/a.wav -d outdir
status-over-an-input-through-a-link would overwrite the input|--status guarded/link/a.wav guarded/src/a.wav -d outdir
status-and-manifest-the-same-file the same file|--status guarded/records --manifest guarded/./records guarded/src/a.wav -d outdir
packets-over-an-input would overwrite the input|--packets guarded/src/b.wav guarded/src/b.wav -d outdir
packets-over-the-audio-output is an audio output of the run|--packets guarded/out/b.wav guarded/src/b.wav -d guarded/out
manifest-and-packets-the-same-file the same file|--manifest guarded/records --packets guarded/./records guarded/src/a.wav -d outdir
report-over-an-input would overwrite the input|--report guarded/src/b.wav --manifest m.jsonl --status s.csv guarded/src/b.wav -d outdir
report-and-manifest-the-same-file the same file|--manifest guarded/records --status s.csv --report guarded/./records guarded/src/a.wav -d outdir
manifest-over-the-manifest-it-renders would overwrite the input|--from-manifest guarded/one.jsonl --manifest guarded/one.jsonl -d outdir
EOF

# Presets made to hang, crash or stall a parser: refused as any malformed preset, at once.
/usr/bin/python3 - <<'EOF'
import struct
instruction = b"<VXLinebird><?p?>t</VXLinebird>"
open("instruction.xml", "wb").write(instruction)
open("instruction.bin", "wb").write(b"VC2!" + struct.pack("<I", len(instruction) + 1) + instruction + b"\0")
open("nested.xml", "w").write("<VXLinebird>" + "<a>" * 40000 + "</a>" * 40000 + "</VXLinebird>")
open("two-million.xml", "w").write("<VXLinebird>" + '<PARAM id="quality" value="50"/>' * 2000000 + "</VXLinebird>")
EOF
mkfifo pipe.xml
while read -r preset text; do
    expect_mistake "preset $preset" "$text" --preset "$preset" tone.wav -o out.wav
    check "preset $preset: refused within a second ($elapsed ms)" test "$elapsed" -lt 1000
done <<'EOF'
instruction.xml is not a Linebird preset
instruction.bin is not a Linebird preset
nested.xml larger than 64 KiB
two-million.xml larger than 64 KiB
pipe.xml not a regular file
EOF
rm -f two-million.xml

# A batch goes on past a file it cannot render, reports it by name, and says so in its exit code.
mkdir -p batch
"$render" -j 2 tone.wav quad.wav text.wav sweep.wav -d batch 2>err
code=$?
check "a failed file fails the batch (exit $code)" test "$code" -eq 1
check "four channels named with the file ($(cat err))" grep -q "quad.wav has 4 channels" err
check "unreadable audio named ($(cat err))" grep -q "cannot read audio from .*text.wav" err
check "the other files are rendered" test -s batch/tone.wav -a -s batch/sweep.wav
check "failed files leave nothing" test ! -e batch/quad.wav -a ! -e batch/text.wav
check "summary counts the failures ($(tail -1 err))" grep -q "4 files, 2 failed, 5.0 s of audio" err
check "no progress bar when stderr is not a terminal" test -z "$(tr -cd '\r' <err)"
check "no temporary file left after a batch" no_partial_files

# Damaged audio, as a batch over a real dataset meets it: each file is refused by name with the
# reason, nothing of it is left behind, and the batch goes on.
sox -n -r 48000 -c 1 -b 16 good.wav synth 1.5 sine 440 gain -6
sox good.wav good.flac
/usr/bin/python3 "$here/make_input_files.py" good.wav good.flac inputs
while read -r name reason; do
    rm -rf refused && mkdir refused
    timeout 20 "$render" "inputs/damaged/$name" -o "refused/$name" 2>err >/dev/null
    code=$?
    check "$name: refused with exit 1 (got $code)" test "$code" -eq 1
    check "$name: named with its reason ($(head -1 err))" grep -qE -- "$reason" err
    check "$name: nothing written" test -z "$(ls -A refused)"
done <<'EOF'
impossible-rate.wav cannot read audio from .*/impossible-rate.wav: File contains data in an unimplemented format
rf64-exabytes.wav /rf64-exabytes.wav holds less audio than its header claims
truncated.wav /truncated.wav holds less audio than its header claims
flac-claims-more.flac /flac-claims-more.flac holds 72000 samples; its header claims 4266304
flac-damaged-frames.flac /flac-damaged-frames.flac: decoding failed after [0-9]+ samples: .*lost sync
pipe.wav cannot read audio from .*/pipe.wav: not a regular file
mp3-damaged-frames.mp3 /mp3-damaged-frames.mp3: decoding failed after [0-9]+ samples: frame [0-9]+ could not be decoded
mp3-lost-frame.mp3 /mp3-lost-frame.mp3 holds less audio than its header claims
ogg-cut-half.ogg /ogg-cut-half.ogg is cut off: its Ogg stream ends without its end-of-stream page
ogg-cut-90.ogg /ogg-cut-90.ogg is cut off: its Ogg stream ends without its end-of-stream page
ogg-last-granule-zero.ogg /ogg-last-granule-zero.ogg is damaged: its last Ogg page ends the audio at sample 0, before
no-audio.wav /no-audio.wav holds no audio
no-audio.ogg /no-audio.ogg holds no audio
wav-20-bits-in-2-bytes.wav /wav-20-bits-in-2-bytes.wav has a header that contradicts itself: 20-bit mono frames take 3 bytes, not the 2
wavex-24-bits-in-2-bytes.wav /wavex-24-bits-in-2-bytes.wav has a header that contradicts itself: 24-bit mono frames take 3 bytes
wav-byte-rate.wav /wav-byte-rate.wav has a header that contradicts itself: 48000 frames a second of 2 bytes make 96000 bytes a second, not the 48000
aiff-sample-size.aiff /aiff-sample-size.aiff has a header that contradicts itself: its frame count, sample size and channels
EOF
timeout 20 "$render" -j 2 inputs/damaged/* good.wav -d damaged-batch 2>err
code=$?
check "damaged files fail the batch (exit $code)" test "$code" -eq 1
check "the batch renders the rest ($(tail -1 err))" grep -q "19 files, 17 failed" err
check "the good file is rendered" test "$(soxi -s damaged-batch/good.wav 2>/dev/null)" = 72000
check "no temporary file left after damaged files" no_partial_files
check "finite samples far beyond any real level give finite output" all_finite damaged-batch/inputs/damaged/huge-float.wav

# MP3 in (a file from libsndfile's own encoder) and out: under -d an MP3 stays an MP3.
"$render" --set mix=0 inputs/speech.mp3 -o from-mp3.wav 2>/dev/null
check "MP3 in: renders with its rate and length" \
    test "$(soxi -r from-mp3.wav 2>/dev/null)/$(soxi -s from-mp3.wav 2>/dev/null)" = "44100/44100"
"$render" inputs/speech.mp3 -d mp3-out 2>/dev/null
"$render" --set mix=0 mp3-out/speech.mp3 -o mp3-back.wav 2>/dev/null
check "MP3 out: reads back with the input's rate and length" \
    test "$(soxi -r mp3-back.wav 2>/dev/null)/$(soxi -s mp3-back.wav 2>/dev/null)" = "44100/44100"
peak=$(sox mp3-back.wav -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
check "MP3 out: holds the line's sound (peak $peak)" below 0.05 "$peak"

# Odd but whole MP3 files render every sample a decoder reads from them: without a Xing frame
# (variable or constant bit rate), or with one that claims a single frame.
while read -r name samples; do
    "$render" --set mix=0 "inputs/whole/$name" -o "whole-$name.wav" 2>err
    code=$?
    check "$name: renders (exit $code, $(head -1 err))" test "$code" -eq 0
    check "$name: renders all $samples samples (got $(soxi -s "whole-$name.wav" 2>/dev/null))" \
        test "$(soxi -s "whole-$name.wav" 2>/dev/null)" = "$samples"
done <inputs/whole/lengths.txt

# Under -d an .aifc input keeps its name, written as AIFF, and the batch goes on.
sox -n -r 44100 -c 1 -b 16 take.aifc synth 0.5 sine 500 gain -6
"$render" take.aifc tone.wav -d aifc-out 2>err
code=$?
check "an .aifc input under -d renders with the batch (exit $code, $(head -1 err))" test "$code" -eq 0
check "the .aifc output reads back whole" test "$(soxi -s aifc-out/take.aifc 2>/dev/null)/$(soxi -s aifc-out/tone.wav 2>/dev/null)" = "22050/48000"

# A folder closed to the user fails with the system's reason: the audio when its file is written,
# -d's folder and the records before anything renders. Root writes anywhere, so this runs as nobody,
# where setpriv can change to it.
mkdir -p closed && chmod 755 "$work" closed
if setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
    as_nobody "$render" tone.wav -o closed/out.wav 2>err
    check "an output in a closed folder fails with its reason ($(head -1 err))" grep -q "cannot write $work/closed/out.wav: Permission denied" err
    for made in "-d closed/sub" "--manifest closed/m.jsonl -d outdir"; do
        # shellcheck disable=SC2086 # the words of each case
        as_nobody "$render" tone.wav $made 2>err
        code=$?
        check "$made as nobody: refused with the reason (exit $code, $(head -1 err))" \
            bash -c 'test "$1" -eq 2 && grep -q ": Permission denied$" err && test ! -e outdir' _ "$code"
    done
fi

# A full disk fails the file, naming the reason, and leaves nothing of it behind. Needs a small file
# system of its own: skipped where tmpfs cannot be mounted (not root).
mkdir -p full
if mount -t tmpfs -o size=64k tmpfs full 2>/dev/null; then
    "$render" sweep.wav -o full/sweep.wav 2>err
    code=$?
    check "full disk: the file fails (exit $code)" test "$code" -eq 1
    check "full disk: named with the reason ($(head -1 err))" grep -qi "writing failed: .*/full/sweep.wav: no space left on device" err
    check "full disk: nothing left behind ($(ls -A full))" test -z "$(ls -A full)"
    umount full
    # A status table of 62,348 bytes on 60 KiB: the disk takes all but part of its last write,
    # which the file stream does not report as an error.
    mount -t tmpfs -o size=60k tmpfs full
    sox -n -r 48000 -c 1 -b 16 long-status.wav synth 18.5 sine 440 gain -6
    "$render" long-status.wav -o ol.wav --status full/status.csv 2>err
    code=$?
    check "full disk under the status table: the run fails (exit $code)" test "$code" -eq 1
    check "full disk under the status table: says so ($(tail -1 err))" \
        grep -q "cannot write .*/full/status.csv: only 61440 of 62348 bytes could be written" err
    check "full disk under the status table: nothing left behind ($(ls -A full))" test -z "$(ls -A full)"
    umount full
else
    echo "render_check: full disk skipped (cannot mount a tmpfs here)"
fi

# With mix at 0 the output is the input itself: the latency is removed exactly.
"$render" --set mix=0 tone.wav -o dry.wav 2>/dev/null
check "dry render keeps the input's length" test "$(soxi -s dry.wav)" = "$(soxi -s tone.wav)"
check "dry render keeps the input's format" test "$(soxi -b dry.wav)/$(soxi -c dry.wav)" = "24/2"
d=$(difference tone.wav dry.wav)
check "dry render lines up with the input sample for sample (difference $d)" below "$d" 0.0001
"$render" --tail --set mix=0 tone.wav -o dry-tail.wav 2>/dev/null
check "--tail keeps the tail the plug-in reports, 0.1 s" test "$(soxi -s dry-tail.wav)" -eq $((48000 + 4800))

# Every format in and out, with each bit depth asked for.
for format in wav:16 wav:24 wav:32 aiff:16 aiff:24 flac:16 flac:24 ogg:0; do
    ext=${format%:*} bits=${format#*:}
    sox -n -r 44100 -c 1 -b 16 "in-$ext.$ext" synth 0.5 sine 700 gain -6 2>/dev/null
    args=()
    test "$bits" -ne 0 && args=(--bits "$bits")
    "$render" "${args[@]}" "in-$ext.$ext" -o "out-$bits.$ext" 2>/dev/null
    check "$ext in and out at ${bits} bits: renders" test -s "out-$bits.$ext"
    check "$ext at ${bits} bits: keeps rate and length" \
        test "$(soxi -r "out-$bits.$ext" 2>/dev/null)/$(soxi -s "out-$bits.$ext" 2>/dev/null)" = "44100/22050"
    test "$bits" -ne 0 && check "$ext at $bits bits: precision" test "$(soxi -b "out-$bits.$ext" 2>/dev/null)" -eq "$bits"
done
check "32-bit WAV is floating point" grep -q "Floating Point" <(soxi -e out-32.wav 2>/dev/null)

# The same input, settings and seed give the same bytes, one job or several.
"$render" --set type=Walkie --set output=-6 --set dropouts=50 tone.wav sweep.wav -d run1 -j 1 2>/dev/null
"$render" --set type=walkie --set output=-6 --set dropouts=50 tone.wav sweep.wav -d run2 -j2 2>/dev/null
check "reruns are bit-identical, one job or two" cmp -s run1/sweep.wav run2/sweep.wav
check "choice by text or index is the same" \
    "$render" --set type=4 --set output=-6 --set dropouts=50 sweep.wav -o by-index.wav 2>/dev/null
check "choice by index renders the same file" cmp -s run1/sweep.wav by-index.wav
check "a line render is not the dry signal" differs run1/tone.wav dry.wav

# A short clip costs about what it costs in small blocks in the largest block too: past the input's
# end the line gets only the silence that carries its latency and the tail out, not whole blocks of
# it, and every block size gives the same bytes, the modelled codec's and a real one's.
mkdir -p short-clips
sox -n -r 8000 -c 1 -b 16 short-clips/c1.wav synth 0.5 sine 440 gain -6
for i in $(seq 2 60); do cp short-clips/c1.wav "short-clips/c$i.wav"; done
cpu_seconds() {
    local TIMEFORMAT='%3U %3S'
    { time "$render" -j 1 "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }'
}
small=$(cpu_seconds --block 512 --tail short-clips/*.wav -d short-512)
large=$(cpu_seconds --block 65536 --tail short-clips/*.wav -d short-65536)
check "60 half-second clips in blocks of 65536 cost under three times what they cost in 512 (${large} s against ${small} s)" \
    below "$large" "$(awk -v s="$small" 'BEGIN { print 3 * s + 0.03 }')"
check "and give the same bytes" same_outputs short-512 short-65536
for block in 1 512 65536; do
    "$render" --set codec=GSM --tail --block "$block" short-clips/c1.wav -o "gsm-$block.wav" 2>/dev/null
done
check "a real codec's short clip gives the same bytes in every block size" \
    bash -c 'cmp -s gsm-1.wav gsm-512.wav && cmp -s gsm-1.wav gsm-65536.wav && test "$(soxi -s gsm-1.wav)" = 4800'

# The seed picks the dropout and noise sequence and nothing else.
for seed in 1 2; do
    "$render" --seed $seed --set noise=0 sweep.wav -o quiet-$seed.wav 2>/dev/null
    "$render" --seed $seed --set dropouts=60 --status drops-$seed.csv sweep.wav -o drops-$seed.wav 2>/dev/null
done
"$render" --set dropouts=60 --status drops-default.csv sweep.wav -o drops-default.wav 2>/dev/null
"$render" --seed 1234 --set dropouts=60 sweep.wav -o drops-1234.wav 2>/dev/null
check "without noise or dropouts the seed changes nothing" cmp -s quiet-1.wav quiet-2.wav
check "the seed changes the dropout pattern" differs drops-1.csv drops-2.csv
check "the default seed is 1234" cmp -s drops-default.wav drops-1234.wav
check "a seed of 10^18 is within the range" \
    "$render" --seed 1000000000000000000 --set dropouts=60 sweep.wav -o drops-large-seed.wav 2>/dev/null
check "the lowest seed is within the range" \
    "$render" --seed -4611686018427387903 --set dropouts=60 sweep.wav -o drops-lowest-seed.wav 2>/dev/null

# Status labels: one row per frame, every hop (512 samples at 48 kHz), each the hop around its
# frame's centre, so the rows tile the output: the first starts at 0, each starts where the one
# before ends, and the last ends with the file.
check "status table has its header" test "$(head -1 drops-1.csv)" = "file,start,end,status,label"
check "status rows tile the file, a hop each" awk -F, -v hop=512 -v rate=48000 -v len=192000 '
    NR == 1 { next }
    { k = NR - 1; start = (k - 1) * hop - hop / 2; end = start + hop
      if (start < 0) start = 0; if (end > len) end = len
      if ($2 + 0 != sprintf("%.6f", start / rate) + 0 || $3 + 0 != sprintf("%.6f", end / rate) + 0) bad = 1
      if (NR > 2 && $2 != last) bad = 1
      if ($4 !~ /^[012]$/) bad = 1
      if (($4 == 0 && $5 != "on call") || ($4 == 1 && $5 != "signal lost") || ($4 == 2 && $5 != "poor connection")) bad = 1
      last = $3; seen[$4] = 1 }
    END { exit bad || last + 0 != len / rate || !seen[0] || !(seen[1] || seen[2]) }' drops-1.csv
check "status rows name the output file" test "$(cut -d, -f1 drops-1.csv | sort -u | head -1)" = "drops-1.wav"

# Variation: each file's draws and line seed follow from --seed and its name alone, so the order
# of the files and the number of jobs change nothing; a manifest renders the same files again.
mkdir -p varied
for i in 1 2 3 4 5 6; do sox -n -r 16000 -c 1 -b 16 "varied/clip$i.wav" synth 0.6 sine $((200 * i)) gain -8; done
vary=(--vary quality=10:90 --vary type=Mobile,Walkie,Internet --vary output=-6:0 --seed 7)
"$render" "${vary[@]}" varied/*.wav -d vary-a -j1 --manifest vary-a.jsonl --status vary-a.csv 2>/dev/null
"$render" "${vary[@]}" $(ls varied/*.wav | sort -r) -d vary-b -j2 --manifest vary-b.jsonl 2>/dev/null
check "variation: same outputs whatever the order and jobs" same_outputs vary-a vary-b
"$render" --list | sed -n '3,/^$/{/^  /{s/^  \([a-z]*\) .*/\1/;p}}' >parameter-ids.txt
manifest_check() {
    /usr/bin/python3 - "$@" <<'EOF2'
import json, sys
ids = open("parameter-ids.txt").read().split()
def entries(path):
    rows = [json.loads(line) for line in open(path)]
    return {r["input"].rsplit("/", 1)[1]: r for r in rows}, [r["input"].rsplit("/", 1)[1] for r in rows]
a, order_a = entries(sys.argv[1])
b, order_b = entries(sys.argv[2])
mode = sys.argv[3]
drop = lambda r: {k: v for k, v in r.items() if k != "output"}
if mode == "same":
    assert order_a == sorted(order_a) and order_b == sorted(order_b, reverse=True), (order_a, order_b)
    assert {k: drop(v) for k, v in a.items()} == {k: drop(v) for k, v in b.items()}
    r = a["clip1.wav"]
    assert set(r) == {"input", "output", "sample_rate", "duration", "line_seed", "block", "tail", "bits",
                      "parameters", "frames", "version"}, set(r)
    assert r["sample_rate"] == 16000 and abs(r["duration"] - 0.6) < 1e-9, r
    assert set(r["frames"]) == {"on call", "signal lost", "poor connection"}
    assert list(r["parameters"]) == ids, (list(r["parameters"]), ids)
    for r in a.values():
        p = r["parameters"]
        assert p["quality"] == int(p["quality"]) and 10 <= p["quality"] <= 90, p
        assert -6 <= p["output"] <= 0 and abs(p["output"] * 10 - round(p["output"] * 10)) < 1e-4, p
        assert p["type"] in ("Mobile", "Walkie", "Internet"), p
        assert (p["jitter"], p["drift"], p["dtx"], p["fec"], p["bridge"]) == (0, 0, "Off", "Off", "None"), p
    assert len({r["line_seed"] for r in a.values()}) == 6
    assert len({(r["parameters"]["quality"], r["parameters"]["type"]) for r in a.values()}) > 3
else:
    assert a == b
EOF2
}
check "variation: the manifests agree, record every file and vary within the ranges" \
    manifest_check vary-a.jsonl vary-b.jsonl same
check "variation: the status table keeps the input order" \
    test "$(cut -d, -f1 vary-a.csv | uniq | tail -n +2 | tr '\n' ' ')" = "clip1.wav clip2.wav clip3.wav clip4.wav clip5.wav clip6.wav "
"$render" --from-manifest vary-a.jsonl -d vary-again --manifest vary-again.jsonl 2>/dev/null
check "a manifest renders the same bytes again" same_outputs vary-a vary-again
sed -i "s#/vary-again/#/vary-a/#" vary-again.jsonl
check "and records the same manifest" manifest_check vary-a.jsonl vary-again.jsonl equal
# The network's parameters, set and drawn, are recorded as given, and a manifest gives them back.
network=(--set drift=-50 --set dtx=On --set bridge=AMR-WB --vary jitter=0:100 --vary fec=Off,On --seed 3)
"$render" "${network[@]}" varied/*.wav -d network --manifest network.jsonl 2>/dev/null
check "the network's settings and draws are recorded in the manifest" /usr/bin/python3 - network.jsonl <<'EOF2'
import json, sys
rows = [json.loads(line)["parameters"] for line in open(sys.argv[1])]
assert len(rows) == 6
for p in rows:
    assert (p["drift"], p["dtx"], p["bridge"]) == (-50, "On", "AMR-WB"), p
    assert p["jitter"] == int(p["jitter"]) and 0 <= p["jitter"] <= 100 and p["fec"] in ("Off", "On"), p
assert len({p["jitter"] for p in rows}) > 3 and len({p["fec"] for p in rows}) == 2, rows
EOF2
"$render" --from-manifest network.jsonl -d network-again --manifest network-again.jsonl 2>/dev/null
sed -i "s#/network-again/#/network/#" network-again.jsonl
network_again() { same_outputs network network-again && cmp -s <(sort network.jsonl) <(sort network-again.jsonl); }
check "a manifest of the network's settings renders the same bytes and records them again" network_again
rm vary-b/clip3.wav
touch -d "2000-01-01" vary-b/clip1.wav
"$render" "${vary[@]}" varied/*.wav -d vary-b --skip-existing 2>err
check "--skip-existing renders only what is missing ($(tail -1 err))" grep -q "^linebird-render: 1 file, 0 failed" err
check "--skip-existing leaves the rest alone" test -z "$(find vary-b/clip1.wav -newer varied/clip1.wav)"
check "--skip-existing renders the missing file the same" same_outputs vary-a vary-b

# A nested dataset: -d mirrors the tree below the inputs' common folder or --root, and each file's
# draws key on its path there, so two speakers' 001.wav differ under one seed. The label tracks hold
# the status table's runs, merged.
mkdir -p ds/spk1 ds/spk2
cp varied/clip1.wav ds/spk1/001.wav && cp varied/clip1.wav ds/spk2/001.wav
records=(--manifest tree.jsonl --status tree.csv --labels tree.txt --rttm tree.rttm)
"$render" "${vary[@]}" --vary dropouts=60:90 ds/spk?/001.wav -d tree "${records[@]}" 2>/dev/null
check "a tree is mirrored under -d" test -f tree/spk1/001.wav -a -f tree/spk2/001.wav
check "the same file in two folders gets draws of its own" differs tree/spk1/001.wav tree/spk2/001.wav
"$render" "${vary[@]}" --vary dropouts=60:90 ds/spk2/001.wav --root ds -d rooted 2>/dev/null
check "--root names the folder the paths start from" cmp -s rooted/spk2/001.wav tree/spk2/001.wav
"$render" --from-manifest tree.jsonl -d tree-again 2>/dev/null
check "a manifest of a tree renders it again, mirrored under -d" cmp -s tree-again/spk2/001.wav tree/spk2/001.wav
"$render" "${vary[@]}" --takes 3 varied/clip2.wav -d takes --manifest takes.jsonl --status takes.csv 2>/dev/null
check "--takes names each take ($(ls takes | tr '\n' ' '))" test "$(ls takes | tr '\n' ' ')" = "clip2.take1.wav clip2.take2.wav clip2.take3.wav "
for pair in "take1 take2" "take2 take3" "take1 take3"; do
    read -r one other <<<"$pair"
    check "$one and $other are renders of their own" differs "takes/clip2.$one.wav" "takes/clip2.$other.wav"
done
"$render" --from-manifest takes.jsonl -d takes-again 2>/dev/null
check "a manifest of takes renders them again" same_outputs takes takes-again
check "records name every take and every path below -d; the label tracks hold the status runs" /usr/bin/python3 - <<'EOF'
import csv, itertools, json
def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))
def files(table):
    return [name for name, _ in itertools.groupby(r["file"] for r in table)]
takes = [json.loads(line) for line in open("takes.jsonl")]
named = [f"clip2.take{k}.wav" for k in (1, 2, 3)]
assert [t["output"].rsplit("/", 1)[1] for t in takes] == named and files(rows("takes.csv")) == named
assert len({t["line_seed"] for t in takes}) == 3
tree = [json.loads(line) for line in open("tree.jsonl")]
assert tree[0]["line_seed"] != tree[1]["line_seed"]
status = rows("tree.csv")
assert files(status) == ["spk1/001.wav", "spk2/001.wav"]
runs = []
for name, frames in itertools.groupby(status, key=lambda r: r["file"]):
    for label, run in itertools.groupby(frames, key=lambda r: r["label"]):
        run = list(run)
        runs.append((name, float(run[0]["start"]), float(run[-1]["end"]), label))
assert len({r[3] for r in runs}) > 1, runs
audacity = [line.split("\t") for line in open("tree.txt").read().splitlines()]
assert [(label.split(": ")[0], float(start), float(end), label.split(": ")[1])
        for start, end, label in audacity] == runs
rttm = [line.split(" ") for line in open("tree.rttm").read().splitlines()]
assert all(len(f) == 10 and f[0] == "SPEAKER" and f[2] == "1" and f[5:7] == f[8:10] == ["<NA>", "<NA>"]
           for f in rttm)
assert [(f[1], float(f[3]), f[7]) for f in rttm] == [(n[:-4], round(s, 3), l.replace(" ", "_"))
                                                       for n, s, _, l in runs]
assert all(abs(float(f[4]) - (e - s)) < 2e-3 for f, (_, s, e, _) in zip(rttm, runs))
EOF

# Presets move both ways, in either form; --set comes after the preset whatever the order.
"$render" --set type=Walkie --set quality=33 --save-preset walkie.xml
"$render" --preset walkie.xml --save-preset walkie.bin
"$render" --set dropouts=7 --preset walkie.bin --save-preset walkie-7.xml
check "XML preset holds the settings" grep -q 'id="type" value="4.0"' walkie.xml
check "binary preset is the plug-in's state blob" test "$(head -c 4 walkie.bin)" = "VC2!"
check "--set overrides the preset" grep -q 'id="dropouts" value="7.0"' walkie-7.xml
check "the preset keeps the rest" grep -q 'id="quality" value="33.0"' walkie-7.xml
"$render" --preset walkie.bin sweep.wav -o preset.wav 2>/dev/null
"$render" --set type=Walkie --set quality=33 sweep.wav -o set.wav 2>/dev/null
check "a preset renders like its settings" cmp -s preset.wav set.wav

# A factory preset by name: only a regular file of the name comes first, so the output folder a run
# with the preset has just written does not hide it the second time.
"$render" --preset Megaphone sweep.wav -o megaphone.wav 2>/dev/null
for run in first second; do
    "$render" --preset Megaphone sweep.wav -d Megaphone 2>err
    check "--preset Megaphone -d Megaphone, the $run time: the factory preset ($(cat err))" \
        cmp -s megaphone.wav Megaphone/sweep.wav
done
mkdir -p named && cp walkie.bin named/megaphone
(cd named && "$render" --preset megaphone ../sweep.wav -o ../named.wav 2>/dev/null)
check "a preset file named like a factory preset comes before it" cmp -s named.wav preset.wav

# A factory preset's VST3 preset file, as the package ships it and a VST3 host saves it, and its XML
# from --save-preset render as its name does.
vst3_presets="$(dirname "$render")/../presets/VST3"
"$render" --preset Megaphone --save-preset megaphone.xml
"$render" --preset "$vst3_presets/Megaphone.vstpreset" sweep.wav -o from-vst3.wav 2>/dev/null
"$render" --preset megaphone.xml sweep.wav -o from-xml.wav 2>/dev/null
check "a factory preset's .vstpreset renders as its name" cmp -s from-vst3.wav megaphone.wav
check "a factory preset saved as XML renders as its name" cmp -s from-xml.wav megaphone.wav

# Malformed VST3 preset files, each refused with what is wrong with it.
/usr/bin/python3 - "$vst3_presets/Megaphone.vstpreset" <<'EOF'
import struct, sys
good = open(sys.argv[1], "rb").read()
list_at = struct.unpack("<q", good[40:48])[0]
def put(offset, data):
    return good[:offset] + data + good[offset + len(data):]
open("cut.vstpreset", "wb").write(good[:30])
open("other-plugin.vstpreset", "wb").write(put(8, b"F" * 32))
open("list-past-end.vstpreset", "wb").write(put(40, struct.pack("<q", len(good) + 100)))
open("chunk-past-end.vstpreset", "wb").write(put(list_at + 8 + 12, struct.pack("<q", len(good))))
open("no-state.vstpreset", "wb").write(put(list_at + 8, b"Info"))
open("not-vst3.vstpreset", "wb").write(b"<VXLinebird/>")
EOF
while read -r preset text; do
    expect_mistake "preset $preset" "$text" --preset "$preset" tone.wav -o out.wav
done <<'EOF'
cut.vstpreset is a VST3 preset cut short in its header
other-plugin.vstpreset is a VST3 preset of another plug-in
list-past-end.vstpreset is a VST3 preset without its chunk list
chunk-past-end.vstpreset is a VST3 preset whose component state lies past the end
no-state.vstpreset is a VST3 preset without a component state
not-vst3.vstpreset is not a VST3 preset
EOF

# --list names every parameter and line type.
"$render" --list >list.txt
for word in bypass type quality dropouts gate leveler speaker noise noisemode mix output codec jitter drift dtx fec bridge \
    "Walkie" "500 to 2800 Hz" "-24 to 12 dB" "0 to 100 ms" "-100 to 100 ppm" "Clock Drift" "Second Codec"; do
    check "--list shows '$word'" grep -q -- "$word" list.txt
done

# Ctrl-C, a kill or a lost terminal ends a batch at once, and its unfinished files go with it. Job
# control gives the background run the signals a terminal would send, which a script's background
# jobs ignore.
sox -n -r 48000 -c 1 -b 16 long.wav synth 200 sine 440 gain -6
cp long.wav long2.wav
for signal in INT:130 TERM:143 HUP:129; do
    rm -rf stopped && mkdir stopped
    set -m
    "$render" -j 2 long.wav long2.wav --status stopped/status.csv -d stopped 2>err &
    pid=$!
    set +m
    for _ in $(seq 200); do
        test -n "$(find stopped -name '*.part')" && break
        sleep 0.05
    done
    started=$(milliseconds)
    kill -"${signal%:*}" "$pid"
    wait "$pid"
    code=$?
    elapsed=$(($(milliseconds) - started))
    check "SIG${signal%:*} ends the batch with exit ${signal#*:} (got $code)" test "$code" -eq "${signal#*:}"
    check "SIG${signal%:*}: at once ($elapsed ms)" test "$elapsed" -lt 1000
    check "SIG${signal%:*}: no unfinished file left ($(ls -A stopped))" test "$(ls -A stopped)" = status.csv
    check "SIG${signal%:*}: the status table of no finished file is its header" \
        test "$(cat stopped/status.csv)" = "file,start,end,status,label"
    check "SIG${signal%:*}: says so ($(tail -1 err))" grep -q "interrupted" err
done

# The records never describe less than the run leaves: after a stop by a signal, the manifest and
# the status table list every output that exists, in the order of the inputs, and a resumed run
# (--skip-existing) records what one uninterrupted run records. After SIGKILL nothing can be
# written; the resumed run makes the missing records again from the inputs.
mkdir -p sittings
for i in 1 2 3 4; do sox -n -r 48000 -c 1 -b 16 "sittings/short$i.wav" synth 0.5 sine $((300 * i)) gain -8; done
# Long enough that both long files are still being written when the signal comes, even on a busy
# machine, where the check for their unfinished files runs late.
sox -n -r 48000 -c 1 -b 16 sittings/long1.wav synth 150 sine 440 gain -6
cp sittings/long1.wav sittings/long2.wav
sitting=(sittings/short1.wav sittings/short2.wav sittings/long1.wav sittings/short3.wav sittings/short4.wav
    sittings/long2.wav)
"$render" "${vary[@]}" -j 2 "${sitting[@]}" -d whole --manifest whole.jsonl --status whole.csv 2>/dev/null
# The manifest and the status table name the outputs that exist in the folder, in input order.
records_list_outputs() {
    /usr/bin/python3 - "$@" <<'EOF2'
import csv, json, os, sys
folder, manifest, status, *inputs = sys.argv[1:]
present = [os.path.basename(i) for i in inputs if os.path.exists(os.path.join(folder, os.path.basename(i)))]
listed = [os.path.basename(json.loads(line)["output"]) for line in open(manifest)]
rows = [row["file"] for row in csv.DictReader(open(status))]
tabled = [name for i, name in enumerate(rows) if i == 0 or rows[i - 1] != name]
assert listed == present == tabled, (listed, present, tabled)
EOF2
}
for signal in INT:130 HUP:129 KILL:137; do
    name=${signal%:*}
    rm -rf parts parts.jsonl parts.csv
    set -m
    "$render" "${vary[@]}" -j 2 "${sitting[@]}" -d parts --manifest parts.jsonl --status parts.csv 2>err &
    pid=$!
    set +m
    for _ in $(seq 400); do
        test "$(find parts -name '.long*.part' 2>/dev/null | wc -l)" -eq 2 && break
        sleep 0.05
    done
    started=$(milliseconds)
    kill -"$name" "$pid"
    wait "$pid" 2>/dev/null # the shell's own word on a killed job
    code=$?
    elapsed=$(($(milliseconds) - started))
    check "SIG$name mid-batch: exit $((${signal#*:})) (got $code)" test "$code" -eq "${signal#*:}"
    if test "$name" != KILL; then
        check "SIG$name mid-batch: at once ($elapsed ms)" test "$elapsed" -lt 1000
        check "SIG$name mid-batch: no unfinished file left" no_partial_files
        check "SIG$name mid-batch: the records list every finished file ($(ls parts | tr '\n' ' '))" \
            records_list_outputs parts parts.jsonl parts.csv "${sitting[@]}"
    fi
    "$render" "${vary[@]}" -j 2 "${sitting[@]}" -d parts --manifest parts.jsonl --status parts.csv \
        --skip-existing 2>err
    code=$?
    check "after SIG$name, a resumed run completes the batch (exit $code: $(tail -1 err))" test "$code" -eq 0
    check "after SIG$name, the resumed outputs are the uninterrupted run's" same_outputs whole parts
    check "after SIG$name, the resumed status table is the uninterrupted run's" cmp -s whole.csv parts.csv
    sed -i "s#/parts/#/whole/#" parts.jsonl
    check "after SIG$name, the resumed manifest is the uninterrupted run's" cmp -s whole.jsonl parts.jsonl
done
check "a resume after SIGKILL made the missing records again ($(tail -1 err))" grep -q "made again from their inputs" err

# The real codecs' libraries load only for a real codec, and a renderer without their module says so.
libraries_loaded() { LD_DEBUG=files "$render" "$@" 2>&1 >/dev/null | grep 'generating link map' | grep -o 'file=[^ ]*'; }
for call in --help --list "tone.wav -o modelled.wav"; do
    # shellcheck disable=SC2086 # the words of each call
    loaded=$(libraries_loaded $call)
    check "linebird-render $call loads no codec library ($(grep -cF 'file=' <<<"$loaded") libraries)" \
        bash -c '! grep -qE "linebird-codecs|libgsm|libspandsp|libopencore|libbcg729" <<<"$1"' _ "$loaded"
done
check "a GSM render loads the module and GSM's library" \
    bash -c 'grep -q linebird-codecs <<<"$1" && grep -q libgsm <<<"$1"' _ "$(libraries_loaded --set codec=GSM tone.wav -o gsm.wav)"
mkdir alone && cp "$render" alone/
alone/linebird-render --set codec=GSM tone.wav -o alone/gsm.wav 2>err
code=$?
check "without the module, a GSM render fails (exit $code)" test "$code" -eq 1
check "and says which module is missing and where it looked ($(head -c 300 err))" \
    bash -c 'grep -q "module linebird-codecs.so.* could not be loaded" err && grep -qF "$1/alone/linebird-codecs.so" err' _ "$work"
check "and writes nothing" test ! -e alone/gsm.wav
alone/linebird-render tone.wav -o alone/modelled.wav 2>err
check "while the modelled line renders without it ($(cat err))" cmp -s alone/modelled.wav modelled.wav

# A progress bar on a terminal.
script -qec "$render sweep.wav tone.wav -d tty-out" /dev/null >tty.txt
check "progress bar on a terminal" grep -q "\[#*\.*\] 2/2 files" tty.txt

echo "render_check: $passed passed, $failed failed"
test "$failed" -eq 0
