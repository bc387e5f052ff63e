#!/usr/bin/env bash
# Checks the sources' formatting, builds everything and runs every test through ctest, then the
# sanitizer builds of the tests and the state fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh
bash tools/check-format.sh
bash tools/build.sh

# The ordinary tests spend much of their time waiting on the hosts' audio clocks and on programs
# they start, so the sanitizer builds compile meanwhile at the lowest priority, on what the tests
# leave idle, and at the ordinary priority once the tests are done.
# Job control gives the builds a process group of their own; they stay in this session, since the
# kernel weighs the priorities of processes against each other only within one session.
sanitized_log=build/sanitized-build.log
set -m
nice -n 19 bash tools/build-sanitized.sh build >"$sanitized_log" 2>&1 &
builder=$!
set +m
if ! ctest --test-dir build --output-on-failure -j2; then
    kill -- -"$builder" 2>/dev/null || true
    exit 1
fi
renice -n 0 -g "$builder" >/dev/null 2>&1 || true
status=0
wait "$builder" || status=$?
cat "$sanitized_log"
((status == 0)) || exit "$status"
bash tools/build-sanitized.sh test
