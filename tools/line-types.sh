#!/usr/bin/env bash
# Prints the plug-in's line types, one a line in the order of its `type` parameter, as the built
# renderer lists them: the lines "  NAME   LOW to HIGH Hz" under "Line types".
#
# usage: line-types.sh [RENDER]     (default: <repo>/build/apps/linebird-render)
set -euo pipefail

render="${1:-$(dirname "$0")/../build/apps/linebird-render}"
list="$("$render" --list)"
types="$(sed -n '/^Line types/,$ s/^  \(.*[^ ]\)  *[0-9][0-9]* to [0-9][0-9]* Hz.*$/\1/p' <<<"$list")"
if [[ -z "$types" ]]; then
    echo "line-types.sh: '$render --list' names no line types" >&2
    exit 1
fi
echo "$types"
