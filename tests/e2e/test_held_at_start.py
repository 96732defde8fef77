#!/usr/bin/python3
"""Keys held before the game's window exists. The X server tells the window
that had the focus about the press, never ours, so the game has to read what
is held when its window opens:

- P held while the game starts gives one screenshot at once, and no more
  while it stays held, with the window never given the focus nor the
  pointer;
- letting go of it is noticed too: the next stroke of P gives the next
  screenshot.

That the screenshot is of the very first frame is checked in-process
(tests/platform/input_test.cpp): here SDL may also learn of the held key from
the X server a frame or so later, which looks the same from outside."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Session, check, log, run  # noqa: E402


def wait_for_shots(s, count, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if len(s.shots()) >= count:
            return s.shots()
        check(s.game.poll() is None, "the game ended (%s)" % s.game.returncode)
        time.sleep(0.03)
    return s.shots()


def main(args):
    with Session(args, "held") as s:
        s.start_xvfb()
        s.make_workdir(ranking=False)
        # The pointer away from where the window opens: a window that appears
        # under it is told what is held (KeymapNotify), one elsewhere is not.
        s.xdotool("mousemove", "0", "0")
        s.xdotool("keydown", "p")
        try:
            s.start_game()
            shots = wait_for_shots(s, 1, 30)
            check(shots == ["001.png"], "P held at start saved %s" % shots)
            log("P held at start: %s" % shots)
            # A second of game time with P held, however long it takes.
            s.wait_frames(60)
            check(s.shots() == ["001.png"], "P still held saved more: %s" % s.shots())
        finally:
            s.xdotool("keyup", "p", check_rc=False)
        # The release must reach the game in a frame of its own, or the next
        # stroke may look like P still held.
        s.wait_frames(1)
        s.key("p")
        shots = wait_for_shots(s, 2, 30)
        check(shots == ["001.png", "002.png"], "a new stroke of P after the held one saved %s" % shots)
        log("released and pressed again: %s" % shots)


if __name__ == "__main__":
    run(main)
