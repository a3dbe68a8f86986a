#!/usr/bin/env bash
# KillZelProcess.dll under Wine, loaded by a real installer (plugin_test.nsi,
# made by makensis) that calls FindZelProcess, PostZelUpdateDoneMessage,
# KillZelProcess and FindZelProcess again, run silently with $INSTDIR given.
# Test programs with a main frame (main_frame.exe as "Client.exe") run inside
# $INSTDIR and outside it; their records show what reached them.
set -euo pipefail
work=$1 plugin=$2 frame=$3 script=$4
source "$(dirname "$0")/wine.sh" "$work" "$0" "$@"

dir="$work/plugin-case"
rm -rf "$work/plugin-installer"
mkdir -p "$work/plugin-installer/plugins"
cp "$plugin" "$work/plugin-installer/plugins/KillZelProcess.dll"
makensis -V2 -DPLUGIN_DIR="$work/plugin-installer/plugins" -DOUT_FILE="$work/plugin-installer/installer.exe" "$script"

# Waits until the file has the line, while the process PID that writes it
# runs (at most 60 s).
wait_for_line() {
  local file=$1 line=$2 pid=$3 until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    if [ -f "$file" ] && grep -qx "$line" "$file"; then return 0; fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "no line '$line' in $file: its program has ended" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "no line '$line' in $file within 60 s" >&2
  return 1
}

# A record's lines without the tick counts.
messages() { cut -d' ' -f1 "$1" | paste -sd' '; }

# The gap between the first two close requests (1999) of a record, in ms.
close_request_gap() { awk '$1 == 1999 { t[n++] = $2 } END { print (n >= 2 ? t[1] - t[0] : -1) }' "$1"; }

failures=0
check() {
  local what=$1 got=$2 want=$3
  if [ "$got" = "$want" ]; then
    echo "ok - $what"
  else
    echo "not ok - $what: '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}

# run_case WHAT ROLE INSTDIR-CASE: ROLE "none" starts no program; otherwise a
# frame of that role runs in $INSTDIR\1.0.0.1 and an "outside" one in a
# folder beside $INSTDIR. With INSTDIR-CASE "other", $INSTDIR is given in
# capitals and the inside program started by a path in small letters.
run_case() {
  local what=$1 role=$2 letter_case=$3 start=$SECONDS
  rm -rf "$dir" "$work/plugin-installer/results.txt"
  mkdir -p "$dir/install/1.0.0.1" "$dir/other"
  cp "$frame" "$dir/install/1.0.0.1/Client.exe"
  cp "$frame" "$dir/other/Client.exe"
  local instdir inside
  instdir=$(dos_path "$dir/install")
  inside=$(dos_path "$dir/install/1.0.0.1/Client.exe")
  if [ "$letter_case" = other ]; then
    instdir=${instdir^^}
    inside=${inside,,}
  fi
  local inside_record="$dir/install/1.0.0.1/frame.record" outside_record="$dir/other/frame.record"
  local frames=()
  if [ "$role" != none ]; then
    run_wine "$inside" "$role" &
    frames+=($!)
    run_wine "$(dos_path "$dir/other/Client.exe")" outside &
    frames+=($!)
    wait_for_line "$inside_record" ready "${frames[0]}"
    wait_for_line "$outside_record" ready "${frames[1]}"
  fi

  run_wine "$(dos_path "$work/plugin-installer/installer.exe")" /S "/D=$instdir"
  if [ "$role" != none ]; then
    # Posted after everything the plug-in posted: the outside program's
    # record is complete once it has ended on this.
    run_wine "$(dos_path "$dir/other/Client.exe")" post outside 32767 || echo "the outside program is gone" >&2
  fi
  wait_for_wine
  # Both frames end with 0, the ended one too.
  local pid codes=""
  for pid in "${frames[@]}"; do
    local code=0
    wait "$pid" || code=$?
    codes+=" $code"
  done
  if [ "$role" != none ]; then check "$what: the frames' exit codes" "$codes" " 0 0"; fi

  local found=0
  if [ "$role" = none ]; then found=603; fi
  check "$what: results" "$(tail -n +2 "$work/plugin-installer/results.txt" | paste -sd' ')" \
    "FindZelProcess $found PostZelUpdateDoneMessage 0 KillZelProcess 603 FindZelProcess 603"
  case $role in
    obedient)
      check "$what: the inside frame closes at the first close request" "$(messages "$inside_record")" \
        "ready 2999 1999 closed"
      ;;
    stubborn)
      check "$what: the inside frame gets two close requests and is ended" "$(messages "$inside_record")" \
        "ready 2999 1999 1999"
      local gap
      gap=$(close_request_gap "$inside_record")
      check "$what: a second between the close requests" "$([ "$gap" -ge 950 ] && echo "$gap >= 950" || echo "$gap")" \
        "$gap >= 950"
      ;;
  esac
  if [ "$role" != none ]; then
    check "$what: the outside frame gets nothing and runs on" "$(messages "$outside_record")" "ready 32767 closed"
  fi
  echo "# $what: $((SECONDS - start)) s"
}

run_case "nothing runs" none same
run_case "an obedient client" obedient same
run_case "a stubborn client, \$INSTDIR in other letters" stubborn other
[ "$failures" = 0 ]
