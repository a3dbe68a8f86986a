#!/usr/bin/env bash
# A built KillZelProcess.dll is a DLL of the expected machine ("pei-x86-64"
# or "pei-i386") that exports exactly FindZelProcess, KillZelProcess and
# PostZelUpdateDoneMessage, as ordinals 1 to 3 in this order, under their
# plain names (C linkage, no decoration).
set -euo pipefail
objdump=$1 dll=$2 format=$3
headers=$("$objdump" -p "$dll")
got_format=$(grep -o 'file format [a-z0-9-]*' <<<"$headers" | cut -d' ' -f3)
base=$(grep -m1 '^Ordinal Base' <<<"$headers" | awk '{print $3}')
names=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | sed -n 's/^\s*\[ *[0-9]*\] //p' | paste -sd' ')
want="pei format $format, ordinal base 1, names FindZelProcess KillZelProcess PostZelUpdateDoneMessage"
got="pei format $got_format, ordinal base $base, names $names"
if [ "$got" != "$want" ]; then
  echo "not ok - $dll: $got; expected $want"
  exit 1
fi
echo "ok - $dll: $got"
