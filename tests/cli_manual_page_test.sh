#!/usr/bin/env bash
# The manual page of zerode60-cli against the tool's own --help: each option
# (with its short form), each command with its synopsis and each exit code of
# the help has its entry in the page, and the page has no entry the tool lacks.
# The manual pages given render without a groff warning.
# Usage: cli_manual_page_test.sh ZERODE60_CLI CLI_PAGE [OTHER_PAGE ...]
set -euo pipefail
tool="$1"
page="$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for p in "${@:2}"; do
    warnings="$(groff -man -ww -z -Tutf8 "$p" 2>&1)"
    [ -z "$warnings" ] || fail "groff warns about $p: $warnings"
done

help="$("$tool" --help)"
# One section of the help: its lines up to the next blank line.
help_section() { awk -v s="$1:" '$0 == s { on = 1; next } /^$/ { on = 0 } on' <<<"$help"; }
# The tags (the lines after .TP) of one section of the page, as plain text.
page_tags() {
    sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' "$page" |
        awk -v s="$1" '/^\.SH / { on = ($0 == ".SH " s); next } on && /^\.TP/ { tag = 1; next }
                       on && tag { sub(/^\.B /, ""); print; tag = 0 }'
}
# Compares what the help lists ($2) with what the page documents ($3).
compare() {
    local missing extra
    missing="$(comm -23 <(sort <<<"$2") <(sort <<<"$3"))"
    extra="$(comm -13 <(sort <<<"$2") <(sort <<<"$3"))"
    [ -z "$missing" ] || fail "$1 of the help missing from the manual page: $(paste -sd'|' <<<"$missing")"
    [ -z "$extra" ] || fail "$1 in the manual page that the help lacks: $(paste -sd'|' <<<"$extra")"
}

option_names='^(-[a-zA-Z], )?--[a-z-]+'
compare options "$(help_section Options | sed -n 's/^  //p' | grep -oE "$option_names")" \
    "$(page_tags OPTIONS | grep -oE "$option_names")"
# "  status [--json] [--watch [SECONDS]]  Device information ...": the synopsis.
compare commands "$(help_section Commands | sed -E 's/^  ([^ ]+( [^ ]+)*)  +.*/\1/')" "$(page_tags COMMANDS)"
compare "exit codes" "$(grep '^Exit codes: ' <<<"$help" | grep -oE '(: |, )[0-9]+' | grep -oE '[0-9]+')" \
    "$(page_tags 'EXIT STATUS')"

# The comparison found something to compare.
[ "$(page_tags COMMANDS | wc -l)" -gt 10 ] || fail "the manual page lists hardly any commands"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "manual page of $(basename "$tool"): every option, command and exit code documented"
