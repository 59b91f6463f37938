#!/usr/bin/env bash
# Plays the road script headless on the built assets and fails on anything a player would
# notice: a non-zero exit, a missing picture, layout, child, animation, particle file or sound,
# a shot that was not written, or a trace line that is not JSON.
set -euo pipefail
game=$1 assets=$2 script=$3
shift 3  # anything after the script goes to the game as it is (--open PIECE)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# Photos are also kept in the pictures folder; keep the road's inside its own folder.
export XDG_PICTURES_DIR="$data/Pictures"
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
# When the script goes there, the hair salon is played through: each care step's own sound, then its completion, in the
# station's order; then a photo, saved and kept.
python3 - "$data/trace.jsonl" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
start = next((i for i, e in enumerate(events) if e["ev"] == "scene" and e["name"] == "GamePlaySceneHairStyle"), None)
if start is None:
    sys.exit(0)  # a script that does not go there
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
kept=$( (find "$data/Pictures/Velvet Cove" -name '*.png' 2>/dev/null || true) | wc -l)
if grep -q '"GamePlaySceneHairStyle"' "$data/trace.jsonl" && [ "$kept" -eq 0 ]; then
  echo "the hair salon's photo was not kept"; exit 1
fi
# A script that reaches the makeup table dresses all five categories: each landing stores its
# item (1 to 6) under its category's key, and a photo is kept.
if grep -q 'GamePlayScenceMakeUp' "$data/trace.jsonl"; then
python3 - "$data/trace.jsonl" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
start = next(i for i, e in enumerate(events) if e["ev"] == "scene" and e["name"] == "GamePlayScenceMakeUp")
stored = {}
for e in events[start + 1:]:
    if e["ev"] == "scene":
        break
    if e["ev"] == "set" and e["key"].startswith("MakeUpThing"):
        stored[e["key"]] = e["value"]
want = ["MakeUpThing%d" % k for k in range(5)]
if sorted(stored) != want or not all(1 <= stored[k] <= 6 for k in want):
    sys.exit("the makeup table did not store an item in every category: %s" % stored)
PY
fi
# A script that reaches the wardrobe has played the whole road: every scene in order, the keys
# each station hands on, and the final photo shown in the frame is the last photo written.
if grep -q '"GamePlaySceneDressUp"' "$data/trace.jsonl"; then
python3 - "$data" <<'PY'
import json, os, struct, sys
data = sys.argv[1]
events = [json.loads(l) for l in open(os.path.join(data, "trace.jsonl"))]
road = ["MainMenu", "GamePlaySceneLevelSelection", "GamePlaySceneFaceSpa", "GamePlaySceneHairStyle",
        "GamePlayScenceMakeUp", "GamePlaySceneDressUp", "MainMenu"]
scenes = [e["name"] for e in events if e["ev"] == "scene"]
it = iter(scenes)
if not all(any(s == want for s in it) for want in road):
    sys.exit("the road did not run through %s; scenes: %s" % (" > ".join(road), " > ".join(scenes)))
wardrobe = next(i for i, e in enumerate(events) if e["ev"] == "scene" and e["name"] == "GamePlaySceneDressUp")
handed = {}
for e in events[:wardrobe]:
    if e["ev"] == "set":
        handed[e["key"]] = e["value"]
keys = ["selecChar", "hair1Style", "hair1Change"] + ["MakeUpThing%d" % i for i in range(5)]
missing = [k for k in keys if k not in handed]
if missing:
    sys.exit("the wardrobe was reached without %s" % ", ".join(missing))
if not 1 <= handed["hair1Style"] <= 6 or any(handed["MakeUpThing%d" % i] == 0 for i in range(5)):
    sys.exit("the road did not choose a hairdo and all five makeup items: %s" % handed)
photos = [i for i, e in enumerate(events) if e["ev"] == "capture" and e["file"].endswith("/GalleryImageName.png")]
framed = [i for i, e in enumerate(events) if e["ev"] == "anim" and e["file"] == "snapShot_0.csb" and e["name"] == "snap"]
if not photos or not framed or not events[photos[-1]]["ok"] or photos[-1] > framed[-1] or photos[-1] < wardrobe:
    sys.exit("the frame did not come in with the last photo written")
with open(os.path.join(data, "GalleryImageName.png"), "rb") as f:
    head = f.read(24)
w, h = struct.unpack(">II", head[16:24])
if head[:8] != b"\x89PNG\r\n\x1a\n" or w < 640 or h < 960:
    sys.exit("the final photo is not a full picture")
print("keys handed on:", ", ".join("%s=%s" % (k, handed[k]) for k in keys))
PY
fi
echo "road played: $shots screenshots"
