#!/usr/bin/env bash
# The road of one WeChat message through the real Client, with the pages and
# the service simulated on this machine: one masked line per hop, exit code 0
# when the road completes. Usage: scripts/message_road.sh [build folder]
# [--until <hop>] [--keep] [--list] [--relay]; without a build folder it sets up and
# builds the default preset first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build="$(cd "$1" && pwd)"
  shift
else
  cd "$root"
  scripts/setup.sh
  cmake --preset default >/dev/null
  cmake --build --preset default -j3 --target Client message_road
  build="$root/build/default"
fi
# In a runtime folder of its own: no other program of the user sees its
# windows, nor it theirs.
exec "$root/cmake/own_runtime.sh" "$build/tests/e2e/message_road" "$build/client/Client" \
  "$root/tests/script/contract/page_queries.json" "$@"
