#!/usr/bin/env bash
# Runs the editor stress test on a virtual display. It fails when the test fails or crashes, and when
# JUCE reports an assertion or a leaked object, which its debug checks print but do not stop on.
#
# usage: run_editor_stress.sh EXECUTABLE
set -euo pipefail

log=$(mktemp)
trap 'rm -f "$log"' EXIT

status=0
xvfb-run -a -s "-screen 0 1024x768x24" "$1" 2>&1 | tee "$log" || status=$?
if ((status != 0)); then
    echo "FAIL: the editor stress test exited with status $status"
    exit 1
fi
if grep -q -e 'JUCE Assertion failure' -e 'Leaked objects detected' "$log"; then
    echo "FAIL: JUCE reported an assertion or a leak (see above)"
    exit 1
fi
echo "editor_stress: passed"
