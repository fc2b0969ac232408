# Bash completion for zerode60-cli: its commands and options, the serial
# numbers of the boards plugged in after -d, file names for a command's FILE.
# The commands and options come from the tool's own --help and the serials from
# its list command, so the completion always matches the tool it runs.

_zerode60_cli()
{
    local tool=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--device=X" reaches us as "--device" "=" "X".
    if [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()

    local words=("${COMP_WORDS[@]:1:COMP_CWORD-1}") simulate=()
    # A command line that uses the demo board lists it.
    local word
    for word in "${words[@]}"; do
        [[ $word == --simulate ]] && simulate=(--simulate)
    done
    case $prev in
    -d | --device)
        mapfile -t COMPREPLY < <(compgen -W "$("$tool" "${simulate[@]}" list 2>/dev/null | cut -f2)" -- "$cur")
        return
        ;;
    --watch) return ;; # a number of seconds
    esac
    # The board is optional after --simulate, so it is completed after "=" only.
    if [[ $prev == --simulate && ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then
        mapfile -t COMPREPLY < <(compgen -W "current outdated" -- "$cur")
        return
    fi

    # From the help: every option, and each command's synopsis
    # ("status [--json] [--watch [SECONDS]]").
    local help line section='' options=() commands=() synopses=()
    local option_line='^  (-[a-zA-Z], )?(--[a-z-]+)' command_line='^  (([a-z-]+)( [^ ]+)*)  +[^ ]'
    help=$("$tool" --help 2>/dev/null) || return
    while IFS= read -r line; do
        case $line in
        Options:) section=options ;;
        Commands:) section=commands ;;
        '') section= ;;
        *)
            if [[ $section == options && $line =~ $option_line ]]; then
                options+=("${BASH_REMATCH[2]}")
            elif [[ $section == commands && $line =~ $command_line ]]; then
                commands+=("${BASH_REMATCH[2]}")
                synopses+=("${BASH_REMATCH[1]}")
            fi
            ;;
        esac
    done <<<"$help"

    # The command given so far: the first command name that is not a serial.
    local i command='' synopsis=''
    for ((i = 0; i < ${#words[@]}; i++)); do
        [[ ${words[i]} == -d || ${words[i]} == --device ]] && { ((i++)); continue; }
        local j
        for ((j = 0; j < ${#commands[@]}; j++)); do
            if [[ ${words[i]} == "${commands[j]}" ]]; then
                command=${commands[j]} synopsis=${synopses[j]}
                break 2
            fi
        done
    done

    if [[ $cur == -* ]]; then
        # Options of one command only with that command; the others always.
        # A synopsis shows an option as "[--json]" or "[--watch [SECONDS]]".
        local option offered=() all=" ${synopses[*]} "
        for option in "${options[@]}"; do
            if [[ -z $command || $synopsis == *"[$option]"* || $synopsis == *"[$option "* ]] ||
                [[ $all != *"[$option]"* && $all != *"[$option "* ]]; then
                offered+=("$option")
            fi
        done
        mapfile -t COMPREPLY < <(compgen -W "${offered[*]}" -- "$cur")
    elif [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${commands[*]}" -- "$cur")
    elif [[ $synopsis == *FILE* ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}

complete -F _zerode60_cli zerode60-cli
