# Golden renders: every case of testdata/golden-raw.txt writes a .raw file whose SHA-256 is
# the one listed. With WISP_WINE set, the Windows wispmarble.exe (32- or 64-bit) runs under Wine
# with the real .8bf; a case with --host runs a copy of it under that host's executable name,
# since there the module entry takes the host from the file name. All builds must give the same
# bytes.
# A third argument --print writes the table with the hashes that this build computes.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
print=${3:-}
table="$source_dir/testdata/golden-raw.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

executable_name() {
  case $1 in
    photoshop) echo Photoshp.exe ;;
    aftereffects) echo AfterFX.exe ;;
    premiere) echo premiere.exe ;;
    fireworks) echo Fireworks.exe ;;
    *) echo wispmarble.exe ;;
  esac
}

# run OUT FLAGS...
run() {
  local out=$1
  shift
  if [ -z "${WISP_WINE:-}" ]; then
    "$build/wispmarble" render "$@" -o "$out"
    return
  fi
  local host=other previous=
  for flag in "$@"; do
    [ "$previous" = --host ] && host=$flag
    previous=$flag
  done
  local folder="$work/hosts/$host"
  if [ ! -d "$folder" ]; then
    mkdir -p "$folder"
    cp "$build/wispmarble.exe" "$folder/$(executable_name "$host")"
    cp "$build/WispMarbleCloud.8bf" "$folder/"
  fi
  (cd "$work" && "$build/wine-run.sh" "$folder/$(executable_name "$host")" render "$@" -o "$(basename "$out")")
}

set -f
while read -r name hash flags; do
  case $name in ''|'#'*) continue ;; esac
  args=($flags)
  if ! run "$work/$name.raw" "${args[@]}"; then
    echo "FAIL: $name: wispmarble render ${args[*]} failed"
    failures=$((failures + 1))
    continue
  fi
  got=$(sha256sum "$work/$name.raw" | cut -d' ' -f1)
  if [ "$print" = --print ]; then
    printf '%-16s %s  %s\n' "$name" "$got" "$flags"
  elif [ "$got" != "$hash" ]; then
    echo "FAIL: $name: SHA-256 $got, expected $hash (render ${args[*]})"
    failures=$((failures + 1))
  fi
done <"$table"

[ "$failures" -eq 0 ] && [ "$print" != --print ] && echo "all golden renders match"
exit $((failures > 0))
