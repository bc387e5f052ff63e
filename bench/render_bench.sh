#!/usr/bin/env bash
# Speed of linebird-render against the cheap telephone recipe a user would otherwise reach for
# (sox: band-pass plus compander), on the same files in the same run: batches in one call, one
# call per short clip as shell loops make them, and one long file, with wall and CPU time.
#
# usage: bench/render_bench.sh [BUILD_DIR] [FILES] [SECONDS_EACH] [RATE] [CLIPS] [LONG_SECONDS]
# With LINEBIRD_RENDER_BEFORE naming another build's linebird-render, the start-up rows show it too.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
files=${2:-20}
seconds=${3:-60}
rate=${4:-48000}
clips=${5:-100}
long_seconds=${6:-60}
render="$build/apps/linebird-render"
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

# One process per file, as a shell loop over a corpus calls either tool: start-up counts here.
recipe=(sinc 300-3400 compand 0.02,0.25 6:-60,-40,-20 -6 -90 0.05)
mkdir "$work/clips"
for ((i = 0; i < clips; i++)); do
    sox "${inputs[i % ${#inputs[@]}]}" "$work/clips/clip-$i.wav" trim $((seconds > 10 ? i % 7 : 0)) 3
done

render_each_clip() {
    local clip
    for clip in "$work"/clips/clip-*.wav; do
        "$render" -j 1 "$clip" -o "$work/out/$(basename "$clip")" 2>/dev/null
    done
}

sox_each_clip() {
    local clip
    for clip in "$work"/clips/clip-*.wav; do
        sox "$clip" "$work/out/$(basename "$clip")" "${recipe[@]}"
    done
}

timed() { # NAME COMMAND...: wall time and CPU time (user and system, with the children's)
    local name=$1 measured
    shift
    measured=$({
        TIMEFORMAT='%R %U %S'
        time "$@" >/dev/null 2>&1
    } 2>&1)
    awk -v n="$name" -v t="$measured" \
        'BEGIN { split(t, v, " "); printf "%-34s %8.2f s wall %8.2f s CPU\n", n, v[1], v[2] + v[3] }'
}

# Start-up: what one call costs before any audio, and one call on a 1-second clip, as the mean of
# many calls, beside sox's own run on the same clip.
per_call() { # NAME REPEATS COMMAND...: mean wall time of one call, in ms
    local name=$1 repeats=$2 start end
    shift 2
    start=$(now)
    for ((i = 0; i < repeats; i++)); do
        "$@" >/dev/null 2>&1
    done
    end=$(now)
    awk -v n="$name" -v s="$start" -v e="$end" -v r="$repeats" \
        'BEGIN { printf "%-34s %8.1f ms a call\n", n, 1000 * (e - s) / r }'
}
sox "${inputs[0]}" "$work/second.wav" trim 0 1
echo
echo "start-up: mean of 40 calls"
startup_rows() { # LABEL RENDER
    per_call "$1 --help" 40 "$2" --help
    per_call "$1, 1 s clip" 40 "$2" -j 1 "$work/second.wav" -o "$work/second-out.wav"
}
for round in 1 2; do
    startup_rows "linebird-render" "$render"
    if [[ -n "${LINEBIRD_RENDER_BEFORE:-}" ]]; then
        startup_rows "before" "$LINEBIRD_RENDER_BEFORE"
    fi
    per_call "sox telephone recipe, 1 s clip" 40 sox "$work/second.wav" "$work/second-sox.wav" "${recipe[@]}"
done

# The same start-up as the ratio users feel: one render and one sox call on the 1-s clip side by
# side, fifteen times, taking the middle of the fifteen ratios so a busy moment counts once.
call_ms() { # COMMAND...: wall time of one call, in ms
    local start
    start=$(now)
    "$@" >/dev/null 2>&1
    awk -v s="$start" -v e="$(now)" 'BEGIN { printf "%.3f", 1000 * (e - s) }'
}
paired_start_up() { # LABEL RENDER
    local pair ratios=()
    for ((pair = 0; pair < 15; pair++)); do
        local ours theirs
        ours=$(call_ms "$2" -j 1 "$work/second.wav" -o "$work/second-out.wav")
        theirs=$(call_ms sox "$work/second.wav" "$work/second-sox.wav" "${recipe[@]}")
        ratios+=("$(awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "%.4f", o / t }')")
    done
    printf '%s\n' "${ratios[@]}" | sort -g | awk -v n="$1" \
        '{ r[NR] = $1 } END { printf "%-34s %8.2f x sox (median of %d pairs)\n", n ", 1 s clip", r[(NR + 1) / 2], NR }'
}
echo
echo "start-up against sox, paired"
paired_start_up "linebird-render" "$render"
if [[ -n "${LINEBIRD_RENDER_BEFORE:-}" ]]; then
    paired_start_up "before" "$LINEBIRD_RENDER_BEFORE"
fi

echo
echo "one call per file: $clips clips of 3 s, mono, $rate Hz"
for round in 1 2; do
    rm -rf "$work/out" && mkdir "$work/out"
    timed "linebird-render Mobile per file" render_each_clip
    rm -rf "$work/out" && mkdir "$work/out"
    timed "sox telephone recipe per file" sox_each_clip
done

echo
echo "one long file: $long_seconds s, mono, $rate Hz"
sox "${inputs[0]}" "$work/long.wav" repeat $(((long_seconds + seconds - 1) / seconds)) trim 0 "$long_seconds"
for round in 1 2; do
    timed "linebird-render Mobile, $long_seconds s" "$render" -j 1 "$work/long.wav" -o "$work/long-out.wav"
    timed "sox telephone recipe, $long_seconds s" sox "$work/long.wav" "$work/long-sox.wav" "${recipe[@]}"
done
