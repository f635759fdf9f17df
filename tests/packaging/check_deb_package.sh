#!/usr/bin/env bash
# Usage: check_deb_package.sh CPACK BUILD_DIR VERSION
# Builds the package and checks it as Debian would (lintian), then its parts: control fields, files,
# changelog, metainfo, file type, manual pages, and the programs run from the unpacked package.
set -euo pipefail
cpack=$1 build=$2 version=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/tavenmori-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

(cd "$build" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $work/out, got: ${debs[*]}"
deb=${debs[0]}
echo "Package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tavenmori ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected '$version'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
for f in Maintainer Section Description; do
    [ -n "$(field "$f")" ] || fail "empty $f"
done
depends=$(field Depends)
echo "Depends: $depends"
# Each name must be a whole entry of the list, with or without a version.
for dependency in fonts-ipafont-gothic libqt6svg6 libqt6widgets6 libqt6gui6 libc6; do
    grep -Eq "(^|, )$dependency( \(|,|$)" <<<"$depends" || fail "Depends lacks $dependency"
done

dpkg-deb -c "$deb" | awk '{print $1, $NF}' >"$work/contents"
for path in ./usr/bin/tavenmori ./usr/bin/tavenmori-cli ./usr/bin/quorvel-emu; do
    grep -Eq "^-rwxr-xr-x $path\$" "$work/contents" || fail "no executable $path in the package"
done
link_library=./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tavenmori/libquorvel-link.so
for path in ./usr/share/applications/tavenmori.desktop ./usr/share/icons/hicolor/scalable/apps/tavenmori.svg \
    "$link_library" ./usr/include/quorvel/link.h; do
    grep -Eq "^-rw-r--r-- $path\$" "$work/contents" || fail "no $path in the package"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/tavenmori.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || fail "the desktop entry runs '$exec_name', which the package lacks"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] ||
    fail "the desktop entry names icon '$icon_name', which the package lacks"

for program in tavenmori tavenmori-cli quorvel-emu; do
    binary=$root/usr/bin/$program
    ! readelf -S "$binary" | grep -q '\.debug_info' || fail "$program is not stripped"
    ! readelf -d "$binary" | grep -Eq 'R(UN)?PATH' || fail "$program keeps a library search path of the build"
    ! ldd "$binary" | grep -q 'not found' || fail "$program needs a library that is not installed"
done

# The link library exports the device link's operations and the progress query, and nothing else.
nm -D --defined-only "$root/$link_library" | awk '{print $3}' | sort >"$work/exported"
printf '%s\n' BeginCommToApplet ConnectServer DisConnectServer EndCommToApplet GetCommunicationState \
    GetServerStatus Get_SWData InitializeServer PackData QuorvelLink_ExchangeProgress Send_1byteHexNumData \
    Send_2byteHexNumData SetCommunicationState SetJob SetReceiveMode StartCommunication | sort >"$work/expected"
diff "$work/expected" "$work/exported" || fail "$link_library exports other names than the device link's"
! readelf -S "$root/$link_library" | grep -q '\.debug_info' || fail "$link_library is not stripped"
! ldd "$root/$link_library" | grep -q 'not found' || fail "$link_library needs a library that is not installed"
for path in ./usr/share/doc/tavenmori/copyright ./usr/share/doc/tavenmori/changelog.gz \
    ./usr/share/man/man1/tavenmori.1.gz ./usr/share/man/man1/tavenmori-cli.1.gz \
    ./usr/share/man/man1/quorvel-emu.1.gz ./usr/share/mime/packages/tavenmori.xml \
    ./usr/share/bash-completion/completions/tavenmori-cli; do
    grep -Eq "^-rw-r--r-- $path\$" "$work/contents" || fail "no $path in the package"
done

# Debian's own check of the package: no error and no warning.
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || { cat "$work/lintian" >&2; fail "lintian"; }
grep -E '^(E|W): ' "$work/lintian" >&2 && fail "lintian reports the lines above"
echo "OK: lintian reports no error and no warning"

changelog=$work/changelog
zcat "$root/usr/share/doc/tavenmori/changelog.gz" >"$changelog"
[ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$version" ] ||
    fail "the changelog's newest entry is not for $version"
[ "$(dpkg-parsechangelog -l "$changelog" -S Maintainer)" = "$(field Maintainer)" ] ||
    fail "the changelog's newest entry is not signed by the package's maintainer"

metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] && [ -f "${metainfo[0]}" ] || fail "expected one metainfo file, got: ${metainfo[*]}"
appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli validate ${metainfo[0]}"
[ "$(basename "${metainfo[0]}" .metainfo.xml)" = "$(xmllint --xpath 'string(/component/id)' "${metainfo[0]}")" ] ||
    fail "the metainfo file is not named after its component id"
[ "$(xmllint --xpath 'string(/component/releases/release[1]/@version)' "${metainfo[0]}")" = "$version" ] ||
    fail "the metainfo's newest release is not $version"
[ "$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "${metainfo[0]}")" = \
    "$(basename "$desktop")" ] || fail "the metainfo does not launch $(basename "$desktop")"
captions=$(xmllint --xpath 'count(/component/screenshots/screenshot/caption)' "${metainfo[0]}")
[ "$captions" = "$(xmllint --xpath 'count(/component/screenshots/screenshot)' "${metainfo[0]}")" ] &&
    [ "$captions" -gt 0 ] || fail "a screenshot in the metainfo lacks its caption"

# The timetable file type: declared, known to the MIME database by its glob, opened by the desktop entry
# with the files passed on, and provided according to the metainfo.
mime_type=$(xmllint --xpath 'string(//*[local-name()="mime-type"]/@type)' "$root/usr/share/mime/packages/tavenmori.xml")
[ -n "$mime_type" ] || fail "tavenmori.xml declares no MIME type"
cp -r "$root/usr/share/mime" "$work/mime"
update-mime-database "$work/mime" >"$work/mime.log" 2>&1 ||
    { cat "$work/mime.log" >&2; fail "update-mime-database refuses tavenmori.xml"; }
grep -q ":$mime_type:\*\.tbl\$" "$work/mime/globs2" || fail "$mime_type is not known by *.tbl"
grep -qx "MimeType=$mime_type;" "$desktop" || fail "the desktop entry does not open $mime_type"
grep -q '^Exec=[^ ]* %F$' "$desktop" || fail "the desktop entry does not pass the files on (%F)"
[ "$(xmllint --xpath 'string(/component/provides/mediatype)' "${metainfo[0]}")" = "$mime_type" ] ||
    fail "the metainfo does not provide $mime_type"

# Each program: its version, and a manual page that opens without complaint and names every option
# its help names.
for program in tavenmori tavenmori-cli quorvel-emu; do
    binary=$root/usr/bin/$program
    answer=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$binary" --version) ||
        fail "$program --version failed"
    [ "$answer" = "$program $version" ] || fail "$program --version says '$answer'"

    page=$root/usr/share/man/man1/$program.1.gz
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" >"$work/page" 2>"$work/page-warnings" ||
        fail "man -l $page"
    [ ! -s "$work/page-warnings" ] || { cat "$work/page-warnings" >&2; fail "man -l $page warns"; }
    grep -q "^NAME" "$work/page" && grep -q "^ *$program - " "$work/page" || fail "$page has no NAME line"
    for section in SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS"; do
        grep -q "^$section\$" "$work/page" || fail "$page has no $section section"
    done
    "$binary" --help >"$work/help" || fail "$program --help failed"
    if [ "$program" = tavenmori-cli ]; then
        for command in check pack show send; do
            "$binary" help "$command" >>"$work/help" || fail "$program help $command failed"
        done
    fi
    for option in $(grep -oE '(^|[[ ,])--?[a-z][a-z-]*' "$work/help" | tr -d '[ ,' | sort -u); do
        grep -qe "$option\b" "$work/page" || fail "$page does not describe $option, which $program --help names"
    done
done
echo "OK: every program says its version and has a manual page with every option it takes"

status=0
"$root/usr/bin/tavenmori-cli" --help >"$work/help" 2>&1 || status=$?
[ $status -eq 0 ] || { cat "$work/help" >&2; fail "tavenmori-cli --help exited with $status"; }
head -n 1 "$work/help" | grep -q '^Usage:' || { cat "$work/help" >&2; fail "tavenmori-cli --help does not start with Usage:"; }
echo "OK: the package installs and tavenmori-cli --help runs from $root"
