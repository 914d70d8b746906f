#!/usr/bin/env bash
# The main job: installs what is missing, builds the four presets, renders a sample texture
# through the plug-in to a PNG (natively, and through the three real .8bf modules under Wine) and
# leaves the release package and the installer in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source scripts/presets.sh
build_presets win32 win64 arm64 native
(cd build/win64 && cpack >/dev/null)
cmake --build build/win64 --target installer

source scripts/wine-env.sh
start_wine_session win32 win64 arm64

sample=(render --width 512 --height 256 --mode rgb8 --fg '#1b2a49' --bg '#e8eef7' --scale 4 --octaves 6)
build/native/wispmarble "${sample[@]}" -o build/sample.png
for preset in win32 win64 arm64; do
  build/$preset/wine-run.sh build/$preset/wispmarble.exe "${sample[@]}" -o build/sample-$preset.png
done
version=$(build/native/wispmarble --version | cut -d' ' -f2)
echo "plug-ins:       build/win32/WispMarbleCloud.8bf (32-bit hosts), build/win64/WispMarbleCloud.8bf (x64 hosts),"
echo "                build/arm64/WispMarbleCloud.8bf (ARM64 hosts)"
echo "package:        build/WispMarbleCloud-$version-windows.zip"
echo "installer:      build/WispMarbleCloud-$version-setup.exe"
echo "sample texture: build/sample.png (native), build/sample-win32.png, build/sample-win64.png and"
echo "                build/sample-arm64.png (through the .8bf modules under Wine)"
