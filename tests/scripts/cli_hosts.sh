# wispmarble render --host HOST for every host it imitates: the same bytes as Photoshop gives for
# the same colours, in every mode the host offers; a mode it does not offer is refused.
set -uo pipefail
build=$(cd "$1" && pwd)
wm="$build/wispmarble"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
hosts=$("$wm" render --host nosuchhost -o "$work/x.raw" 2>&1 | sed -n "s/.*is not one of \([^(]*\).*/\1/p" | tr -d ,)
[ -n "$hosts" ] || { echo "FAIL: no list of hosts in the error for an unknown one"; exit 1; }
canvas=(render --width 23 --height 9 --fg '#1b2ac8' --bg '#e8be11' --octaves 4 --x 7)
for mode in rgb8 gray8 rgb48 gray16; do
  "$wm" "${canvas[@]}" --mode "$mode" --host photoshop -o "$work/photoshop-$mode.raw" || { echo "FAIL: photoshop $mode"; exit 1; }
  for host in $hosts; do
    # The original host kinds have differences of their own (proxies, colours of Fireworks); a host that
    # calls the parameters selector on every run needs the dialog.
    case $host in other | photoshop | aftereffects | premiere | fireworks | pspihost) continue ;; esac
    out="$work/$host-$mode.raw"
    if "$wm" "${canvas[@]}" --mode "$mode" --host "$host" -o "$out" 2>"$work/stderr"; then
      cmp -s "$out" "$work/photoshop-$mode.raw" || { echo "FAIL: --host $host --mode $mode: not Photoshop's bytes"; failures=$((failures + 1)); }
    elif ! grep -q "offers filters no" "$work/stderr" || [ -e "$out" ]; then
      echo "FAIL: --host $host --mode $mode:"; sed 's/^/  /' "$work/stderr"; failures=$((failures + 1))
    fi
  done
done
# Paint.NET's filter host offers RGB 8-bit only.
"$wm" "${canvas[@]}" --mode gray8 --host psfilterpdn -o "$work/pdn.raw" 2>"$work/stderr"
status=$?
if [ $status -ne 1 ] || ! grep -q "Paint.NET (PSFilterPdn) offers filters no gray8 images" "$work/stderr"; then
  echo "FAIL: psfilterpdn gray8 -> $status"; sed 's/^/  /' "$work/stderr"; failures=$((failures + 1))
fi
"$wm" "${canvas[@]}" --host pspihost -o "$work/pspihost.raw" 2>"$work/stderr"
status=$?
if [ $status -ne 1 ] || ! grep -q "calls the parameters selector on every run, which opens the dialog: add --dialog" "$work/stderr"; then
  echo "FAIL: pspihost without --dialog -> $status"; sed 's/^/  /' "$work/stderr"; failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "every host gives Photoshop's bytes"
exit $((failures > 0))
