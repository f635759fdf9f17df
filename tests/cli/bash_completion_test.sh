#!/usr/bin/env bash
# Usage: bash_completion_test.sh TAVENMORI_CLI COMPLETION_SCRIPT
# Completes command lines as bash would and compares the offers with what the program's help names, so
# that the completion follows every command and option the program takes.
set -uo pipefail
cli=$1
# shellcheck source=/dev/null
source "$2"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavenmori-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# The offers for the command line WORDS..., the last being the word completed, one per line, sorted.
offers() {
    COMP_WORDS=(tavenmori-cli "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _tavenmori_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect "WHAT" "EXPECTED LINES" WORDS...
expect() {
    local what=$1 expected=$2
    shift 2
    local got
    got=$(offers "$@")
    expected=$(printf '%s\n' $expected | sort)
    if [ "$got" != "$expected" ]; then
        printf 'FAIL: %s (tavenmori-cli %s)\n  expected: %s\n  got:      %s\n' "$what" "$*" \
            "$(echo $expected)" "$(echo $got)" >&2
        failures=$((failures + 1))
    fi
}

# The options a help text names, without -h, the short form of --help.
options_in() {
    grep -oE '(^|[[ ])--?[a-z][a-z-]*' | tr -d '[ ' | grep -vx -- -h | sort -u
}

program_help=$("$cli" --help)
commands=$(sed -n '/^Commands:/,/^$/p' <<<"$program_help" | awk 'NF && !/:$/ {print $1}')
[ -n "$commands" ] || { echo "FAIL: no commands in tavenmori-cli --help" >&2; exit 1; }
expect "the commands" "$commands" ''
expect "the program's options" "$(sed -n '/^Options:/,/^$/p' <<<"$program_help" | options_in)" -
for command in $commands; do
    [ "$command" = help ] && continue
    expect "the options of $command" "$("$cli" help "$command" | options_in) --help" "$command" -
done
expect "help's commands" "$(grep -vx help <<<"$commands")" help ''

cd "$work" || exit 1
mkdir folder
touch A.TBL b.tbl C.Tbl notes.txt image.bin
expect "timetables and folders" "A.TBL b.tbl C.Tbl folder" check ''
expect "timetables after an option" "A.TBL b.tbl C.Tbl folder" pack --hex ''
expect "timetables by their start" "A.TBL" send --help A
expect "any file as the image of -o" "A.TBL b.tbl C.Tbl folder image.bin notes.txt" pack -o ''
expect "any file as the image to show" "A.TBL b.tbl C.Tbl folder image.bin notes.txt" show ''
expect "timetables to show with --files" "A.TBL b.tbl C.Tbl folder" show --files ''
expect "the formats of show" "preview lines" show --format ''
expect "the formats of show after =" "lines" show --format = l

[ $failures -eq 0 ] || exit 1
echo "OK: the completion offers every command, option and timetable file"
