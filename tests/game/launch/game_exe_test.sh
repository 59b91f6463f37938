#!/usr/bin/env bash
# Runs the game executable itself on a few command lines and checks how each one ends: a short
# traced, scripted play must end cleanly (under a sanitizer build this is also the check that
# nothing is touched after it is gone at exit), and runs that cannot do what was asked must
# say so and fail instead of passing quietly.
set -uo pipefail
game=$1 assets=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect STATUS WORD NAME COMMAND...: the command's status is 0 (STATUS ok) or not (STATUS fail),
# and its stderr holds WORD ("" for anything).
expect() {
  local want=$1 word=$2 name=$3; shift 3
  local status=0
  "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  local got=ok
  [ "$status" -eq 0 ] || got=fail
  if [ "$got" != "$want" ] || { [ -n "$word" ] && ! grep -qF -- "$word" "$work/err.txt"; }; then
    echo "FAIL $name: status $status, expected $want${word:+ with '$word'}; stderr:"
    sed 's/^/  /' "$work/err.txt" | tail -n 30
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

mkdir -p "$work/data" "$work/folder"
printf 'until-scene MainMenu\nwait 0.5\nshot menu.png\n' >"$work/short.txt"

expect ok "" "a short traced script ends cleanly" \
  "$game" --headless --assets "$assets" --data-dir "$work/data" --script "$work/short.txt" --trace "$work/trace.jsonl"
if ! grep -q '"ev":"quit"' "$work/trace.jsonl" 2>/dev/null; then
  echo "FAIL the trace of the short script has no quit line"; failures=$((failures + 1))
fi
expect ok "" "a traced run without a script ends cleanly" \
  "$game" --headless --assets "$assets" --data-dir "$work/data" --max-seconds 1 --trace "$work/trace2.jsonl"
expect fail "is a folder" "a script that is a folder is refused" \
  "$game" --headless --assets "$assets" --data-dir "$work/data" --script "$work/folder"
if [ -w /dev/full ]; then
  expect fail "cannot write the trace" "a trace on a full disk fails the run" \
    "$game" --headless --assets "$assets" --data-dir "$work/data" --max-seconds 0.2 --trace /dev/full
fi
: >"$work/file"
expect fail "cannot use the data folder $work/file/inside" "an unusable data folder is named" \
  "$game" --headless --assets "$assets" --data-dir "$work/file/inside" --max-seconds 0.2
expect fail "cannot use the data folder $work/file/velvetcove" "an unusable default data folder is named" \
  env XDG_DATA_HOME="$work/file" "$game" --headless --assets "$assets" --max-seconds 0.2

# A photo the game takes holds the game clock until its file is written, so a script plays the
# same whatever the disk's speed: the same trace with every write slowed by 1.5 s as without, and
# the second tap finds the capture button back (a racing clock would find it still hidden).
cat >"$work/photos.txt" <<'EOF'
until-scene MainMenu
wait 4.5
tap @play
until-scene GamePlaySceneLevelSelection
wait 4
tap @american
until-scene GamePlaySceneFaceSpa 15
wait 3
tap @next
until-scene GamePlaySceneHairStyle
wait 6
tap @capture
wait 3
tap @capture
wait 3
EOF
for delay in 0 1500; do
  mkdir -p "$work/photos-$delay/pictures"
  expect ok "" "two photos $delay ms slow to write" \
    env XDG_PICTURES_DIR="$work/photos-$delay/pictures" VC_TEST_CAPTURE_DELAY_MS=$delay \
    "$game" --headless --assets "$assets" --data-dir "$work/photos-$delay/data" --script "$work/photos.txt" \
    --trace "$work/photos-$delay/trace.jsonl"
  sed "s#$work/photos-$delay/##g" "$work/photos-$delay/trace.jsonl" >"$work/photos-$delay.jsonl"
done
if [ "$(grep -c '"ev":"capture".*"ok":true' "$work/photos-1500.jsonl")" != 2 ]; then
  echo "FAIL the slow photos did not both complete"; failures=$((failures + 1))
fi
if ! cmp -s "$work/photos-0.jsonl" "$work/photos-1500.jsonl"; then
  echo "FAIL slow photo writes changed the trace:"
  diff "$work/photos-0.jsonl" "$work/photos-1500.jsonl" | head -n 20
  failures=$((failures + 1))
fi

# The exit dialog's "yes" ends the process right after it stores "exitVisible" false; settings are
# written behind, so that write, and the "true" before it, must still reach the file.
printf 'until-scene MainMenu\nwait 1\nkey back\nwait 1.5\ntap @yes\nwait 1\nshot after-yes.png\n' >"$work/exit.txt"
mkdir -p "$work/exit"
expect ok "" "the exit dialog's yes ends the run" \
  "$game" --headless --assets "$assets" --data-dir "$work/exit" --script "$work/exit.txt"
"$game" settings --data-dir "$work/exit" >"$work/exit-settings.txt" 2>&1
if [ -e "$work/exit/after-yes.png" ]; then
  echo "FAIL the exit dialog's yes did not end the run"; failures=$((failures + 1))
elif ! grep -q "^exitVisible	bool	false$" "$work/exit-settings.txt" || ! grep -q "^touchState	bool	" "$work/exit-settings.txt"; then
  echo "FAIL the settings written right before the exit did not reach the file:"; sed 's/^/  /' "$work/exit-settings.txt"
  failures=$((failures + 1))
else
  echo "ok   the settings written right before the exit are in the file"
fi

# The settings command only looks: no folder is made for it, and a damaged file stays as it is.
expect ok "" "settings of a folder that is not there" "$game" settings --data-dir "$work/nowhere"
if [ -e "$work/nowhere" ]; then echo "FAIL the settings command created its folder"; failures=$((failures + 1)); fi
mkdir -p "$work/damaged"
printf 'SQLite format 3\0 and then nothing a database would hold' >"$work/damaged/settings.db"
cp "$work/damaged/settings.db" "$work/damaged.copy"
expect fail "left as it is" "settings of a damaged file" "$game" settings --data-dir "$work/damaged"
if ! cmp -s "$work/damaged/settings.db" "$work/damaged.copy" || [ "$(ls "$work/damaged")" != "settings.db" ]; then
  echo "FAIL the settings command changed the damaged file or its folder"; failures=$((failures + 1))
fi

# The terminal gets warnings and errors only; --verbose (or VELVETCOVE_VERBOSE) gives every
# line, and the data folder's log file always has them, the run before's kept beside it.
mkdir -p "$work/quiet"
expect ok "" "a quiet run" "$game" --headless --assets "$assets" --data-dir "$work/quiet" --script "$work/short.txt"
if [ -s "$work/err.txt" ]; then echo "FAIL a run at the default level printed:"; head -n 5 "$work/err.txt"; failures=$((failures + 1)); fi
grep -q '^I/MainMenu: check1$' "$work/quiet/velvetcove.log" 2>/dev/null || { echo "FAIL the log file lacks the menu's lines"; failures=$((failures + 1)); }
expect ok "I/MainMenu: check1" "--verbose prints every line" \
  "$game" --headless --assets "$assets" --data-dir "$work/quiet" --script "$work/short.txt" --verbose
expect ok "I/MainMenu: check1" "VELVETCOVE_VERBOSE prints every line" \
  env VELVETCOVE_VERBOSE=1 "$game" --headless --assets "$assets" --data-dir "$work/quiet" --script "$work/short.txt"
if [ "$(ls "$work/quiet" | grep -c 'velvetcove.*\.log$')" != 2 ]; then
  echo "FAIL three runs should leave two log files:"; ls "$work/quiet"; failures=$((failures + 1))
fi
# A link planted at the log's name is replaced by the rename, never written through.
: >"$work/victim"
ln -sf "$work/victim" "$work/quiet/velvetcove.1.log"
rm -f "$work/quiet/velvetcove.log" && ln -s "$work/victim" "$work/quiet/velvetcove.log"
expect ok "" "a run with links at the log's names" "$game" --headless --assets "$assets" --data-dir "$work/quiet" --script "$work/short.txt"
if [ -s "$work/victim" ] || [ -L "$work/quiet/velvetcove.log" ]; then
  echo "FAIL the log was written through a link"; failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
