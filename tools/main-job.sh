#!/usr/bin/env bash
# The main job: build the plug-in, install its VST3 and LV2 bundles and the Python module for this
# user, and render a spoken sample through all seven line types into out/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh
bash tools/build.sh VXLinebird_VST3 VXLinebird_LV2 VXLinebird_Standalone linebird-render _linebird

artefacts=build/plugin/VXLinebird_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/VX Linebird.vst3" "$HOME/.lv2/VX Linebird.lv2"
cp -r "$artefacts/VST3/VX Linebird.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/VX Linebird.lv2" "$HOME/.lv2/"
echo "installed: $HOME/.vst3/VX Linebird.vst3 and $HOME/.lv2/VX Linebird.lv2"

# The package's files are links into the source tree in build/; the user gets copies.
site=$(/usr/bin/python3 -m site --user-site)
rm -rf "$site/linebird"
mkdir -p "$site/linebird"
cp -L build/python/linebird/*.py build/python/linebird/_linebird.*.so "$site/linebird/"
echo "installed: $site/linebird; in /usr/bin/python3: import linebird; out, status = linebird.render(audio, rate, type=\"Walkie\")"

mkdir -p out
espeak-ng -s 150 -w out/voice.wav \
    "Hello, can you hear me? The line is breaking up. I will call you back in five minutes."
render=build/apps/linebird-render
mapfile -t types < <(bash tools/line-types.sh "$render")
((${#types[@]})) || exit 1
for type in "${types[@]}"; do
    name=$(echo "$type" | tr 'A-Z ' 'a-z-')
    "$render" --set "type=$type" out/voice.wav -o "out/voice-$name.wav"
    echo "rendered out/voice-$name.wav"
done
