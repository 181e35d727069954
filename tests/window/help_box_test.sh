#!/usr/bin/env bash
# The help box in a real window: korvo.exe "/?" under Wine on a virtual X
# display. Finds the box by its title, reads its text through a Windows-side
# helper, keeps a screenshot, presses the button and expects exit status 0.
# Usage: help_box_test.sh korvo.exe help_box_text.exe expected.txt artifact-folder [runner]
# The runner runs both Windows programs: cmake/wine-run (64-bit Wine) unless named, such
# as cmake/wine32-run for the i686 build. Exit 77 (skipped) when something it needs is missing.
set -uo pipefail
exe=$1 reader=$2 expected=$3 artifacts=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
wine_run=${5:-$root/cmake/wine-run}
title="KORVO - параметры командной строки"

skip() { echo "SKIPPED: $*"; exit 77; }
[ -f "$exe" ] || skip "$exe is not built (cmake --preset mingw-x64)"
[ -f "$reader" ] || skip "$reader is not built (no mingw-w64 compiler)"
for tool in Xvfb xdotool import identify; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x /usr/lib/wine/wine64 ] || skip "wine64 is not installed"

wineserver=/usr/lib/wine/wineserver
mkdir -p "$artifacts"
rm -f "$artifacts"/help_box.png "$artifacts"/help_box_text.txt

# A Wine session started without a display, left over from another test (or kept
# for a whole suite), would put the box where no X tool sees it: end it first.
"$wineserver" -k 2>/dev/null

xvfb_pid='' korvo_pid=''
finish() {
  [ -n "$korvo_pid" ] && kill "$korvo_pid" 2>/dev/null
  # The next Wine user must not inherit a session bound to a display about to vanish.
  "$wineserver" -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap finish EXIT
fail() { echo "FAILED: $*"; exit 1; }

exec 3>"$artifacts/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$artifacts/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$artifacts/display" ] && break
  sleep 0.1
done
[ -s "$artifacts/display" ] || fail "Xvfb did not start: $(cat "$artifacts/xvfb.log")"
export DISPLAY=:$(cat "$artifacts/display")

"$wine_run" "$exe" "/?" &
korvo_pid=$!

window=''
for _ in $(seq 120); do
  window=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$korvo_pid" 2>/dev/null || fail "korvo.exe ended without showing the help box"
  sleep 0.5
done
[ -n "$window" ] || fail "no window titled '$title' within 60 s"
echo "window $window: $(xdotool getwindowname "$window")"

"$wine_run" "$reader" >"$artifacts/help_box_text.txt" 2>/dev/null || fail "the text reader found no help box"
tr -d '\r' <"$artifacts/help_box_text.txt" >"$artifacts/help_box_text.lf"
# Title, "---", the text, "---", the button's caption (worded in Wine's language).
button=$(tail -n 1 "$artifacts/help_box_text.lf")
head -n -2 "$artifacts/help_box_text.lf" >"$artifacts/help_box_shown.txt"
diff -u "$expected" "$artifacts/help_box_shown.txt" || fail "the box shows other text"
[ -n "$button" ] || fail "the box has no button caption"
echo "text matches; button '$button'"

# The box is drawn with common controls 6: its process has loaded them from the side-by-side store.
# Not for a program emulated by QEMU (KORVO_HELP_BOX_MODULES=no): there another process
# reads the box's module list back empty (its memory is the emulator's to map).
if [ "${KORVO_HELP_BOX_MODULES:-yes}" = no ]; then
  echo "modules not checked (emulated program)"
else
  "$wine_run" "$reader" modules >"$artifacts/help_box_modules.txt" 2>/dev/null || fail "the module reader found no help box"
  grep -qi 'common-controls.*comctl32\.dll' "$artifacts/help_box_modules.txt" ||
    fail "common controls 6 are not loaded (modules: $(tr '\r\n' '  ' <"$artifacts/help_box_modules.txt"))"
  echo "common controls 6 loaded"
fi

import -window root "$artifacts/help_box.png" || fail "no screenshot"
colours=$(identify -format '%k' "$artifacts/help_box.png")
[ "$colours" -gt 2 ] || fail "the screenshot is blank ($colours colours)"
echo "screenshot $artifacts/help_box.png ($colours colours)"

# Focus the box so the key reaches it; there is no window manager to do it.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Return
status=''
for _ in $(seq 60); do
  if ! kill -0 "$korvo_pid" 2>/dev/null; then
    wait "$korvo_pid"
    status=$?
    korvo_pid=''
    break
  fi
  sleep 0.5
done
[ -n "$status" ] || fail "korvo.exe still runs 30 s after Return"
[ "$status" -eq 0 ] || fail "korvo.exe ended with status $status"
echo "korvo.exe ended with status 0"
