#!/usr/bin/env bash
# Usage: check_deb_package.sh CPACK BUILD_DIR VERSION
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

status=0
"$root/usr/bin/tavenmori-cli" --help >"$work/help" 2>&1 || status=$?
[ $status -eq 0 ] || { cat "$work/help" >&2; fail "tavenmori-cli --help exited with $status"; }
head -n 1 "$work/help" | grep -q '^Usage:' || { cat "$work/help" >&2; fail "tavenmori-cli --help does not start with Usage:"; }
echo "OK: the package installs and tavenmori-cli --help runs from $root"
