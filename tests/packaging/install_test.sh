#!/usr/bin/env bash
# install_test.sh BUILD_DIR SCRIPT: stages `cmake --install` into a temporary folder, moves the
# staged tree somewhere else, and plays SCRIPT with the installed executable from a home folder
# of its own, with no --assets: the game must find its assets beside itself, write its photo
# into the data folder, and leave the installed tree exactly as it was.
set -uo pipefail
build=$1 script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

if ! DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/velvetcove >"$work/install.log" 2>&1; then
  cat "$work/install.log"; fail "cmake --install"; exit 1
fi
prefix="$work/moved/velvetcove"
mkdir -p "$work/moved" && mv "$work/stage/opt/velvetcove" "$prefix"

for f in bin/velvetcove share/velvetcove/Armatures share/applications/com.brivanta.velvetcove.desktop \
         share/metainfo/com.brivanta.velvetcove.metainfo.xml share/man/man6/velvetcove.6.gz \
         share/icons/hicolor/scalable/apps/com.brivanta.velvetcove.svg \
         share/icons/hicolor/48x48/apps/com.brivanta.velvetcove.png \
         share/icons/hicolor/512x512/apps/com.brivanta.velvetcove.png; do
  [ -e "$prefix/$f" ] || fail "the install has no $f"
done

# The menu entry and the metainfo, checked by their own validators where they are installed.
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/com.brivanta.velvetcove.desktop" || fail "desktop-file-validate"
else
  echo "skip desktop-file-validate: not installed"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/com.brivanta.velvetcove.metainfo.xml" \
    || fail "appstreamcli validate"
else
  echo "skip appstreamcli: not installed"
fi

# Play from a home folder of its own; nothing may change under the prefix.
find "$prefix" -printf '%p %s %T@ %m\n' | sort >"$work/before.txt"
mkdir -p "$work/home/Pictures"
(
  cd "$work/home" &&
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" XDG_PICTURES_DIR="$work/home/Pictures" \
    "$prefix/bin/velvetcove" --headless --script "$script" >"$work/out.txt" 2>"$work/err.txt"
) || { tail -n 20 "$work/err.txt"; fail "the installed game did not play the script"; }
find "$prefix" -printf '%p %s %T@ %m\n' | sort >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" || fail "the run changed the installed tree"
# The road has no warnings: at the default level the terminal stays empty.
if [ -s "$work/err.txt" ]; then fail "the road printed at the default level:"; head -n 5 "$work/err.txt"; fi

photo="$work/home/.local/share/velvetcove/GalleryImageName.png"
if [ "$(head -c 8 "$photo" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
  fail "no photo at $photo"
fi
[ -n "$(ls "$work/home/Pictures/Velvet Cove" 2>/dev/null)" ] || fail "no copy kept in the pictures folder"

[ "$failures" -eq 0 ] && echo "ok   the installed game plays from $prefix" 
exit $((failures > 0))
