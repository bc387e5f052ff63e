#!/usr/bin/env bash
# Batch speed of linebird-render against the cheap telephone recipe a user would otherwise reach
# for (sox: band-pass plus compander), on the same files in the same run.
#
# usage: bench/render_bench.sh [BUILD_DIR] [FILES] [SECONDS_EACH] [RATE]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
files=${2:-20}
seconds=${3:-60}
rate=${4:-48000}
render="$build/tools/linebird-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Spoken sentences, looped to the wanted length, each file in its own voice and level.
voices=(en en-us en-gb-x-rp de fr es it nl)
for ((i = 0; i < files; i++)); do
    voice=${voices[i % ${#voices[@]}]}
    espeak-ng -v "$voice" -s $((140 + 5 * (i % 6))) -w "$work/take.wav" \
        "Take $i. The signal is weak here, can you hear me? I will call you back from the car."
    sox "$work/take.wav" -r "$rate" -c 1 -b 24 "$work/in-$i.wav" repeat 30 trim 0 "$seconds" gain -n -$((3 + i % 9))
done
inputs=("$work"/in-*.wav)
audio=$((files * seconds))

now() { date +%s.%N; }
report() { # name start end
    awk -v n="$1" -v s="$2" -v e="$3" -v f="$files" -v a="$audio" \
        'BEGIN { t = e - s; printf "%-34s %8.2f s %8.2f files/s %8.1f x real time\n", n, t, f / t, a / t }'
}

echo "batch: $files files of $seconds s, mono, $rate Hz, 24-bit WAV ($audio s of audio)"
for jobs in 1 2; do
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(now)
    "$render" -j $jobs "${inputs[@]}" -d "$work/out" 2>/dev/null
    report "linebird-render Mobile, $jobs job(s)" "$start" "$(now)"
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(now)
    "$render" -j $jobs --set type=Vintage "${inputs[@]}" -d "$work/out" 2>/dev/null
    report "linebird-render Vintage, $jobs job(s)" "$start" "$(now)"
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(now)
    printf '%s\n' "${inputs[@]}" | xargs -P $jobs -I{} sh -c \
        'sox "$1" "$2/out/$(basename "$1")" sinc 300-3400 compand 0.02,0.25 6:-60,-40,-20 -6 -90 0.05' _ {} "$work"
    report "sox telephone recipe, $jobs job(s)" "$start" "$(now)"
done
