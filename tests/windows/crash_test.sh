#!/usr/bin/env bash
# A program that crashes under the tests' Wine ends at once with the access
# violation's code (5) instead of waiting in a debugger, and leaves nothing
# running.
set -euo pipefail
work=$1 program=$2
source "$(dirname "$0")/wine.sh" "$work" "$0" "$@"

code=0
ZEL_WINE_LIMIT=60 run_wine "$(dos_path "$program")" || code=$?
wait_for_wine || code=wine
if [ "$code" != 5 ]; then
  echo "not ok - a crashing program: exit code $code, expected 5"
  exit 1
fi
echo "ok - a crashing program ends at once with code 5"
