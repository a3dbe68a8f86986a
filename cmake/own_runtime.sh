#!/usr/bin/env bash
# Runs COMMAND ARGS... with a runtime folder of its own ($XDG_RUNTIME_DIR, a
# fresh folder of mode 0700), which the programs it starts inherit, and
# removes the folder when the command has ended; the command's exit code.
# CTest runs every test so: programs find each other's windows and named
# mutexes through that folder, and two test runs of one user must not.
folder=$(mktemp -d "${TMPDIR:-/tmp}/zel-test-run.XXXXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
export XDG_RUNTIME_DIR=$folder
"$@"
