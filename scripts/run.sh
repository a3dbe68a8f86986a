#!/usr/bin/env bash
# Sets up, builds and starts the client. Stop it with Ctrl+C (SIGINT) or SIGTERM.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
# In the user's runtime folder, where the launcher and the installer plug-in
# look for the client's windows.
if [ -x build/default/client/Client ]; then
  exec build/default/client/Client "$@"
fi
echo "run: the client program is not part of the build yet; the build above is complete."
