#!/usr/bin/env bash
# Hosts the built VST3 and LV2 in headless Ardour 7 (dummy audio backend) and
# checks output gain, bypass and the LV2's labelled choices by the track meter
# and the plug-in's saved state, and the factory presets in Ardour's preset
# menu; see ardour_check.lua.
#
# usage: run_ardour_check.sh [BUILD_DIR]     (default: <repo>/build)
# exit status 0 when every check passes.
set -euo pipefail

# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ARDOUR_LIB_DIR="${ARDOUR_LIB_DIR:-/usr/lib/ardour7}"
need_tool ardour7-lua ardour
need_tool lv2info lilv-utils
need_tool serdi serdi
need_tool python3 python3
[[ -x "$ARDOUR_LIB_DIR/ardour-vst3-scanner" ]] || fail "$ARDOUR_LIB_DIR/ardour-vst3-scanner not found (Debian package: ardour)"

vst3="$(need_bundle VST3 vst3)"
lv2="$(need_bundle LV2 lv2)"

# Ardour looks for VST3s in ~/.vst3 (and VST3_PATH) and for LV2s in LV2_PATH.
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
ln -s "$vst3" "$HOME/.vst3/"
ln -s "$lv2" "$HOME/.lv2/"
export VST3_PATH="$HOME/.vst3"
export LV2_PATH="$HOME/.lv2" # only the built bundle: no installed copy can answer instead

# A session only reads Ardour's VST3 cache: without a GUI nobody runs the
# scan, so run Ardour's own out-of-process scanner to write the cache entry
# for the path that Ardour discovers ($HOME/.vst3/<bundle>).
echo "scanning $vst3"
if ! LD_LIBRARY_PATH="$ARDOUR_LIB_DIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    timeout 60 "$ARDOUR_LIB_DIR/ardour-vst3-scanner" -f -q "$HOME/.vst3/$(basename "$vst3")" </dev/null; then
    fail "Ardour's VST3 scanner could not load $vst3"
fi
ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i >/dev/null 2>&1 || fail "the VST3 scan wrote no cache file"

# The labelled choices of the LV2 as lilv reads them from the bundle: Ardour 7
# keeps no scale points for LV2 patch parameters, so the check brings its own.
lv2info "$LINEBIRD_LV2_URI" >"$WORK_DIR/lv2info.txt" 2>/dev/null || fail "lv2info $LINEBIRD_LV2_URI failed"
lv2_data_as_ntriples "$WORK_DIR/lv2info.txt" "$WORK_DIR/triples.nt"
python3 -B "$HOSTS_DIR/lv2_choices.py" "$WORK_DIR/triples.nt" >"$WORK_DIR/choices.tsv" ||
    fail "could not read the LV2's choices"
# The line types as the plug-in itself orders them, for the choice each label should store.
bash "$REPO_DIR/tools/line-types.sh" "$BUILD_DIR/apps/linebird-render" >"$WORK_DIR/types.txt" ||
    fail "could not list the line types (build the linebird-render target)"

# The factory presets, in the user's VST3 preset folder for the maker and the product (the LV2's
# are in its bundle), and their names as linebird-render lists them.
mkdir -p "$HOME/.vst3/presets/Vexmoor"
ln -s "$BUILD_DIR/presets/VST3" "$HOME/.vst3/presets/Vexmoor/$LINEBIRD_NAME"
factory_preset_names "$WORK_DIR/presets.txt"

status=0
timeout 180 ardour7-lua "$HOSTS_DIR/ardour_check.lua" "$WORK_DIR/session" \
    "VST3=$LINEBIRD_NAME" "LV2=$LINEBIRD_LV2_URI" "CHOICES=$WORK_DIR/choices.tsv" "TYPES=$WORK_DIR/types.txt" \
    "PRESETS=$WORK_DIR/presets.txt" \
    </dev/null 2>&1 | tee "$WORK_DIR/ardour.log" || status=$?
if [[ $status -eq 124 ]]; then
    fail "Ardour did not finish within 180 s"
fi
if [[ $status -ne 0 ]] || ! grep -q '^ardour_check: [0-9]* passed, 0 failed$' "$WORK_DIR/ardour.log"; then
    fail "Ardour host check failed (exit status $status); see the lines marked FAIL above"
fi
echo "PASS: Ardour hosts $LINEBIRD_NAME (VST3 and LV2)"
