#!/usr/bin/env python3
"""The layer check (tools/check-layers) on small made-up trees: each case is a tree, its modules'
declared dependencies, and the breaches the check must report (by the text they must contain)."""

import runpy
import sys
import tempfile
import unittest
from pathlib import Path
from types import SimpleNamespace

TOOL = Path(sys.argv.pop(1) if len(sys.argv) > 1 else Path(__file__).parents[2] / "tools" / "check-layers")
# The tool has no .py suffix: its functions are read by running the file as a script that is not main.
check_layers = SimpleNamespace(**runpy.run_path(str(TOOL)))

# core <- scene <- render, and input beside render; render may include core through scene.
BASE_MODULES = {"core": [], "scene": ["core"], "input": ["scene"], "render": ["scene", "input"]}
BASE_FILES = {
    "engine/core/object.h": "#pragma once\n",
    "engine/scene/node.h": '#pragma once\n#include "engine/core/object.h"\n',
    "engine/input/input.h": '#pragma once\n#include "engine/scene/node.h"\n',
    "engine/render/renderer.h": '#pragma once\n#include <vector>\n#include "engine/scene/node.h"\n'
    '#include "engine/input/input.h"\n',
    "engine/render/renderer.cpp": '#include "engine/render/renderer.h"\n',
    "game/scene.cpp": '#include "engine/render/renderer.h"\n#include <string>\n',
}

CASES = [
    # (what, modules changed, files added or changed, breaches expected: each a list of texts in one line)
    ("a tree that keeps its layers", {}, {}, []),
    ("an include one declared module reaches through another", {},
     {"engine/render/extra.cpp": '#include "engine/core/object.h"\n'}, []),
    ("an include of a module not declared: the hidden arrow back up",
     {"runtime": ["render"]},
     {"engine/runtime/runtime.h": '#pragma once\n#include "engine/render/renderer.h"\n',
      "engine/render/renderer.h": '#pragma once\n#include "engine/scene/node.h"\n#include "engine/input/input.h"\n'
                                  '  #  include "engine/runtime/runtime.h"\n'},
     [["engine/render/renderer.h:4", "engine/runtime/runtime.h", "cove_runtime", "cove_scene cove_input"]]),
    ("a declared module no file includes",
     {"render": ["scene", "input", "core"]}, {},
     [["cove_render declares cove_core", "no file of engine/render includes engine/core/"]]),
    ("a declared module that is no module", {"render": ["scene", "input", "widgets"]}, {},
     [["cove_render declares cove_widgets, which is no engine module"]]),
    ("modules that declare each other",
     {"scene": ["core", "input"]},
     {"engine/scene/node.h": '#pragma once\n#include "engine/core/object.h"\n#include "engine/input/input.h"\n'},
     [["cove_scene depends on itself"], ["cove_input depends on itself"]]),
    ("the game including SDL, in either spelling, and a wrapped parser", {},
     {"game/promotion/promotion.cpp": '#include <SDL_image.h>\n#include "SDL2/SDL.h"\n// #include <SDL.h>\n'
                                      '#include <pugixml.hpp>\n#include <sqlite3.h>\n',
      "game/scene.cpp": '#include "engine/render/renderer.h"\n#include <SDL.h>\n'},
     [["game/promotion/promotion.cpp:1", "SDL_image.h"], ["game/promotion/promotion.cpp:2", "SDL2/SDL.h"],
      ["game/promotion/promotion.cpp:4", "pugixml.hpp"], ["game/promotion/promotion.cpp:5", "sqlite3.h"],
      ["game/scene.cpp:2", "SDL.h"]]),
    ("the game's floors: a scene, the shell and a popup including downwards", {},
     {"game/app/music.h": '#pragma once\n#include "engine/render/renderer.h"\n',
      "game/menus/main_menu.h": '#pragma once\n#include "game/app/music.h"\nstruct MainMenu { static void* createScene(); };\n',
      "game/menus/main_menu.cpp": '#include "game/menus/main_menu.h"\n#include "game/promotion/exit_menu.h"\n',
      "game/promotion/exit_menu.h": '#pragma once\n#include "game/app/music.h"\n',
      "game/launch/road.cpp": '#include "game/menus/main_menu.h"\n#include "game/stations/spa/spa.h"\n',
      "game/stations/spa/spa.h": '#pragma once\nstruct Spa { static void* createScene ( ); };\n',
      "game/stations/spa/spa.cpp": '#include "game/stations/spa/spa.h"\n#include "game/stations/tray/tray.h"\n',
      "game/stations/tray/tray.h": '#pragma once\n'}, []),
    ("the game's floors: arrows running back up",
     {},
     {"game/app/music.h": '#pragma once\n#include "game/menus/main_menu.h"\n#include "game/launch/trace.h"\n',
      "game/menus/main_menu.h": '#pragma once\nstruct MainMenu { static void* createScene(); };\n',
      "game/launch/trace.h": '#pragma once\n',
      "game/stations/spa/spa.h": '#pragma once\nstruct Spa { static void* createScene(); };\n',
      "game/stations/salon/salon.h": '#pragma once\nstruct Salon { static void* createScene(); };\n',
      "game/stations/spa/spa.cpp": '#include "game/stations/spa/spa.h"\n#include "game/stations/salon/salon.h"\n'
                                   '#include "game/menus/main_menu.h"\n#include "game/launch/trace.h"\n'},
     [["game/app/music.h:2", "the shell includes game/menus/main_menu.h"],
      ["game/app/music.h:3", "game/launch/trace.h", "top floor"],
      ["game/stations/spa/spa.cpp:2", "the scene game/stations/salon/salon.h", "road stop"],
      ["game/stations/spa/spa.cpp:3", "the scene game/menus/main_menu.h"],
      ["game/stations/spa/spa.cpp:4", "top floor"]]),
    ("an engine module including SDL itself", {},
     {"engine/render/canvas.cpp": '#include <SDL.h>\n#include <png.h>\n'}, []),
]


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for what, modules, files, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                for name, text in {**BASE_FILES, **files}.items():
                    path = Path(root) / name
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text(text)
                breaches = check_layers.check(root, {**BASE_MODULES, **modules})
                unmatched = list(breaches)
                for texts in expected:
                    found = [b for b in unmatched if all(t in b for t in texts)]
                    self.assertTrue(found, f"no breach with {texts} in {breaches}")
                    unmatched.remove(found[0])
                self.assertEqual(unmatched, [], "breaches not expected")

    def test_modules_file(self):
        with tempfile.TemporaryDirectory() as root:
            path = Path(root) / "engine_modules.txt"
            path.write_text("core:\nscene: core\n\nrender: scene input\n")
            self.assertEqual(check_layers.read_modules(path), {"core": [], "scene": ["core"], "render": ["scene", "input"]})


if __name__ == "__main__":
    unittest.main()
