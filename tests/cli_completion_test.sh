#!/usr/bin/env bash
# The bash completion of zerode60-cli, as bash calls it: the file is sourced
# and its function called with COMP_WORDS and COMP_CWORD set, the tool given
# as the first word. It must offer the commands, the options that apply, the
# serials the tool lists after -d (none, and not a word on the terminal, with
# no board) and file names for FILE.
# Usage: cli_completion_test.sh ZERODE60_CLI COMPLETION_FILE
set -euo pipefail
tool="$1"
# shellcheck source=../packaging/zerode60-cli.bash
source "$2"
complete -p zerode60-cli >/dev/null || { echo "FAIL: the file registers no completion for zerode60-cli"; exit 1; }

failures=0
# expect "WORDS BEFORE|CURRENT WORD" "EXPECTED REPLIES": the words are split at
# blanks, the current word may be empty; the replies are compared sorted.
expect() {
    local before="${1%|*}" cur="${1#*|}" errors got want
    read -ra COMP_WORDS <<<"$before"
    COMP_WORDS=("$tool" "${COMP_WORDS[@]}" "$cur")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=(stale)
    errors="$(_zerode60_cli 2>&1 >/dev/null || true)"
    _zerode60_cli 2>/dev/null || true
    got="$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')"
    want="$(tr ' ' '\n' <<<"$2" | sort | paste -sd' ')"
    if [ "$got" != "$want" ] || [ -n "$errors" ]; then
        echo "FAIL: zerode60-cli $before [$cur]: got '$got'${errors:+, terminal output '$errors'}; expected '$want'"
        failures=$((failures + 1))
    fi
}

commands="list status print-settings get-settings set-settings move speed stop sleep wake reset-faults home update"
global="--help --version --verbose --device --simulate"
demo_serial="$("$tool" --simulate list | cut -f2)"
[ -n "$demo_serial" ] || { echo "FAIL: the demo board lists no serial"; exit 1; }
# The boards plugged in, if any: what the completion must offer without --simulate.
plugged="$("$tool" list 2>/dev/null | cut -f2 | paste -sd' ')" || true

expect "|" "$commands"
expect "|s" "status set-settings speed stop sleep"
expect "-v|" "$commands"
expect "|--" "$global --json --watch --save --yes"
expect "status|--" "$global --json --watch"
expect "--json|--" "$global --json --watch --save --yes"
expect "set-settings|--s" "--simulate --save"
expect "update|--" "$global --yes"
expect "list|--" "$global"
expect "--simulate -d|" "$demo_serial"
expect "--simulate --device =|5A" "$demo_serial"
expect "--simulate list -d|x" ""
expect "-d|" "$plugged"
expect "-d status|" "$commands"
expect "--simulate =|" "current outdated"
expect "status --watch|" ""
expect "move|" ""
expect "list|" ""
expect "status|" ""

folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
touch "$folder/motor.kss" "$folder/other.kss"
expect "set-settings|$folder/m" "$folder/motor.kss"
expect "-d X get-settings|$folder/o" "$folder/other.kss"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "bash completion of zerode60-cli: all checks passed"
