#!/usr/bin/env bash
# The built packages as Debian and systemd judge them: lintian finds no error, the unit
# verifies, and its sandbox leaves an exposure score under 2.0.
#
#   PackageChecksTest.sh PACKAGES_DIR
set -euo pipefail
packages=$1

fail() { echo "FAILED: $*" >&2; exit 1; }

debs=("$packages"/college_*.deb "$packages"/college-server_*.deb "$packages"/college-buildtools_*.deb)
for deb in "${debs[@]}"; do [ -f "$deb" ] || fail "no package $deb"; done

lintian --fail-on error --tag-display-limit 0 "${debs[@]}" >"${TMPDIR:-/tmp}/college-lintian.$$" 2>&1 || {
    cat "${TMPDIR:-/tmp}/college-lintian.$$" >&2
    rm -f "${TMPDIR:-/tmp}/college-lintian.$$"
    fail "lintian found errors"
}
rm -f "${TMPDIR:-/tmp}/college-lintian.$$"

root=$(mktemp -d "${TMPDIR:-/tmp}/college-unit.XXXXXX")
trap 'rm -rf "$root"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done

# Each package's own controls: the server's settings are a conffile, every package
# depends on the libraries its binaries link.
dpkg-deb --ctrl-tarfile "$packages"/college-server_*.deb | tar -xO ./conffiles | grep -qx /etc/college/server.json ||
    fail "/etc/college/server.json is no conffile"
for deb in "${debs[@]}"; do
    dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>=' || fail "$deb has no library dependencies computed"
done
dpkg-deb -f "$packages"/college_*.deb Depends | grep -q fonts-noto-core || fail "the app does not depend on its fonts"
grep -q '^Name\[ar\]=الكلية$' "$root/usr/share/applications/college.desktop" || fail "the desktop entry has no Arabic name"
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/college.desktop")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon $icon is not installed"

# Each program's man page names exactly the options its --help lists.
for program in college college-server college-buildtools; do
    from_help=$("$root/usr/bin/$program" --help 2>&1 | grep -oE -- '--[a-z][a-z-]*' | sort -u)
    from_man=$(zcat "$root/usr/share/man/man1/$program.1.gz" | sed 's/\\-/-/g' | grep -oE -- '--[a-z][a-z-]*' |
        grep -vx -- --help | sort -u)
    [ -n "$from_help" ] || fail "$program --help lists no option"
    if [ "$(grep -vx -- --help <<<"$from_help")" != "$from_man" ]; then
        diff <(echo "$from_help") <(echo "$from_man") >&2 || true
        fail "the man page of $program and its --help name different options"
    fi
done

# verify checks that ExecStart's program exists: point it at the extracted one.
sed "s#/usr/bin/college-server#$root/usr/bin/college-server#" "$root/lib/systemd/system/college-server.service" \
    >"$root/college-server.service"
systemd-analyze verify --man=no "$root/college-server.service" || fail "systemd-analyze verify refused the unit"
# The threshold counts tenths: 19 is an exposure of 1.9.
systemd-analyze security --offline=true --threshold=19 --root="$root" college-server.service | tail -n 1
systemd-analyze security --offline=true --threshold=19 --root="$root" college-server.service >/dev/null ||
    fail "the unit's exposure is 2.0 or more"
echo "packages: lintian, the unit's verification and its exposure pass"
