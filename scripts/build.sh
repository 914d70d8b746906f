#!/usr/bin/env bash
# The main job: installs what is missing, builds both presets, renders a sample texture through
# the plug-in to a PNG (natively, and through the real .8bf under Wine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source scripts/presets.sh
build_presets win32 native

source scripts/wine-env.sh
start_wine_session

sample=(render --width 512 --height 256 --mode rgb8 --fg '#1b2a49' --bg '#e8eef7' --scale 4 --octaves 6)
build/native/wispmarble "${sample[@]}" -o build/sample.png
build/win32/wine-run.sh build/win32/wispmarble.exe "${sample[@]}" -o build/sample-win32.png
echo "plug-in:        build/win32/WispMarbleCloud.8bf"
echo "sample texture: build/sample.png (native), build/sample-win32.png (through the .8bf under Wine)"
