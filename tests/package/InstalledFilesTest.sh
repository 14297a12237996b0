#!/bin/bash
# What `cmake --install` lays out under /usr, checked as the package tools
# would: every file in its place, icons of the sizes their folders name, the
# manual pages compressed and clean under groff's warnings, the desktop
# entry and the AppStream file valid, and nothing but the two programs in
# bin.
#   InstalledFilesTest.sh <build dir>
set -u
BUILD=$1
for tool in groff desktop-file-validate appstreamcli identify gzip; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps.sh)"; exit 77; }
done
TMP=$(mktemp -d /tmp/kz-installed.XXXXXX)
trap 'rm -rf "$TMP"' EXIT
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

DESTDIR="$TMP/root" cmake --install "$BUILD" --prefix /usr >"$TMP/install.log" 2>&1 ||
    { cat "$TMP/install.log"; echo "FAIL: cmake --install"; exit 1; }
U="$TMP/root/usr"

EXPECTED="
bin/korvane-zivav
bin/korvane-zivav-stat
share/applications/org.example.KorvaneZivav.desktop
share/metainfo/org.example.KorvaneZivav.metainfo.xml
share/icons/hicolor/scalable/apps/korvane-zivav.svg
share/man/man1/korvane-zivav.1.gz
share/man/man1/korvane-zivav-stat.1.gz
share/korvane-zivav/help/index.html
share/korvane-zivav/help/meter.png
share/korvane-zivav/help/settings.png
share/korvane-zivav/help/programs.png
share/korvane-zivav/help/limit-tab.png
share/korvane-zivav/help/limit-tooltip.png
share/korvane-zivav/help/limit-history.png
share/doc/korvane-zivav/copyright
share/doc/korvane-zivav/changelog.gz
share/doc/korvane-zivav/changelog.Debian.gz
lib/systemd/system/korvane-zivav-exporter.service
lib/systemd/system/korvane-zivav-exporter.socket
lib/systemd/user/korvane-zivav-exporter.service
"
for size in 16 22 24 32 48 64 128 256; do
    EXPECTED="$EXPECTED share/icons/hicolor/${size}x${size}/apps/korvane-zivav.png"
done
for f in $EXPECTED; do
    [ -f "$U/$f" ] || fail "missing: /usr/$f"
done
ACTUAL=$(cd "$U" && find . -type f | sed 's|^\./||' | sort)
WANTED=$(printf '%s\n' $EXPECTED | sort)
[ "$ACTUAL" = "$WANTED" ] || fail "files beyond the expected ones: $(comm -23 <(echo "$ACTUAL") <(echo "$WANTED") | tr '\n' ' ')"

for size in 16 22 24 32 48 64 128 256; do
    got=$(identify -format '%wx%h' "$U/share/icons/hicolor/${size}x${size}/apps/korvane-zivav.png" 2>&1)
    [ "$got" = "${size}x${size}" ] || fail "the ${size} px icon is $got"
done

for page in korvane-zivav korvane-zivav-stat; do
    gz="$U/share/man/man1/$page.1.gz"
    [ -f "$gz" ] || continue
    gzip -t "$gz" || fail "$page.1.gz is no gzip file"
    out=$(gzip -dc "$gz" | groff -man -ww -z 2>&1)
    [ -z "$out" ] || fail "groff warns on $page(1): $out"
    gzip -dc "$gz" | grep -q '@[A-Z_]*@' && fail "$page(1) keeps an unreplaced @VARIABLE@"
done

desktop="$U/share/applications/org.example.KorvaneZivav.desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Icon=korvane-zivav' "$desktop" || fail "the desktop entry does not name the icon"
grep -qx 'Exec=korvane-zivav' "$desktop" || fail "the desktop entry does not start korvane-zivav"

metainfo="$U/share/metainfo/org.example.KorvaneZivav.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$TMP/as.log" 2>&1 ||
    { sed 's/^/  | /' "$TMP/as.log"; fail "appstreamcli validate failed"; }
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "the metainfo's release is not $VERSION"

# The exporter's units: the system service as a dynamic user without
# capabilities, the socket on loopback and the service's default port, and
# each unit as systemd reads it (the program path pointed at this install).
SYSTEM="$U/lib/systemd/system"
grep -qx 'DynamicUser=yes' "$SYSTEM/korvane-zivav-exporter.service" || fail "the service is no dynamic user"
grep -qx 'CapabilityBoundingSet=' "$SYSTEM/korvane-zivav-exporter.service" || fail "the service keeps capabilities"
grep -qx 'AmbientCapabilities=' "$SYSTEM/korvane-zivav-exporter.service" || fail "the service is given capabilities"
grep -qx 'ListenStream=127.0.0.1:9796' "$SYSTEM/korvane-zivav-exporter.socket" || fail "the socket is not 127.0.0.1:9796"
grep -qx 'ExecStart=/usr/bin/korvane-zivav-stat --serve 127.0.0.1:9796' "$SYSTEM/korvane-zivav-exporter.service" ||
    fail "the service does not serve 127.0.0.1:9796"
if command -v systemd-analyze >/dev/null; then
    mkdir -p "$TMP/units"
    for unit in "$SYSTEM"/korvane-zivav-exporter.* "$U/lib/systemd/user/korvane-zivav-exporter.service"; do
        kind=$(basename "$(dirname "$unit")")
        mkdir -p "$TMP/units/$kind"
        sed "s|/usr/bin/korvane-zivav-stat|$U/bin/korvane-zivav-stat|" "$unit" >"$TMP/units/$kind/$(basename "$unit")"
    done
    out=$(cd "$TMP/units/system" && systemd-analyze verify --man=no ./korvane-zivav-exporter.service ./korvane-zivav-exporter.socket 2>&1) ||
        fail "systemd-analyze verify (system): $out"
    mkdir -m 700 "$TMP/runtime"
    out=$(cd "$TMP/units/user" && XDG_RUNTIME_DIR="$TMP/runtime" systemd-analyze --user verify --man=no ./korvane-zivav-exporter.service 2>&1) ||
        fail "systemd-analyze verify (user): $out"
fi

[ "$FAILS" = 0 ] || exit 1
echo "PASS: $(echo "$WANTED" | wc -l) files in place and valid"
