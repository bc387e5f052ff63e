#!/usr/bin/env bash
# Runs the built LV2 in jalv (console) on a private dummy JACK server, at each
# sample rate of the table below:
#   * jalv lists the 17 parameters and reads the latency the plug-in reports
#     (1024 samples at 48 kHz);
#   * jalv lists the factory presets in the bundle, and loading "2G Call" by its
#     URI brings GSM's latency;
#   * with the host's bypass (the lv2:enabled port at 0) jack_iodelay measures,
#     through the plug-in, a delay equal to that reported latency, so hosts
#     that compensate latency keep bypassed audio in time;
#   * jalv exits cleanly when its input closes.
#
# usage: run_jalv_check.sh [BUILD_DIR]     (default: <repo>/build)
set -euo pipefail

# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need_tool jalv jalv
need_tool jackd jackd2
need_tool jack_iodelay jackd2
need_tool stdbuf coreutils

lv2="$(need_bundle LV2 lv2)"
factory_preset_names "$WORK_DIR/presets.txt"
LV2_PATH="$(dirname "$lv2")"
export LV2_PATH
export JACK_NO_START_SERVER=1
trap '' PIPE # a dead jalv makes writes to its input fail instead of killing this script

PARAM_IDS=(bypass type quality dropouts gate leveler speaker noise noisemode mix output codec
    jitter drift dtx fec bridge)
# sample rate, the latency it must report ("-" = any, as long as the audio agrees) and the
# latency with the factory preset "2G Call" (GSM) loaded
RATES=("48000 1024 1348" "96000 - 2692")

passed=0
failed=0
check() { # check MESSAGE COMMAND...   (passes when COMMAND succeeds)
    local what="$1"
    shift
    if "$@"; then
        passed=$((passed + 1)); echo "ok     $what"
    else
        failed=$((failed + 1)); echo "FAIL   $what"
    fi
}

wait_for_port() { # wait_for_port NAME: up to 5 s for a JACK port to appear
    local _
    for _ in $(seq 50); do
        jack_lsp 2>/dev/null | grep -qx "$1" && return 0
        sleep 0.1
    done
    return 1
}

# jalv publishes the latency port's value as the JACK latency of its ports
# (with nothing connected: the output's playback latency)
reported_latency() {
    jack_lsp -l linebird:audio_out_1 2>/dev/null |
        sed -n 's/.*port playback latency = \[ *\([0-9]*\) .*/\1/p' | head -n 1
}

not_in_output() { ! grep -qF "$1" "$2"; }

within_one() { [[ -n "$1" && -n "$2" ]] && (($1 - $2 <= 1 && $2 - $1 <= 1)); }

# Round-trip delay in frames that jack_iodelay measures from jack_delay:out to
# jack_delay:in once connected as "$@" (pairs of ports); empty when it gets no lock.
measure_delay() {
    local log="$WORK_DIR/iodelay.$RANDOM" pid
    stdbuf -oL jack_iodelay >"$log" 2>&1 &
    pid=$!
    wait_for_port jack_delay:in || true
    while [[ $# -ge 2 ]]; do jack_connect "$1" "$2"; shift 2; done
    sleep 3
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # "  1024.000 frames     21.333 ms total roundtrip latency" (" Inv" if inverted)
    grep 'total roundtrip latency' "$log" | tail -n 1
}

run_rate() {
    local rate="$1" want_latency="$2" preset_latency="$3"
    local tag="${rate} Hz"
    export JACK_DEFAULT_SERVER="linebird-$$-$rate"
    jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r "$rate" -p 1024 >"$WORK_DIR/jackd.$rate.log" 2>&1 &
    local jackd_pid=$!
    track_pid "$jackd_pid"
    jack_wait -w -t 10 >/dev/null 2>&1 || { cat "$WORK_DIR/jackd.$rate.log" >&2; fail "$tag: the dummy JACK server did not start"; }

    local fifo="$WORK_DIR/jalv.$rate.in" out="$WORK_DIR/jalv.$rate.out"
    mkfifo "$fifo"
    stdbuf -oL jalv -n linebird "$LINEBIRD_LV2_URI" <"$fifo" >"$out" 2>&1 &
    local jalv_pid=$!
    track_pid "$jalv_pid"
    exec 3>"$fifo"
    send() {
        kill -0 "$jalv_pid" 2>/dev/null || { cat "$out" >&2; fail "$tag: jalv exited early"; }
        echo "$1" >&3
    }

    wait_for_port linebird:audio_out_1 || { cat "$out" >&2; fail "$tag: jalv did not register the plug-in's ports"; }

    send controls
    sleep 0.5
    local missing=() pid_
    for pid_ in "${PARAM_IDS[@]}"; do
        grep -q "^\(> \)*[a-z_]*_${pid_} = " "$out" || missing+=("$pid_")
    done
    check "$tag: jalv lists the ${#PARAM_IDS[@]} parameters${missing[*]:+ (missing: ${missing[*]})}" test ${#missing[@]} -eq 0

    local reported
    reported="$(reported_latency)"
    if [[ -n "$want_latency" ]]; then
        check "$tag: reports $want_latency samples latency (got ${reported:-none})" test "$reported" = "$want_latency"
    fi

    local direct through direct_frames through_frames
    direct="$(measure_delay jack_delay:out jack_delay:in)"
    send "enabled = 0"
    through="$(measure_delay jack_delay:out linebird:audio_in_1 linebird:audio_out_1 jack_delay:in \
                             jack_delay:out linebird:audio_in_2 linebird:audio_out_2 jack_delay:in)"
    send "enabled = 1"
    direct_frames="$(awk '{printf "%d", $1 + 0.5}' <<<"$direct")"
    through_frames="$(awk '{printf "%d", $1 + 0.5}' <<<"$through")"
    if [[ -z "$direct_frames" || -z "$through_frames" || "$through" == *Inv* ]]; then
        check "$tag: jack_iodelay could not measure the bypassed plug-in (direct: '${direct}', through: '${through}')" false
    else
        local delay=$((through_frames - direct_frames))
        check "$tag: host-bypassed audio is delayed by the reported latency (measured $delay, reported ${reported:-none})" \
            within_one "$delay" "$reported"
    fi

    # "URI (Name)" a line; the plug-in's one program is listed too, with no name
    send presets
    sleep 0.5
    local name listed=() unlisted=()
    mapfile -t listed < <(sed -n 's/^\(> \)*urn:[^ ]* (\(.\+\))$/\2/p' "$out")
    while IFS= read -r name; do
        printf '%s\n' "${listed[@]}" | grep -qxF "$name" || unlisted+=("$name")
    done <"$WORK_DIR/presets.txt"
    check "$tag: jalv lists the ${#listed[@]} factory presets${unlisted[*]:+ (missing: ${unlisted[*]})}" \
        test ${#unlisted[@]} -eq 0 -a ${#listed[@]} -eq "$(wc -l <"$WORK_DIR/presets.txt")"
    # "2G Call" plays GSM, whose codec path has a latency of its own: the plug-in reports it once
    # the preset's state is in.
    send "preset $LINEBIRD_LV2_URI:factory:2g-call"
    local with_preset=""
    for _ in $(seq 20); do
        sleep 0.1
        with_preset="$(reported_latency)"
        [[ "$with_preset" == "$preset_latency" ]] && break
    done
    check "$tag: jalv finds \"2G Call\" by its URI" not_in_output "Failed to find preset" "$out"
    check "$tag: with \"2G Call\" loaded, reports GSM's $preset_latency samples (got ${with_preset:-none})" \
        test "$with_preset" = "$preset_latency"

    exec 3>&-
    local status=0
    timeout 10 tail --pid="$jalv_pid" -f /dev/null || true
    wait "$jalv_pid" || status=$?
    check "$tag: jalv exits cleanly when its input closes (status $status)" test "$status" -eq 0

    kill "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
}

for entry in "${RATES[@]}"; do
    read -r rate latency preset_latency <<<"$entry"
    [[ "$latency" == - ]] && latency=""
    run_rate "$rate" "$latency" "$preset_latency"
done

echo "jalv_check: $passed passed, $failed failed"
[[ $failed -eq 0 ]] || fail "jalv host check failed; see the lines marked FAIL above"
echo "PASS: jalv hosts $LINEBIRD_LV2_URI"
