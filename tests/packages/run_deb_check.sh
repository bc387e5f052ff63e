#!/usr/bin/env bash
# The Debian package as cpack makes it from the build: the system's folders and nothing outside
# /usr, its dependencies named, lintian's checks passed, the package installed, used by root and
# removed without a trace, and, unpacked into a scratch root, linebird-render, the LV2 bundle as
# lv2info reads it, the VST3 module and the Python package, each working from there.
#
# usage: run_deb_check.sh BUILD_DIR
set -uo pipefail

build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/packages/common.sh
source "$here/common.sh"
cd "$work" || exit 1
unset PYTHONPATH

version=$(render_version "$build/apps/linebird-render")
(cd "$build" && cpack -G DEB -B "$work/cpack") >cpack.txt 2>&1
code=$?
check "cpack -G DEB ($(tail -n 1 cpack.txt))" test $code -eq 0
debs=("$work"/cpack/*.deb)
check "one package: ${debs[*]##*/}" test "${#debs[@]}" -eq 1 -a -f "${debs[0]}"
deb="${debs[0]}"

dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >contents.txt
python_lib=./usr/lib/python3/dist-packages
for path in \
    ./usr/bin/linebird-render \
    ./usr/bin/linebird-cluster \
    "./usr/lib/vst3/VX Linebird.vst3/Contents/x86_64-linux/VX Linebird.so" \
    "./usr/lib/vst3/VX Linebird.vst3/Contents/x86_64-linux/linebird-codecs.so.$version" \
    "./usr/lib/lv2/VX Linebird.lv2/linebird-codecs.so.$version" \
    "./usr/lib/vx-linebird/linebird-codecs.so.$version" \
    "$python_lib/linebird/linebird-codecs.so.$version" \
    "./usr/lib/lv2/VX Linebird.lv2/manifest.ttl" \
    "./usr/lib/lv2/VX Linebird.lv2/dsp.ttl" \
    "./usr/lib/lv2/VX Linebird.lv2/libVX Linebird.so" \
    "./usr/lib/lv2/VX Linebird.lv2/presets.ttl" \
    "./usr/share/vst3/presets/Vexmoor/VX Linebird/2G Call.vstpreset" \
    "$python_lib/linebird/__init__.py" \
    "$python_lib/linebird/cluster/__init__.py" \
    "$python_lib/linebird/cluster/tasks.py" \
    "$python_lib/linebird/report/making.py" \
    "$python_lib/linebird/_linebird.cpython-311-x86_64-linux-gnu.so" \
    "$python_lib/linebird/__init__.pyi" \
    "$python_lib/linebird/py.typed" \
    "$python_lib/linebird-$version.dist-info/METADATA"; do
    check "dpkg-deb -c lists $path" grep -qxF "$path" contents.txt
done
presets=$(grep -c '^\./usr/share/vst3/presets/Vexmoor/VX Linebird/.*\.vstpreset$' contents.txt)
check "the shared VST3 preset folder holds the 25 factory presets ($presets)" test "$presets" -eq 25
# A user's folders (~/.vst3, ~/.lv2) or the build's paths have no place in a system package.
outside=$(grep -v '^\./usr/' contents.txt | grep -vx '\./')
check "nothing outside /usr: $outside" test -z "$outside"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libsndfile1 libmpg123-0 libfftw3-single3 libstdc++6 libgsm1 libspandsp2 python3-numpy "python3 (<<"; do
    check "Depends names $package ($depends)" grep -qF "$package" <<<"$depends"
done
check "the package's version is linebird-render's" test "$(dpkg-deb -f "$deb" Version)" = "$version"

# Debian's own checks of a package: an error or a warning fails, unless debian/lintian-overrides
# gives the reason for it.
lintian --fail-on error,warning "$deb" >lintian.txt 2>&1
code=$?
check "lintian finds no error or warning: $(grep -E '^[EW]: ' lintian.txt | tr '\n' ' ')" test $code -eq 0

# Installed as root installs it, used and removed, in a view of the system that this run throws away.
if unshare --mount true 2>/dev/null; then
    mkdir "$work/system"
    unshare --mount --propagation private bash "$here/installed_deb_check.sh" "$deb" "$work/system"
    check "dpkg -i, root's import, dpkg -r and -P leave nothing behind (failures named above)" test $? -eq 0
else
    echo "skipped: installing the package needs a mount namespace of its own (unshare --mount), refused here"
fi

root="$work/root"
dpkg -x "$deb" "$root"
# A system package carries no symbol tables: the plug-ins' binaries come inside their bundles,
# where packaging does not strip them by itself.
for binary in /usr/bin/linebird-render "/usr/lib/vst3/VX Linebird.vst3/Contents/x86_64-linux/VX Linebird.so" \
    "/usr/lib/lv2/VX Linebird.lv2/libVX Linebird.so" "/usr/lib/lv2/VX Linebird.lv2/linebird-codecs.so.$version" \
    "/usr/lib/vx-linebird/linebird-codecs.so.$version"; do
    check "$binary is stripped" bash -c '! readelf -S "$1" | grep -qF .symtab' _ "$root$binary"
done
check "the unpacked linebird-render --list" "$root/usr/bin/linebird-render" --list >list.txt
check "the unpacked linebird-render lists the line types" grep -q Walkie list.txt
check "the unpacked linebird-render --version" test "$(render_version "$root/usr/bin/linebird-render")" = "$version"
sox -n -r 48000 tone.wav synth 0.5 sine 440 gain -12
check "the unpacked linebird-render renders through GSM with the module from its lib/vx-linebird" \
    "$root/usr/bin/linebird-render" --set codec=GSM tone.wav -o gsm.wav

# Only the unpacked bundle on LV2_PATH: no other copy can answer instead.
LV2_PATH="$root/usr/lib/lv2" lv2info urn:vexmoor:linebird >lv2info.txt 2>&1
code=$?
check "lv2info reads the unpacked LV2 bundle ($(head -n 1 lv2info.txt))" test $code -eq 0
check "lv2info finds the plug-in's binary in the unpacked bundle" \
    grep -qF "file://$root/usr/lib/lv2/VX%20Linebird.lv2/libVX%20Linebird.so" lv2info.txt
check "the unpacked VST3 module loads and has its factory" /usr/bin/python3 -c \
    'import ctypes, sys; ctypes.CDLL(sys.argv[1]).GetPluginFactory' \
    "$root/usr/lib/vst3/VX Linebird.vst3/Contents/x86_64-linux/VX Linebird.so"

PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 "$here/use_linebird.py" >use.txt 2>&1
code=$?
check "import and render from the unpacked package ($(tail -n 1 use.txt))" test $code -eq 0
mapfile -t used <use.txt
check "linebird imported from the unpacked package ('${used[0]:-}')" \
    test "${used[0]:-}" = "$root/usr/lib/python3/dist-packages/linebird/__init__.py"
check "its __version__ and metadata are linebird-render's ('${used[1]:-}', '${used[2]:-}')" \
    test "${used[1]:-}" = "$version" -a "${used[2]:-}" = "$version"
check "the unpacked linebird-cluster --version" test "$(PYTHONPATH="$root/usr/lib/python3/dist-packages" \
    "$root/usr/bin/linebird-cluster" --version 2>&1)" = "linebird-cluster $version"

# The Standalone app, as a command with its desktop entry and icon.
for path in ./usr/bin/vx-linebird ./usr/share/applications/vx-linebird.desktop ./usr/share/pixmaps/vx-linebird.png; do
    check "dpkg-deb -c lists $path" grep -qxF "$path" contents.txt
done
check "/usr/bin/vx-linebird is stripped" bash -c '! readelf -S "$1" | grep -qF .symtab' _ "$root/usr/bin/vx-linebird"
check "the desktop entry is valid ($(desktop-file-validate "$root/usr/share/applications/vx-linebird.desktop" 2>&1))" \
    desktop-file-validate "$root/usr/share/applications/vx-linebird.desktop"
check "the desktop entry starts vx-linebird" grep -qx 'Exec=vx-linebird %f' "$root/usr/share/applications/vx-linebird.desktop"
check "the unpacked vx-linebird finds every library it links" \
    bash -c '! ldd "$1" | grep -q "not found"' _ "$root/usr/bin/vx-linebird"

summary package_deb
