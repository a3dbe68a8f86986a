#!/usr/bin/env bash
# The launcher ZELClient.exe under Wine: copied into install folders of
# version folders holding a marker "Client.exe" that records its own path,
# it starts the newest version's client, or nothing.
set -euo pipefail
work=$1 launcher=$2 marker=$3
source "$(dirname "$0")/wine.sh" "$work" "$0" "$@"

failures=0
run_case() {
  local what=$1 folders=$2 expected=$3
  local dir="$work/launcher-case"
  rm -rf "$dir"
  mkdir -p "$dir/install"
  cp "$launcher" "$dir/install/ZELClient.exe"
  # Each entry is a folder name, with ":client" when it holds a Client.exe.
  for entry in $folders; do
    mkdir -p "$dir/install/${entry%%:*}"
    if [[ $entry == *:client ]]; then cp "$marker" "$dir/install/${entry%%:*}/Client.exe"; fi
  done
  local code=0
  (cd "$dir" && run_wine "$(dos_path "$dir/install/ZELClient.exe")") || code=$?
  # Whatever the launcher started has ended once Wine has.
  wait_for_wine || code=wine
  local got="" want=""
  if [ -f "$dir/record" ]; then got=$(cat "$dir/record"); fi
  if [ -n "$expected" ]; then want=$(dos_path "$dir/install/$expected/Client.exe"); fi
  if [ "$code" = 0 ] && [ "$got" = "$want" ]; then
    echo "ok - $what"
  else
    echo "not ok - $what: exit code $code, started '${got}', expected '${want}'"
    failures=$((failures + 1))
  fi
}

run_case "1.10.0.0 is newer than 1.9.0.0 and 1.1a.0.0" "1.9.0.0:client 1.10.0.0:client 1.1a.0.0:client" 1.10.0.0
run_case "only folders that are no versions" "backup:client 1.7.5:client 1.7.5.1.0:client" ""
run_case "no folders at all" "" ""
run_case "the newest version folder holds no client" "1.7.5.1:client 1.7.6.0" ""
[ "$failures" = 0 ]
