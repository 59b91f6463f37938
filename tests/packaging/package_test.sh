#!/usr/bin/env bash
# package_test.sh BUILD_DIR: builds the Debian package and checks its files and its
# dependencies; lintian, where it is installed, must report no errors.
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" -D CPACK_OUTPUT_FILE_PREFIX="$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; echo "FAIL cpack"; exit 1
fi
deb=$(ls "$work"/out/velvetcove_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL cpack made no package"; exit 1; }

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/files.txt"
for f in usr/games/velvetcove usr/share/velvetcove/Armatures/ usr/share/applications/com.brivanta.velvetcove.desktop \
         usr/share/metainfo/com.brivanta.velvetcove.metainfo.xml usr/share/man/man6/velvetcove.6.gz \
         usr/share/doc/velvetcove/copyright usr/share/doc/velvetcove/changelog.gz \
         usr/share/icons/hicolor/scalable/apps/com.brivanta.velvetcove.svg; do
  grep -qxF "$f" "$work/files.txt" || fail "the package has no $f"
done
for size in 48 64 128 256 512; do
  grep -qxF "usr/share/icons/hicolor/${size}x${size}/apps/com.brivanta.velvetcove.png" "$work/files.txt" \
    || fail "the package has no ${size} px icon"
done
if grep -q '^usr/bin/' "$work/files.txt"; then fail "a Debian game goes in usr/games, not usr/bin"; fi

depends=$(dpkg-deb -f "$deb" Depends)
# Linked libraries (found by the package tools) and those opened at run time or read as files.
for dep in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-ttf-2.0-0 libsqlite3-0 libpixman-1-0 libpng16-16 \
           libbox2d2 libpugixml1v5 libstdc++6 libcurl4 libsdl2-mixer-2.0-0 fonts-dejavu-core; do
  echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$dep" || fail "Depends lacks $dep: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
  if grep -q '^E:' "$work/lintian.txt"; then cat "$work/lintian.txt"; fail "lintian reports errors"; fi
else
  echo "skip lintian: not installed"
fi

[ "$failures" -eq 0 ] && echo "ok   the package holds the game and names its dependencies"
exit $((failures > 0))
