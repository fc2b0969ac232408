#!/usr/bin/env bash
# Installs, builds and runs the whole test suite through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)" --timeout 300

# Fuzz smoke run: builds the libFuzzer targets (clang, build-fuzz/) and runs
# each for 10 seconds; a crash or broken invariant fails the run.
"$root/scripts/fuzz.sh" 10
