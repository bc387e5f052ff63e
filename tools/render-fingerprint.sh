#!/usr/bin/env bash
# Renders a grid of files through a built line and prints one checksum a line: every line type,
# with the knobs at rest, pushed to their ends and bypassed; at 8, 22.05, 44.1, 48 and 96 kHz,
# mono and stereo; in blocks of 1, 7, 512 and 4096 samples; with and without the tail; with the
# status table, the manifest, a saved preset rendered again, --vary, and the Python module's
# render() and Line. Two builds that print the same lines render every one of these alike, so a
# change to the code's shape, not its sound, is checked by comparing their prints.
#
# usage: render-fingerprint.sh RENDER PYTHONPATH WORKDIR > sums.txt
#   RENDER      the linebird-render to check
#   PYTHONPATH  the folder the linebird package imports from (empty: skip the module)
#   WORKDIR     a scratch folder, emptied first; the same path for both builds, since the
#               manifests record it
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
render="$1"
pythonpath="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work/in"
cd "$work"

# A voice-like input: a gliding buzz under syllable-rate bursts, with a quiet gap for the gate.
for rate in 8000 22050 44100 48000 96000; do
    sox -n -r "$rate" -b 24 -c 1 "in/mono-$rate.wav" synth 1.3 saw 120-260 synth 1.3 sin amod 4 0 \
        pad 0 0.2 gain -6
    sox -n -r "$rate" -b 24 -c 2 "in/stereo-$rate.wav" synth 1.3 saw 150-90 saw 200-300 \
        synth 1.3 sin amod 3 0 pad 0.1 0.1 gain -9
done

settings=(
    ""
    "--set quality=0 --set dropouts=85 --set gate=100 --set leveler=100 --set speaker=100 --set noise=100 --set noisemode=Always"
    "--set quality=100 --set gate=0 --set leveler=0 --set speaker=0 --set noise=0 --set mix=35 --set output=-24"
    "--set bypass=Bypass --set mix=60 --set output=12 --set dropouts=40"
)
blocks=(1 7 512 4096)

types_text="$("$here/line-types.sh" "$render")"
mapfile -t types <<<"$types_text"
run=0
for type in "${types[@]}"; do
    for s in "${!settings[@]}"; do
        for tail in "" "--tail"; do
            block="${blocks[$(( run % ${#blocks[@]} ))]}"
            run=$((run + 1))
            out="out/$run"
            mkdir -p "$out"
            # shellcheck disable=SC2086
            "$render" in/*.wav -d "$out" --set "type=$type" ${settings[$s]} $tail --block "$block" \
                --seed $((run * 7919)) --status "$out/status.csv" --manifest "$out/manifest.jsonl" -j 2 \
                >/dev/null
            echo "run $run: type=$type settings=$s block=$block ${tail:-no-tail}"
            (cd "$out" && sha256sum ./*)
        done
    done
done

# Every type at every block size once more, on the 48 kHz files alone, so each type meets each size.
for type in "${types[@]}"; do
    for block in "${blocks[@]}"; do
        out="out/blocks-${type// /_}-$block"
        mkdir -p "$out"
        "$render" in/mono-48000.wav in/stereo-48000.wav -d "$out" --set "type=$type" --set dropouts=50 \
            --block "$block" --tail --status "$out/status.csv" >/dev/null
        echo "blocks: type=$type block=$block"
        (cd "$out" && sha256sum ./*)
    done
done

# Presets: saved in both forms, then rendered from; output bit depths; --vary; a manifest again.
"$render" --set type=Walkie --set dropouts=30 --set output=-3 --save-preset preset.bin
"$render" --set type=Megaphone --set noise=70 --save-preset preset.xml
mkdir -p out/presets out/bits out/vary out/again
"$render" in/mono-44100.wav -o out/presets/from-bin.wav --preset preset.bin --bits 32
"$render" in/stereo-44100.wav -o out/presets/from-xml.flac --preset preset.xml --set quality=20
for bits in 16 24 32; do
    "$render" in/mono-96000.wav -o "out/bits/$bits.wav" --bits "$bits" --set type=Internet
done
"$render" in/*.wav -d out/vary --vary type=Vintage,Mobile,Walkie,Megaphone --vary dropouts=0:90 \
    --vary quality=10:100 --seed 99 --manifest out/vary/manifest.jsonl --status out/vary/status.csv >/dev/null
"$render" --from-manifest out/vary/manifest.jsonl -d out/again >/dev/null
echo "presets, bits, vary, again"
sha256sum preset.bin preset.xml
(cd out && sha256sum presets/* bits/* vary/* again/*)
"$render" --list | sha256sum

if [[ -n "$pythonpath" ]]; then
    echo "python module"
    PYTHONPATH="$pythonpath" /usr/bin/python3 - <<'EOF'
import hashlib
import numpy as np
import linebird

rng = np.random.default_rng(5)
for rate in (8000, 44100, 96000):
    for channels in (1, 2):
        t = np.arange(int(rate * 0.9)) / rate
        voice = (0.3 * np.sin(2 * np.pi * 180 * t) * (0.5 + 0.5 * np.sin(2 * np.pi * 3 * t)))
        audio = np.stack([voice, 0.8 * voice + 0.01 * rng.standard_normal(len(t))], axis=1)[:, :channels]
        audio = audio.astype(np.float32)
        for type in [t["name"] for t in linebird.line_types()]:
            for block in (64, 480):
                out, status = linebird.render(audio, rate, type=type, dropouts=60, seed=rate + block,
                                              block=block, tail=True)
                digest = hashlib.sha256(out.tobytes() + status.tobytes()).hexdigest()
                print(f"render {rate} {channels} {type} {block} {digest}")
            line = linebird.Line(rate, channels, type=type, dropouts=40, noise=80)
            pieces = []
            for start in range(0, len(audio), 333):
                if start == 999:
                    line.set(quality=5, mix=70)
                pieces.append(line.process(audio[start:start + 333]))
            print(f"line {rate} {channels} {type} {line.latency} "
                  f"{hashlib.sha256(np.concatenate(pieces).tobytes()).hexdigest()}")
print(linebird.draw("a.wav", seed=3, dropouts="0:100", type="Vintage,Walkie"))
print(hashlib.sha256(repr(linebird.parameters()).encode()).hexdigest())
EOF
fi
