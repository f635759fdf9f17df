# bash completion for tavenmori-cli: its commands, each command's options, and timetable files (*.TBL in
# any case) where files are expected.

_tavenmori_cli_timetables() {
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null || true
    COMPREPLY+=($(compgen -d -- "$1") $(compgen -f -X '!*.[Tt][Bb][Ll]' -- "$1"))
}

_tavenmori_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands='check pack show send import-gtfs help'
    COMPREPLY=()

    # The command is the first word after the program's own options.
    local i command=''
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *)
                command=${COMP_WORDS[i]}
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local options='--help'
    case $command in
        pack)
            options+=' --hex -o'
            if [[ $prev == -o ]]; then
                local IFS=$'\n'
                compopt -o filenames 2>/dev/null || true
                COMPREPLY=($(compgen -f -- "$cur"))
                return
            fi
            ;;
        show)
            options+=' --files --image --format'
            # bash splits "--format=li" into "--format", "=" and "li".
            if [[ $prev == --format || ($prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --format) ]]; then
                COMPREPLY=($(compgen -W 'preview lines' -- "$cur"))
                return
            fi
            ;;
        check) options+=' --strict' ;;
        import-gtfs)
            options+=' --stop --by --from --to --holidays -o --force --list-stops'
            case $prev in
                --by)
                    COMPREPLY=($(compgen -W 'stop route' -- "$cur"))
                    return
                    ;;
                --holidays)
                    COMPREPLY=($(compgen -W 'japan none' -- "$cur"))
                    return
                    ;;
                -o)
                    compopt -o filenames 2>/dev/null || true
                    COMPREPLY=($(compgen -d -- "$cur"))
                    return
                    ;;
                --stop | --from | --to) return ;;
            esac
            if [[ $cur != -* ]]; then
                # A feed: a .zip file or a folder.
                local IFS=$'\n'
                compopt -o filenames 2>/dev/null || true
                COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[Zz][Ii][Pp]' -- "$cur"))
                return
            fi
            ;;
        send)
            options+=' --link-library --quiet -q'
            if [[ $prev == --link-library ]]; then
                local IFS=$'\n'
                compopt -o filenames 2>/dev/null || true
                COMPREPLY=($(compgen -f -- "$cur"))
                return
            fi
            ;;
        help)
            COMPREPLY=($(compgen -W "${commands% help}" -- "$cur"))
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ $command == show && " ${COMP_WORDS[*]} " != *' --files '* ]]; then
        # An image or a timetable of any name: any file.
        local IFS=$'\n'
        compopt -o filenames 2>/dev/null || true
        COMPREPLY=($(compgen -f -- "$cur"))
    else
        _tavenmori_cli_timetables "$cur"
    fi
}

complete -F _tavenmori_cli tavenmori-cli
