#!/usr/bin/env bash
# Sets up, builds and runs every test: under ThreadSanitizer (the tests of
# threaded code), under Address- and UndefinedBehaviorSanitizer, the plain
# build with everything, the fuzz targets, then the Windows build of the
# launcher and the installer plug-in under Wine; the summary of the script
# tests comes last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
for preset in tsan asan default; do
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if [ "$preset" = tsan ] && ! ctest --preset tsan -N | grep -q 'Total Tests: [1-9]'; then
    echo "no threaded tests yet"
    continue
  fi
  echo "=== $preset tests"
  ctest --preset "$preset"
done

# Each fuzz target runs for a bounded time (ZEL_FUZZ_SECONDS, 30 s); any
# finding fails.
echo "=== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
echo "=== fuzz tests"
ctest --preset fuzz

# The launcher and the installer plug-in built for Windows (mingw-w64), their
# tests run under Wine.
echo "=== windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows
echo "=== windows tests (Wine)"
ctest --preset windows

# Summary of the script tests (node's test runner), which ran in the default
# preset above.
script_summary=build/default/tests/script/script-tests.tap
if [ -f "$script_summary" ]; then
  echo "=== script tests (node)"
  grep -E '^# (tests|suites|pass|fail|cancelled|skipped|todo|duration_ms) ' "$script_summary"
fi
