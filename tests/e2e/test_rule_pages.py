#!/usr/bin/python3
"""The Rules pages say what the game does: the Respect page tells how long
the cleared board is held (CLEARED_HOLD_FRAMES in play/player.h), and the
shipped pictures are the ones the generator makes from those texts, byte for
byte, so a text mended in the generator is also mended on screen."""

import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import check, log, run  # noqa: E402

WORDS = {1: "one second", 2: "two seconds", 3: "three seconds", 4: "four seconds", 5: "five seconds"}


def main(args):
    sys.path.insert(0, os.path.join(args.source_dir, "tools"))
    from assetgen import pieces, screens  # noqa: E402
    from assetgen.core import save_png  # noqa: E402

    with open(os.path.join(args.source_dir, "play", "player.h")) as f:
        frames = int(re.search(r"CLEARED_HOLD_FRAMES\s*=\s*(\d+)", f.read()).group(1))
    seconds = frames // 60
    text = " ".join(screens.RESPECT_END_TEXT.split())
    log("the cleared board is held %d frames; the page says: %s" % (frames, text))
    check("at once" not in text, "the Respect page says the game ends at once")
    check(WORDS.get(seconds, "%d seconds" % seconds) in text,
          "the Respect page does not say the cleared board stays %d s" % seconds)

    obj, shadow, wild = pieces.build()
    with tempfile.TemporaryDirectory() as scratch:
        for k, page in enumerate(screens.rules((obj, shadow, wild))):
            name = "rule%d.png" % (k + 1)
            made = os.path.join(scratch, name)
            save_png(page, made, palette=True)
            with open(made, "rb") as a, open(os.path.join(args.source_dir, "game", "data", name), "rb") as b:
                check(a.read() == b.read(), "game/data/%s is not what the generator makes" % name)
    log("the shipped rule pages are the generator's")


if __name__ == "__main__":
    run(main)
