#!/usr/bin/env bash
# Plays the road script headless on the built assets and fails on anything a player would
# notice: a non-zero exit, a missing picture, layout, child, animation, particle file or sound,
# a shot that was not written, or a trace line that is not JSON.
set -euo pipefail
game=$1 assets=$2 script=$3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# Photos are also kept in the pictures folder; keep the road's inside its own folder.
export XDG_PICTURES_DIR="$data/Pictures"
status=0
"$game" --headless --assets "$assets" --data-dir "$data" --script "$script" --trace "$data/trace.jsonl" \
  >"$data/out.txt" 2>"$data/err.txt" || status=$?
if [ "$status" -ne 0 ]; then
  echo "the road ended with status $status:"; cat "$data/err.txt"; exit 1
fi

problems=$(grep -E "not found|no child named|unknown animation|no such|cannot|could not|missing" "$data/err.txt" || true)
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
# The hair salon is played through: each care step's own sound, then its completion, in the
# station's order; then a photo, saved and kept.
python3 - "$data/trace.jsonl" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
start = next(i for i, e in enumerate(events) if e["ev"] == "scene" and e["name"] == "GamePlaySceneHairStyle")
steps, last = [], None
for e in events[start:]:
    if e["ev"] == "scene" and e["name"] != "GamePlaySceneHairStyle":
        break
    if e["ev"] != "effect":
        continue
    name = e["file"].rsplit("/", 1)[-1][:-4]
    if name in ("scessor", "shower", "dryer", "comb", "rubbing", "completion", "save") and name != last:
        steps.append(name)
        last = name
# The cut ends with a burst, not the completion sound; the photo's own completion sound merges
# with the brush's.
want = ["scessor", "shower", "completion", "dryer", "completion", "comb", "completion", "rubbing", "completion",
        "save"]
if steps != want:
    sys.exit("hair salon steps out of order: %s" % steps)
PY
kept=$(find "$data/Pictures/Velvet Cove" -name '*.png' 2>/dev/null | wc -l)
if [ "$kept" -eq 0 ]; then
  echo "the hair salon's photo was not kept"; exit 1
fi
echo "road played: $shots screenshots"
