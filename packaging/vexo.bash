# bash completion for vexo. Subcommands and options are read from the program's own
# --help, plug-in names from `vexo plugins`, so the completion follows the program.

_vexo_commands() {
    "$1" --help 2>/dev/null | sed -n 's/^  vexo \([a-z][a-z-]*\).*/\1/p'
}

# Option names of one subcommand: the words starting with - at the head of its option lines.
_vexo_options() {
    "$1" "$2" --help 2>/dev/null | sed -n 's/^ *\(-[^ ,]*\)\(, \(--[^ ]*\)\)\{0,1\}.*/\1 \3/p'
}

# Whether option $3 of subcommand $2 takes a value (its --help line shows one).
_vexo_takes_value() {
    "$1" "$2" --help 2>/dev/null | grep -Eq -- "^ *(-[a-z], )?$3 [A-Z]|^ *$3, --[a-z-]+ [A-Z]"
}

# Plug-in names, each starting a line of `vexo plugins`: "Import3DS (import)". $2 picks a
# kind (tool, import); empty for all.
_vexo_plugin_names() {
    "$1" plugins 2>/dev/null | sed -n "s/^\([^ ].*\) (${2:-[a-z ]*})\$/\1/p"
}

_vexo() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    local program=${words[0]}
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$(_vexo_commands "$program") help --help --version" -- "$cur"))
        return
    fi
    local command=${words[1]}
    if [[ $prev == -* ]] && _vexo_takes_value "$program" "$command" "$prev"; then
        case $prev in
            --plugins) COMPREPLY=($(compgen -d -- "$cur")) ;;
            --tool)
                local IFS=$'\n'
                COMPREPLY=($(compgen -W "$(_vexo_plugin_names "$program" tool)" -- "$cur"))
                ;;
            *) COMPREPLY=($(compgen -f -- "$cur")) ;;
        esac
        return
    fi
    if [[ $command == run && $cword == 2 && $cur != -* ]]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$(_vexo_plugin_names "$program")" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_vexo_options "$program" "$command") --help" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -o bashdefault -F _vexo vexo
