#!/usr/bin/python3
"""The layer checker finds what it is there to find: floors climbed, and every
way the rules could reach process-wide mutable state; and it passes code that
only has constants and locals."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
import check_layers  # noqa: E402


def tree(files):
    root = pathlib.Path(tempfile.mkdtemp())
    for rel, text in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


class StatelessRules(unittest.TestCase):
    def test_every_way_to_reach_state_is_found(self):
        root = tree({
            "core/shared.h": "// a counter\nextern int shared[3];\n",
            "core/indirect.h": '#include "core/shared.h"\n',
            "core/fine.h": 'extern const int table[3];\nextern "C" void f();\nint Pure(int);\n',
            "play/a.cpp": '#include "core/indirect.h"\n#include "core/fine.h"\n'
                          "namespace {\nint counter = 0;\nstd::vector<char> kept;\n}\n"
                          "Thing thing{1, 2};\n"
                          "int Helper(int a) { static int calls; return a + calls; }\n"
                          "struct S { static int member; int field; };\n",
        })
        found = check_layers.stateless_violations(root)
        self.assertIn("play/a.cpp reaches core/shared.h, which holds process-wide mutable state", found)
        for name in ("counter", "kept", "thing", "calls", "member"):
            self.assertIn(f"play/a.cpp defines process-wide mutable state ({name})", found)
        self.assertFalse(any("fine.h" in line or "field" in line for line in found), found)
        self.assertEqual(len(found), 6, found)

    def test_constants_functions_and_locals_pass(self):
        root = tree({
            "rules/b.cpp": "namespace {\nconst int kinds[3] = {1, 2, 3};\nconstexpr int k = 4;\n"
                           "int Twice(int v) { static const int two = 2; int local = v; return local * two; }\n"
                           "}\nconst Cell pattern[2] = {{0, 1}, {1, 0}};\n"
                           "struct T { static bool OnBoard(int c) { return c > 0; } int x = 0; };\n"
                           "int T2::Value() const { return 1; }\n",
        })
        self.assertEqual(check_layers.stateless_violations(root), [])

    def test_a_climbed_floor_is_found(self):
        root = tree({"play/c.cpp": '#include "front/title.h"\n', "front/title.h": "\n"})
        self.assertEqual(check_layers.violations(root), ["play/c.cpp includes front/title.h"])

    def test_the_rules_reach_no_platform_and_only_platform_names_sdl(self):
        cases = [
            ({"play/d.cpp": '#include "platform/platform.h"\n', "platform/platform.h": "\n"},
             ["play/d.cpp includes platform/platform.h", "play/d.cpp reaches platform/platform.h"]),
            ({"rules/e.cpp": '#include "core/assets.h"\n', "core/assets.h": '#include "platform/files.h"\n',
              "platform/files.h": "\n"},
             ["rules/e.cpp reaches platform/files.h"]),
            ({"rules/f.cpp": '#include "front/title.h"\n', "front/title.h": "\n"},
             ["rules/f.cpp includes front/title.h"]),
            ({"core/g.cpp": "#include <SDL2/SDL.h>\n#include <cstdio>\n"},
             ["core/g.cpp includes <SDL2/SDL.h>, which only platform/ may"]),
            ({"platform/h.cpp": "#include <SDL2/SDL.h>\n", "core/i.cpp": '#include "platform/h.h"\n'}, []),
        ]
        for files, expected in cases:
            with self.subTest(files=sorted(files)):
                self.assertEqual(check_layers.violations(tree(files)), expected)


class MembersAndCircles(unittest.TestCase):
    def test_a_member_defined_in_another_folder_is_found(self):
        root = tree({
            "play/player.h": "class CPlayer {\npublic:\n    void Keys();\n    int Score() const;\n};\n",
            "play/player.cpp": '#include "play/player.h"\nint CPlayer::Score() const { return 1; }\n',
            "front/keys.cpp": '#include "play/player.h"\nvoid CPlayer::Keys() {\n    CPlayer::Score();\n}\n'
                              "static void Local() { CPlayer::Score(); }\n",
            "platform/pacer.h": "namespace pacer {\nvoid Sleep();\n}\n",
            "core/clock.cpp": '#include "platform/pacer.h"\nvoid pacer::Sleep() {}\n',
        })
        self.assertEqual(check_layers.stray_members(root),
                         ["front/keys.cpp defines CPlayer::Keys, a member of a class of play/"])

    def test_include_circles_are_found_once_and_a_diamond_is_none(self):
        root = tree({
            "core/a.h": '#include "core/b.h"\n',
            "core/b.h": '#include "core/c.h"\n',
            "core/c.h": '#include "core/a.h"\n',
            "core/x.cpp": '#include "core/b.h"\n',
            "play/top.h": '#include "play/left.h"\n#include "play/right.h"\n',
            "play/left.h": '#include "play/bottom.h"\n',
            "play/right.h": '// #include "play/top.h" is only a comment\n#include "play/bottom.h"\n',
            "play/bottom.h": "\n",
        })
        self.assertEqual(check_layers.include_circles(root),
                         ["include circle: core/a.h -> core/b.h -> core/c.h -> core/a.h"])


if __name__ == "__main__":
    unittest.main()
