#!/usr/bin/python3
"""Fails when a game folder includes a header from a floor above it.

Each folder may include only itself and the folders listed for it; app/ is the
top and may include anything. Run from anywhere: check_layers.py SOURCE_DIR.
"""
import pathlib
import re
import sys

ALLOWED = {
    "platform": {"platform"},
    "core": {"core", "platform"},
    "script": {"script", "core", "platform"},
    "play": {"play", "core", "platform"},
    "net": {"net", "core", "platform"},
    "front": {"front", "play", "net", "core", "platform"},
    # The rules without a window, for the score verifier: play/ over a null
    # platform (it defines the title's two members the Escape rule reaches).
    "rules": {"rules", "play", "front", "core", "platform"},
}
# The Escape rule of a game in progress sends the player back to the title.
EXCEPTIONS = {("play/player.cpp", "front/title.h")}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.M)


def violations(root):
    found = []
    for folder, allowed in ALLOWED.items():
        for path in sorted((root / folder).glob("*")):
            if path.suffix not in (".h", ".cpp", ".c"):
                continue
            rel = f"{folder}/{path.name}"
            for top, rest in INCLUDE.findall(path.read_text(errors="replace")):
                target = f"{top}/{rest}"
                if top not in allowed and (rel, target) not in EXCEPTIONS:
                    found.append(f"{rel} includes {target}")
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) climb a floor", file=sys.stderr)
        return 1
    print("include graph keeps its floors")
    return 0


if __name__ == "__main__":
    sys.exit(main())
