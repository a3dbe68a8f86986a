#!/usr/bin/env bash
# Sets up, builds and runs every test: under ThreadSanitizer (the tests of
# threaded code), under Address- and UndefinedBehaviorSanitizer, then the
# plain build with everything, whose summary comes last.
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
