#!/usr/bin/env bash
# Installs, builds and starts the program in its run directory (build/run).
# Options are passed to the program, e.g. --simulate for the demo board.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
cd "$root/build/run"
exec ./zerode60 "$@"
