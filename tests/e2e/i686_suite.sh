#!/usr/bin/env bash
# Set-up and clean-up of the mingw-x86 suites, which run the i686 program under 32-bit
# Wine through QEMU (cmake/wine32-run).
#   i686_suite.sh setup WIN32-PREFIX FILE...  fails, with the reason, where this machine
#       cannot run the suites (no user namespace, no binfmt_misc in one, no 32-bit Wine or
#       QEMU, a tool or any FILE missing: the builds they reach across to), so that CI can
#       never pass them by skipping; then readies the 64-bit prefix and the WINEARCH=win32
#       one the registry cases use, and starts the Wine server the run keeps.
#   i686_suite.sh cleanup WIN32-PREFIX  ends the servers of both prefixes.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
wine32=$root/cmake/wine32-run
wineserver=/usr/lib/wine/wineserver64
step=${1:?usage: i686_suite.sh setup|cleanup WIN32-PREFIX [FILE...]}
win32_prefix=${2:?no WINEARCH=win32 prefix named}
shift 2
: "${WINEPREFIX:=${TMPDIR:-/tmp}/korvo-wine-$(id -u)}"
export WINEPREFIX

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

if [ "$step" = cleanup ]; then
  "$wineserver" -k 2>/dev/null
  WINEPREFIX=$win32_prefix "$wineserver" -k 2>/dev/null
  exit 0
fi
[ "$step" = setup ] || fail "unknown step $step"

"$wine32" --check || fail "this machine cannot run 32-bit Wine (see above); the i686 suites need it"
for file in "$@"; do
  [ -e "$file" ] || fail "$file is not built (cmake --build --preset for the preset of its folder)"
done
for tool in lnkinfo Xvfb xdotool import identify; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps test)"
done

# Wine's prefix is made by its first program, about 35 s for a 64-bit one and more for
# a 32-bit one under emulation; here, not inside a test's time limit.
started=$(date +%s)
if [ -f "$WINEPREFIX/system.reg" ] && [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
  fail "$WINEPREFIX was made by 64-bit Wine alone and has no 32-bit system folder: remove it, and the next run makes it whole"
fi
"$wine32" cmd /c exit >/dev/null 2>&1 || fail "32-bit Wine cannot run cmd.exe in $WINEPREFIX"
WINEARCH=win32 WINEPREFIX=$win32_prefix "$wine32" cmd /c exit >/dev/null 2>&1 ||
  fail "32-bit Wine cannot run cmd.exe in the WINEARCH=win32 prefix $win32_prefix"
grep -q '^#arch=win32' "$win32_prefix/system.reg" || fail "$win32_prefix is not a WINEARCH=win32 prefix"
echo "prefixes ready in $(($(date +%s) - started)) s: $WINEPREFIX (64-bit), $win32_prefix (32-bit)"
# One server and its services kept for the Windows test programs (until i686-done, or
# until a Linux-side suite, which confines itself first, ends it to start a confined one):
# an emulated program then pays only its own start.
"$wineserver" -k 2>/dev/null
# (Its standard error stays open in the background: not CTest's pipe, or the test never ends.)
"$wineserver" -p </dev/null >/dev/null 2>&1 || fail "cannot start Wine's server for $WINEPREFIX"
# Its service processes start with the session's first program and inherit its output:
# started here on nothing, so that no test's output stays open behind them.
"$root/cmake/wine-run" cmd /c exit </dev/null >/dev/null 2>&1 || fail "64-bit Wine cannot run cmd.exe in $WINEPREFIX"
