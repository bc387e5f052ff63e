#!/usr/bin/env bash
# Starts the Standalone app on a virtual display, takes a screenshot of the screen and checks that
# the editor's window shows: the screenshot has the screen's size and is not a blank screen.
# The screenshot stays in BUILD_DIR/test-artefacts/ for a person to look at.
#
# usage: run_standalone_screenshot.sh BUILD_DIR
set -euo pipefail

app="$1/plugin/VXLinebird_artefacts/Release/Standalone/VX Linebird"
artefacts="$1/test-artefacts"
shot="$artefacts/standalone.png"
mkdir -p "$artefacts"
rm -f "$shot"
[[ -x "$app" ]] || { echo "FAIL: no Standalone app at $app"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# The app runs with a private HOME, so neither its settings nor the window-size file touch the
# real user's; it has no sound card here and runs without audio.
HOME="$home" xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" &
    app=$!
    sleep 6
    import -window root "$2"
    kill "$app"
    wait "$app" 2>/dev/null || true
' _ "$app" "$shot"

size=$(identify -format '%wx%h' "$shot")
colours=$(convert "$shot" -format '%k' info:)
echo "screenshot $shot: $size, $colours colours"
[[ "$size" == "1024x768" ]] || { echo "FAIL: screenshot is $size, not 1024x768"; exit 1; }
# A blank screen has one colour; the editor's phone, knobs and text give hundreds.
((colours > 100)) || { echo "FAIL: the screen looks blank ($colours colours)"; exit 1; }
echo "standalone_screenshot: 1 passed, 0 failed"
