#!/usr/bin/env bash
# The main job: installs what is missing, builds the three presets, renders a sample texture
# through the plug-in to a PNG (natively, and through both real .8bf modules under Wine) and
# leaves the release package in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source scripts/presets.sh
build_presets win32 win64 native
(cd build/win64 && cpack >/dev/null)

source scripts/wine-env.sh
start_wine_session win32 win64

sample=(render --width 512 --height 256 --mode rgb8 --fg '#1b2a49' --bg '#e8eef7' --scale 4 --octaves 6)
build/native/wispmarble "${sample[@]}" -o build/sample.png
for preset in win32 win64; do
  build/$preset/wine-run.sh build/$preset/wispmarble.exe "${sample[@]}" -o build/sample-$preset.png
done
version=$(build/native/wispmarble --version | cut -d' ' -f2)
echo "plug-ins:       build/win32/WispMarbleCloud.8bf (32-bit hosts), build/win64/WispMarbleCloud.8bf (64-bit hosts)"
echo "package:        build/WispMarbleCloud-$version-windows.zip"
echo "sample texture: build/sample.png (native), build/sample-win32.png and build/sample-win64.png (through the .8bf modules under Wine)"
