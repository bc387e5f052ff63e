#!/usr/bin/env bash
# Reads the built LV2 bundle the way LV2 hosts do (lilv's lv2info, serdi for the
# patch parameters that lv2info does not print) and checks ports and parameters;
# see lv2info_check.py.
#
# usage: run_lv2info_check.sh [BUILD_DIR]     (default: <repo>/build)
set -euo pipefail

# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need_tool lv2info lilv-utils
need_tool serdi serdi
need_tool python3 python3

lv2="$(need_bundle LV2 lv2)"
# only the folder that holds the built bundle: no installed copy can answer instead
LV2_PATH="$(dirname "$lv2")"
export LV2_PATH

lv2info "$LINEBIRD_LV2_URI" >"$WORK_DIR/lv2info.txt" 2>"$WORK_DIR/lv2info.err" ||
    { cat "$WORK_DIR/lv2info.err" >&2; fail "lv2info $LINEBIRD_LV2_URI failed (LV2_PATH=$LV2_PATH)"; }
[[ -s "$WORK_DIR/lv2info.err" ]] && { echo "lv2info warnings:"; cat "$WORK_DIR/lv2info.err"; }

lv2_data_as_ntriples "$WORK_DIR/lv2info.txt" "$WORK_DIR/triples.nt"

python3 "$HOSTS_DIR/lv2info_check.py" "$WORK_DIR/lv2info.txt" "$WORK_DIR/triples.nt" ||
    fail "LV2 metadata check failed; see the lines marked FAIL above"
echo "PASS: lv2info sees $LINEBIRD_LV2_URI with its ports and parameters"
