#!/usr/bin/env bash
# Builds the program and saves a picture of the main window for each main tab
# (and one of the firmware page with the advanced controls shown) into
# docs/screenshots/, or into the folder given as the first argument.
# The program runs with its simulated demo board on a virtual X display (Xvfb)
# and grabs itself page by page; without xvfb-run it falls back to Qt's
# offscreen platform. Further arguments go to the program (default --simulate
# --log-in-data-folder: the demo board, and the log where a program started
# from the menu keeps it, in a scratch data folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs/screenshots}")"
shift || true
options=("$@")
[ ${#options[@]} -eq 0 ] && options=(--simulate --log-in-data-folder)

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target zerode60_screenshots >/dev/null
mkdir -p "$out"

# Run where the program finds its pictures; keep its log out of the run directory.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/build/run/release" "$root/build/run/Zerode-IFU-Graphics2.ico" "$work/"
export XDG_DATA_HOME="$work/data"
cd "$work"

if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x800x24" "$root/build/run/zerode60_screenshots" "$out" "${options[@]}"
else
    QT_QPA_PLATFORM=offscreen "$root/build/run/zerode60_screenshots" "$out" "${options[@]}"
fi
