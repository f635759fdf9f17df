#!/usr/bin/env bash
# The window on a real X display: started with three files, made larger with `xdotool windowsize` (the
# lists must take the room, the folder column show), closed, and started again from another folder with one
# more file (the folder, the size and the rows must come back, the file gone since marked, the new file
# after them). Run under xvfb-run:
#   xvfb-run -a -s "-screen 0 1280x800x24" tests/ui/window_xvfb_test.sh PROBE [SCREENSHOT_DIR]
# With SCREENSHOT_DIR it also saves tavenmori-window-wide.png and tavenmori-window-remembered.png there.
set -euo pipefail
probe=$(realpath "$1")
shots=${2:+$(realpath "$2")}
work=$(mktemp -d)
probe_pid=
cleanup() {
    if [ -n "$probe_pid" ] && kill -0 "$probe_pid" 2>/dev/null; then kill "$probe_pid"; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# In an AddressSanitizer build, what libdbus keeps to the end is not the window's leak.
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/window_xvfb_lsan.supp
# Never the user's own settings, and a home of its own.
export XDG_CONFIG_HOME=$work/config HOME=$work/home QT_QPA_PLATFORM=xcb
# In the home folder, which Drive1 lists as 「ホーム」.
data=$HOME/時刻表
mkdir -p "$data/平日"
for file in "$data/WEEKDAY.TBL" "$data/平日/WEEKDAY.TBL" "$data/GONE.TBL" "$data/EXPRESS.TBL"; do
    printf '#Kita\r\n6:05 15 a28 45\r\n[SAT][HOL]\r\n7:10 40\r\na:快速\r\n' >"$file"
done

declare -A at
answer=()
# Starts the probe in folder $1 with the files that follow; waits until its window is shown.
start() {
    local folder=$1
    shift
    coproc PROBE { cd "$folder" && exec "$probe" "$@"; }
    probe_pid=$PROBE_PID
    local line
    read -r -t 20 -u "${PROBE[0]}" line || fail "the window did not open"
    [ "$line" = ready ] || fail "the probe said «$line»"
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tavenmori$' | head -n 1)
    [ -n "$window" ] || fail "no window named Tavenmori"
}
# Asks the probe; its answer's lines go to `answer`, and each control's "x y w h" to `at`.
ask() {
    echo "$1" >&"${PROBE[1]}"
    answer=()
    local line
    while read -r -t 10 -u "${PROBE[0]}" line; do
        [ "$line" = end ] && break
        answer+=("$line")
        read -r name rest <<<"$line"
        at[$name]=$rest
    done
    [ "$line" = end ] || fail "no answer to $1"
}
field() { # control, index 0..3 (x y w h)
    local parts
    read -ra parts <<<"${at[$1]}"
    echo "${parts[$2]}"
}
stop() {
    echo close >&"${PROBE[1]}"
    for _ in $(seq 100); do
        if ! kill -0 "$probe_pid" 2>/dev/null; then
            local status=0 pid=$probe_pid
            probe_pid=
            wait "$pid" || status=$?
            [ $status -eq 0 ] || fail "the window's program ended with status $status"
            return
        fi
        sleep 0.1
    done
    fail "the window did not close"
}

start "$data" "$data/WEEKDAY.TBL" "$data/平日/WEEKDAY.TBL" "$data/GONE.TBL"
ask places
[ "${at[window]}" = "481 328" ] || fail "designed size: ${at[window]}"
[ "${at[folderColumn]}" = hidden ] || fail "the folder column shows at the designed size"
designed_dir1=$(field Dir1 2) designed_file1=$(field File1 2) designed_list=$(field ListView1 2)
designed_height=$(field ListView1 3)

xdotool windowsize "$window" 960 560
for _ in $(seq 50); do
    ask places
    [ "${at[window]}" = "960 560" ] && break
    sleep 0.1
done
[ "${at[window]}" = "960 560" ] || fail "the window was not resized: ${at[window]}"
# 479 pixels wider: 310 to Dir1 and File1, 169 to ListView1; 232 taller.
[ "$(($(field Dir1 2) + $(field File1 2) - designed_dir1 - designed_file1))" = 310 ] || fail "Dir1, File1: ${at[Dir1]} ${at[File1]}"
[ "$(($(field ListView1 2) - designed_list))" = 169 ] || fail "ListView1: ${at[ListView1]}"
[ "$(($(field ListView1 3) - designed_height))" = 232 ] || fail "ListView1's height: ${at[ListView1]}"
[ "$(field Command3 0) $(field Command3 2)" = "$(field ListView1 0) $(field ListView1 2)" ] || fail "Command3: ${at[Command3]}"
[ "$(field CapacityMeter 0) $(field CapacityMeter 2)" = "$(field ListView1 0) $(field ListView1 2)" ] || fail "meter: ${at[CapacityMeter]}"
[ "${at[folderColumn]}" = shown ] || fail "the folder column is hidden in the wide window"
ask rows
if [ -n "$shots" ]; then import -window "$window" "$shots/tavenmori-window-wide.png"; fi
stop
[ -s "$XDG_CONFIG_HOME/tavenmori/tavenmori.conf" ] || fail "nothing was kept in $XDG_CONFIG_HOME/tavenmori/tavenmori.conf"

rm "$data/GONE.TBL"
start "$HOME" "$data/EXPRESS.TBL"
ask places
[ "${at[window]}" = "960 560" ] || fail "the size did not come back: ${at[window]}"
ask rows
expected=("folder $data"
    "row ok WEEKDAY.TBL $data/"
    "row ok WEEKDAY.TBL $data/平日/"
    "row error GONE.TBL $data/"
    "row ok EXPRESS.TBL $data/")
[ "${answer[*]}" = "${expected[*]}" ] || fail "after a restart: $(printf '\n  %s' "${answer[@]}")"
if [ -n "$shots" ]; then import -window "$window" "$shots/tavenmori-window-remembered.png"; fi
stop
echo "the window grew and came back as it was left"
