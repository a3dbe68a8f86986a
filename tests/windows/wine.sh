#!/usr/bin/env bash
# Wine for the Windows tests: one 64-bit prefix in the tests' build folder,
# Wine's own messages off, no Mono or Gecko set-up, no debugger on a crash,
# and a private X display (Xvfb) for the windows. "bash wine.sh WORK prefix"
# makes the prefix once; the tests source it ("source wine.sh WORK SCRIPT
# ARGS...": they are run again under Xvfb first) for the functions below.
set -euo pipefail

work=$1
WINE=${ZEL_WINE:-/usr/lib/wine/wine64}
WINESERVER=${ZEL_WINESERVER:-/usr/lib/wine/wineserver}
# Without winedbg a crashing program ends at once, its exit code the low byte
# of the exception code (5 for an access violation); winedbg would keep it
# and wait for somebody to close its window.
export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# The longest a single Windows program may run, in seconds.
limit=300

# The Windows form of an absolute Linux path (Wine's drive Z: is /).
dos_path() { local path=${1//\//\\}; printf 'Z:%s' "$path"; }

# Runs a Windows program (wine PROGRAM ARGS...) with its exit code; one that
# has not ended within the limit (ZEL_WINE_LIMIT s if set) is ended, with 124.
run_wine() {
  local code=0 seconds=${ZEL_WINE_LIMIT:-$limit}
  timeout -k 10 "$seconds" "$WINE" "$@" || code=$?
  case $code in
    0) ;;
    124 | 137) echo "$1 did not end within $seconds s" >&2; code=124 ;;
    *) echo "$1 ended with code $code" >&2 ;;
  esac
  return "$code"
}

# Waits until every program of the prefix has ended and Wine's server with
# them (at most 120 s); false, with every program ended, when they do not.
wait_for_wine() {
  if timeout 120 "$WINESERVER" -w; then return 0; fi
  echo "Wine's programs did not end" >&2
  "$WINESERVER" -k || true
  return 1
}

if [ "${2:-}" = prefix ]; then
  # The set-up's last setting is in a complete prefix; one made by an
  # earlier set-up lacks it and is made again.
  if ! grep -qsx '"Managed"="N"' "$WINEPREFIX/user.reg"; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$work"
    tmp="$WINEPREFIX.new"
    rm -rf "$tmp"
    if ! WINEPREFIX=$tmp timeout -k 10 "$limit" xvfb-run -a "$WINE" wineboot -i; then
      echo "wineboot failed or did not end within $limit s" >&2
      WINEPREFIX=$tmp "$WINESERVER" -k 2>/dev/null || true
      exit 1
    fi
    # Xvfb runs no window manager: a window that Wine leaves to one waits
    # 2 s for it at every hide, a frame's close among them.
    WINEPREFIX=$tmp run_wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
    WINEPREFIX=$tmp wait_for_wine
    mv "$tmp" "$WINEPREFIX"
  fi
  exit 0
fi

# A sourcing test runs again under its own X display.
if [ -z "${ZEL_WINE_DISPLAY:-}" ]; then
  ZEL_WINE_DISPLAY=1 exec xvfb-run -a bash "${@:2}"
fi
# A test that stops early ends what it left running in the prefix; every
# test leaves with Wine's server ended.
trap 'status=$?; if [ "$status" != 0 ]; then "$WINESERVER" -k 2>/dev/null || true; fi; wait_for_wine || exit 1' EXIT
