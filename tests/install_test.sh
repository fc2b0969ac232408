#!/usr/bin/env bash
# Installs the build under the prefix /usr into a temporary DESTDIR and checks
# the installed tree; then runs the installed program with its simulated board,
# on the offscreen platform, from a read-only working directory that holds none
# of its files. It must find its pictures and icon (the program warns about any
# it cannot find) and write its log in the per-user data folder. Started as the
# menu entry starts it, from a writable working directory, it must leave that
# directory alone and log in the per-user data folder too. The installed
# command-line tool answers --help and --version, and its list command finds no
# board when none is plugged in; its manual page and bash completion are in place.
# Usage: install_test.sh CMAKE_COMMAND BUILD_DIR
set -euo pipefail
cmake_command="$1"
build="$2"

tmp="$(mktemp -d)"
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
DESTDIR="$tmp/root" "$cmake_command" --install "$build" --prefix /usr >/dev/null
usr="$tmp/root/usr"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Everything a desktop installation needs, where the desktop looks for it.
app_id=com.dovido.Zerode60
for file in bin/zerode60 bin/zerode60-cli share/man/man1/zerode60-cli.1.gz \
            share/bash-completion/completions/zerode60-cli \
            share/zerode60/release/ZerodeLogo.png share/zerode60/release/DecayModes2.png \
            "share/zerode60/release/Connection diagram.png" share/zerode60/Zerode-IFU-Graphics2.ico \
            share/icons/hicolor/scalable/apps/zerode60.svg share/icons/hicolor/256x256/apps/zerode60.png \
            "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
            lib/udev/rules.d/60-zerode60.rules \
            share/doc/zerode60/copyright share/doc/zerode60/changelog.Debian.gz share/man/man1/zerode60.1.gz; do
    [ -f "$usr/$file" ] || fail "not installed: /usr/$file"
done
for program in zerode60 zerode60-cli; do
    [ -x "$usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
done
if [ -f "$usr/share/icons/hicolor/256x256/apps/zerode60.png" ]; then
    file_type="$(head -c 24 "$usr/share/icons/hicolor/256x256/apps/zerode60.png" | od -An -tx1 | tr -d ' \n')"
    # PNG signature, IHDR, then width and height 256 (0x100) as 32-bit big-endian numbers.
    [ "$file_type" = "89504e470d0a1a0a0000000d494844520000010000000100" ] || fail "the 256x256 icon is no 256-pixel-wide PNG"
fi

desktop="$usr/share/applications/$app_id.desktop"
if [ -f "$desktop" ]; then
    grep -qx 'Exec=zerode60 --log-in-data-folder' "$desktop" || fail "desktop entry: Exec is not zerode60 --log-in-data-folder"
    grep -qx 'Icon=zerode60' "$desktop" || fail "desktop entry: Icon is not zerode60"
    grep -qx 'Categories=Development;Electronics;' "$desktop" || fail "desktop entry: wrong Categories"
    [ "$(grep -c '^Comment=..*' "$desktop")" = 1 ] || fail "desktop entry: no one-line Comment"
fi
rule="$usr/lib/udev/rules.d/60-zerode60.rules"
if [ -f "$rule" ]; then
    rule_lines="$(grep -v '^[[:space:]]*#' "$rule" | grep -v '^[[:space:]]*$')"
    [ "$(printf '%s\n' "$rule_lines" | wc -l)" = 1 ] || fail "udev rule: expected exactly one rule"
    for key in 'SUBSYSTEM=="hidraw"' 'ATTRS{idVendor}=="1209"' 'ATTRS{idProduct}=="6060"' 'TAG+="uaccess"'; do
        grep -qF "$key" <<<"$rule_lines" || fail "udev rule lacks $key"
    done
    if grep -q 'MODE' <<<"$rule_lines"; then fail "udev rule sets a mode"; fi
fi
grep -q '<id>com.dovido.Zerode60</id>' "$usr/share/metainfo/$app_id.metainfo.xml" 2>/dev/null \
    || fail "metainfo: wrong component id"

# A read-only working directory. Root may write into any directory whatever
# its mode, so root runs the program in /proc, where nobody can create a file.
work="$tmp/work"
mkdir "$work"
chmod 555 "$work"
if (: >"$work/probe") 2>/dev/null; then
    rm -f "$work/probe"
    work=/proc
fi
runtime="$tmp/runtime"
mkdir -m 700 "$runtime"

# Runs the installed program for $2 seconds with an empty per-user data folder
# $1, from the working directory $3, with the options that follow; its stderr
# goes to $1.err.
run_installed() {
    local data="$1" seconds="$2" dir="$3"
    shift 3
    mkdir -p "$data"
    (cd "$dir" && env -u QT_LOGGING_RULES QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$data" \
        XDG_RUNTIME_DIR="$runtime" ZERODE60_QUIT_AFTER="$seconds" "$usr/bin/zerode60" --simulate "$@") 2>"$data.err"
}

data="$tmp/data"
# Two seconds: time enough for the simulated board to be found and identified.
if ! run_installed "$data" 2 "$work"; then
    fail "the installed program did not end cleanly"
fi
if grep -Ei 'not found|no such file|cannot open|\.png|\.ico' "$data.err"; then
    fail "the installed program missed some of its files (lines above)"
fi
log="$data/zerode60/log.txt"
stamp='[0-9]{4}\.[0-9]{2}\.[0-9]{2}\. [0-9]{2}:[0-9]{2}:[0-9]{2} '
if [ -f "$log" ]; then
    head -n 1 "$log" | grep -qE "^${stamp}Application started: Zerode60 " \
        || fail "first log line is not the start line: $(head -n 1 "$log")"
    sed -n 2p "$log" | grep -qE "^${stamp}Log file: $log \\(the working directory $work cannot take it\\)\$" \
        || fail "second log line does not name the log file: $(sed -n 2p "$log")"
    # The simulated board was found and identified: the program ran for real.
    [ "$(wc -l <"$log")" -gt 2 ] || fail "the log holds nothing after the start"
else
    fail "no log in the per-user data folder ($log)"
fi
[ ! -e "$work/log.txt" ] || fail "a log was written in the read-only working directory"

# Started as the menu entry starts it (the options of its Exec line), from a
# writable working directory such as the home folder.
home="$tmp/home"
mkdir "$home"
read -ra menu_command <<<"$(sed -n 's/^Exec=//p' "$desktop" 2>/dev/null)"
run_installed "$tmp/menu" 1 "$home" "${menu_command[@]:1}" || fail "the menu-started program did not end cleanly"
menu_log="$tmp/menu/zerode60/log.txt"
if [ -f "$menu_log" ]; then
    head -n 1 "$menu_log" | grep -qE "^${stamp}Application started: Zerode60 " \
        || fail "menu-started program: first log line is not the start line: $(head -n 1 "$menu_log")"
    if grep -q 'cannot take it' "$menu_log"; then fail "menu-started program: the log blames the working directory"; fi
else
    fail "menu-started program: no log in the per-user data folder ($menu_log)"
fi
[ -z "$(ls -A "$home")" ] || fail "menu-started program wrote into its working directory: $(ls -A "$home")"

# The pictures above came from this installed tree: without one, the program says so.
rm "$usr/share/zerode60/release/DecayModes2.png"
run_installed "$tmp/data2" 1 "$work" || true
grep -q '"release/DecayModes2.png" not found' "$tmp/data2.err" \
    || fail "a picture missing from the installed tree went unreported"

# The installed command-line tool, run from an unrelated folder.
cli="$usr/bin/zerode60-cli"
cli_help="$(cd / && "$cli" --help)" || fail "zerode60-cli --help failed"
grep -q '^Usage: .*zerode60-cli \[options\] command' <<<"$cli_help" || fail "zerode60-cli --help shows no usage line"
grep -q '^Commands:$' <<<"$cli_help" || fail "zerode60-cli --help lists no commands"
cli_version="$(cd / && "$cli" --version)" || fail "zerode60-cli --version failed"
grep -qxE 'zerode60-cli [0-9]+\.[0-9]+' <<<"$cli_version" || fail "zerode60-cli --version printed '$cli_version'"
# Boards plugged in show in sysfs as hidraw devices of the board's USB IDs.
plugged=0
for uevent in /sys/class/hidraw/*/device/uevent; do
    if grep -qi '^HID_ID=0003:00001209:00006060$' "$uevent" 2>/dev/null; then plugged=$((plugged + 1)); fi
done
list_status=0
list_out="$(cd / && "$cli" list 2>"$tmp/list.err")" || list_status=$?
if [ "$plugged" -eq 0 ]; then
    [ "$list_status" = 3 ] || fail "zerode60-cli list without a board: exit $list_status, not 3"
    [ -z "$list_out" ] || fail "zerode60-cli list without a board printed: $list_out"
    grep -qx 'zerode60-cli: no Zerode60 board found.' "$tmp/list.err" || fail "zerode60-cli list without a board said: $(cat "$tmp/list.err")"
else
    [ "$list_status" = 0 ] && [ "$(wc -l <<<"$list_out")" = "$plugged" ] \
        || fail "zerode60-cli list with $plugged board(s) plugged in: exit $list_status, output '$list_out'"
fi
zcat "$usr/share/man/man1/zerode60-cli.1.gz" 2>/dev/null | grep -qx '\.SH EXIT STATUS' \
    || fail "the installed manual page of zerode60-cli has no exit status"
# The installed completion, with the installed tool found by its name as the user types it.
completed="$(PATH="$usr/bin:$PATH" bash -c 'source "$1" && COMP_WORDS=(zerode60-cli st) COMP_CWORD=1 &&
    _zerode60_cli; echo "${COMPREPLY[*]}"' _ "$usr/share/bash-completion/completions/zerode60-cli" 2>&1)"
[ "$completed" = "status stop" ] || fail "the installed bash completion completes 'zerode60-cli st' to '$completed'"

if [ "$failures" -ne 0 ]; then
    echo "--- stderr of the installed program:"
    cat "$data.err"
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed tree and installed program: all checks passed"
