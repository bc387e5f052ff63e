#!/usr/bin/env bash
# Runs the manifest fuzzer for 60 seconds from a fresh copy of the committed seed corpus. Any crash,
# sanitizer report or failed check fails the run, and libFuzzer leaves the input that caused it in
# the artefact folder. The run's figures go to manifest-fuzzer.txt there.
set -euo pipefail
fuzzer="$1"
source_dir="$2"
artefacts="$3"

corpus="$artefacts/manifest-fuzzer-corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$source_dir"/manifest-corpus/* "$corpus"/
seeds=$(ls "$corpus" | wc -l)

log="$artefacts/manifest-fuzzer.log"
status=0
"$fuzzer" -max_total_time=60 -timeout=10 -print_final_stats=1 -dict="$source_dir/manifest.dict" \
    -artifact_prefix="$artefacts/manifest-fuzzer-" "$corpus" >"$log" 2>&1 || status=$?

{
    echo "manifest fuzzer: exit status $status"
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
    echo "corpus: $seeds seeds grew to $(ls "$corpus" | wc -l) inputs, $(cat "$corpus"/* | wc -c) bytes"
} | tee "$artefacts/manifest-fuzzer.txt"

if ((status != 0)); then
    tail -n 60 "$log"
fi
exit "$status"
