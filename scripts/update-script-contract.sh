#!/usr/bin/env bash
# Rewrites the contract fixtures of the injected script (tests/script/contract/)
# from what the built script sends in its tests. The script tests fail while
# the fixtures differ from the script's output; run this only when the change
# of the page protocol is intended, and review the diff.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target injected_script
cd tests/script
ZEL_UPDATE_CONTRACT=1 ZEL_INJECTED_SCRIPT="$PWD/../../build/default/client/resources/script/injected_script.js" \
  node --test page.test.js assistant.test.js
git -C ../.. status --short -- tests/script/contract
