#!/usr/bin/env bash
# Runs linebird-render as a user would: its errors, and output that lines up with the input.
#
# usage: run_render_check.sh BUILD_DIR
set -uo pipefail

render="$1/tools/linebird-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

check() {
    local what="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $what"
    fi
}

# Runs the renderer and checks its exit code and that its one error line mentions the text.
expect_error() {
    local what="$1" text="$2"
    shift 2
    "$render" "$@" 2>"$work/err" >/dev/null
    local code=$?
    check "$what: exit code 2 (got $code)" test "$code" -eq 2
    check "$what: message mentions '$text' ($(cat "$work/err"))" grep -q -- "$text" "$work/err"
    check "$what: no output file" test ! -e "$work/out.wav"
    check "$what: no temporary file left" test -z "$(find "$work" -name '*.part')"
}

sox -n -r 48000 -c 2 -b 24 "$work/tone.wav" synth 1.0 sine 1000 gain -12
sox -n -r 48000 -c 4 "$work/quad.wav" synth 0.2 sine 440
echo "not audio" >"$work/text.wav"

expect_error "missing input" "cannot read" "$work/nothing.wav" -o "$work/out.wav"
expect_error "unreadable input" "cannot read" "$work/text.wav" -o "$work/out.wav"
expect_error "four channels" "4 channels" "$work/quad.wav" -o "$work/out.wav"
expect_error "unknown parameter" "unknown parameter 'volume'" --set volume=3 "$work/tone.wav" -o "$work/out.wav"
expect_error "value out of range" "outside" --set quality=101 "$work/tone.wav" -o "$work/out.wav"
expect_error "unknown choice" "not one of" --set type=Tin-can "$work/tone.wav" -o "$work/out.wav"
expect_error "no output named" "usage" "$work/tone.wav"
expect_error "unwritable output" "cannot write" "$work/tone.wav" -o "$work/missing-folder/out.wav"

# With mix at 0 the output is the input itself: the renderer has removed the latency exactly.
"$render" --set mix=0 "$work/tone.wav" -o "$work/dry.wav"
check "dry render succeeded" test -s "$work/dry.wav"
check "dry render has the input's length" test "$(soxi -s "$work/dry.wav")" = "$(soxi -s "$work/tone.wav")"
check "dry render keeps the input's format" test "$(soxi -b "$work/dry.wav")/$(soxi -c "$work/dry.wav")" = "24/2"
difference=$(sox -m -v 1 "$work/tone.wav" -v -1 "$work/dry.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
check "dry render lines up with the input sample for sample (difference $difference)" \
    awk -v d="$difference" 'BEGIN { exit !(d < 0.0001) }'

# A line render by choice text, and the same settings give the same file.
"$render" --set type=Walkie --set output=-6 "$work/tone.wav" -o "$work/walkie.wav"
"$render" --set type=4 --set output=-6 "$work/tone.wav" -o "$work/walkie-again.wav"
check "line render by choice text or index is identical" cmp -s "$work/walkie.wav" "$work/walkie-again.wav"
differs() { ! cmp -s "$1" "$2"; }
check "line render is not the dry signal" differs "$work/walkie.wav" "$work/dry.wav"

echo "render_check: $passed passed, $failed failed"
test "$failed" -eq 0
