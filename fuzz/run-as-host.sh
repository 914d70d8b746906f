#!/usr/bin/env bash
# Runs a Win32 fuzz driver under a host's file name: the real module identifies its host from the
# program's name, so the program and a copy of the module go into a folder of their own.
#   run-as-host.sh BUILD_DIR PROGRAM MODULE HOST_NAME INPUT...
set -euo pipefail
build=$1 program=$2 module=$3 name=$4
shift 4
folder="$build/fuzz-hosts/$name"
mkdir -p "$folder"
cp "$program" "$folder/$name"
cp "$module" "$folder/"
exec "$build/wine-run.sh" "$folder/$name" "$@"
