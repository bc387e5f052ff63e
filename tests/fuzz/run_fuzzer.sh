#!/usr/bin/env bash
# Runs a fuzzer for 60 seconds from a fresh copy of its committed seed corpus. Any crash, sanitizer
# report or failed check fails the run, and libFuzzer leaves the input that caused it in the
# artefact folder. The run's figures go to NAME-fuzzer.txt there.
#
# usage: run_fuzzer.sh NAME FUZZER CORPUS DICTIONARY ARTEFACTS
set -euo pipefail
name="$1"
fuzzer="$2"
seeds_dir="$3"
dictionary="$4"
artefacts="$5"

corpus="$artefacts/$name-fuzzer-corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$seeds_dir"/* "$corpus"/
seeds=$(ls "$corpus" | wc -l)

log="$artefacts/$name-fuzzer.log"
status=0
"$fuzzer" -max_total_time=60 -timeout=10 -print_final_stats=1 -dict="$dictionary" \
    -artifact_prefix="$artefacts/$name-fuzzer-" "$corpus" >"$log" 2>&1 || status=$?

{
    echo "$name fuzzer: exit status $status"
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
    echo "corpus: $seeds seeds grew to $(ls "$corpus" | wc -l) inputs, $(cat "$corpus"/* | wc -c) bytes"
} | tee "$artefacts/$name-fuzzer.txt"

if ((status != 0)); then
    tail -n 60 "$log"
fi
exit "$status"
