#!/usr/bin/env bash
# Plays the road script headless on the built assets and fails on anything a player would
# notice: a non-zero exit, a missing picture, layout, child, animation, particle file or sound,
# a shot that was not written, or a trace line that is not JSON.
set -euo pipefail
game=$1 assets=$2 script=$3
shift 3  # anything after the script goes to the game as it is (--open PIECE)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

status=0
"$game" --headless --assets "$assets" --data-dir "$data" --script "$script" --trace "$data/trace.jsonl" "$@" \
  >"$data/out.txt" 2>"$data/err.txt" || status=$?
if [ "$status" -ne 0 ]; then
  echo "the road ended with status $status:"; cat "$data/err.txt"; exit 1
fi

# Network outcomes are not the assets' business: the promotion feeds are empty addresses here.
problems=$(grep -v "^W/http:" "$data/err.txt" | grep -E "not found|no child named|unknown animation|no such|cannot|could not|missing" || true)
if [ -n "$problems" ]; then
  echo "the road ran, but with these problems:"; echo "$problems"; exit 1
fi

shots=$(grep -c '"ev":"capture"' "$data/trace.jsonl" || true)
failed=$(grep '"ev":"capture"' "$data/trace.jsonl" | grep -c '"ok":false' || true)
if [ "$shots" -eq 0 ] || [ "$failed" -ne 0 ]; then
  echo "expected screenshots, got $shots with $failed failed"; exit 1
fi
python3 - "$data/trace.jsonl" <<'PY'
import json, sys
for n, line in enumerate(open(sys.argv[1]), 1):
    json.loads(line)  # raises on a broken line
PY
echo "road played: $shots screenshots"
