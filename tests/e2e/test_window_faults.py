#!/usr/bin/python3
"""The real game in a real X window losing that window:

- closed the way a window manager's close button does (WM_DELETE_WINDOW),
  during loading, on the title and in the middle of a game: the game ends by
  itself with exit code 0, and save.dat and the screenshots are untouched;
- the X server killed in the middle of a game: the game ends within seconds
  (no hang) with exit code 0, and nothing it writes is left half done."""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Session, check, log, matches, run  # noqa: E402

# Best scores 1234 and 99 as the game stores them.
SAVED = bytes.fromhex("d204000063000000")
START_ENTRY = (507, 240)
START_BUTTON = (320, 315)


def title_shown(art):
    def predicate(shot):
        return any(matches(shot, art.over_black("title.png", ("logo.png", (0, d)))) for d in range(-8, 9))
    return predicate


def board_shown(art):
    """Ivo's score frame with the board uncovered (the start phase is over)."""
    frame = art.over_black("frame1.png")

    def predicate(shot):
        board = shot.crop((24, 24, 456, 456))
        # The start phase covers the board in frame grey.
        covered = dict((colour, n) for n, colour in board.getcolors(432 * 432)).get((32, 32, 32), 0) / (432 * 432)
        # Above the special move's hint, which is drawn over the frame.
        return matches(shot, frame, (456, 0, 640, 48)) and covered < 0.05
    return predicate


def leftovers(workdir):
    """Files a write in progress would leave behind (temporary names)."""
    found = []
    for folder, _, names in os.walk(workdir):
        found += [os.path.join(folder, n) for n in names if ".tmp" in n or n.endswith("~")]
    return found


def check_untouched(s, shots_before, what):
    with open(os.path.join(s.workdir, "save.dat"), "rb") as f:
        check(f.read() == SAVED, "%s: save.dat changed" % what)
    check(not leftovers(s.workdir), "%s: half-written files left: %s" % (what, leftovers(s.workdir)))
    for name, size in shots_before.items():
        path = os.path.join(s.workdir, "ss", name)
        check(os.path.getsize(path) == size, "%s: screenshot %s changed" % (what, name))


def shot_sizes(s):
    return {n: os.path.getsize(os.path.join(s.workdir, "ss", n)) for n in s.shots()}


def start_page_shown(art):
    """The Start page's picture, away from the choices and their frames and
    from the lines beside START (two of them with no server set)."""
    page = art.over_black("start.png")

    def predicate(shot):
        return matches(shot, page, (0, 0, 640, 100)) and matches(shot, page, (0, 360, 640, 480))
    return predicate


def play_a_little(s):
    """Title -> Start page -> start; returns once the board is on screen."""
    s.wait_for_screen(title_shown(s.art), "title", timeout=30)
    s.click(*START_ENTRY)
    s.park_pointer()
    s.wait_for_screen(start_page_shown(s.art), "the Start page", timeout=30)
    s.click(*START_BUTTON)
    s.park_pointer()
    s.wait_for_screen(board_shown(s.art), "the board", timeout=60)
    # A click on the board, so the game is really under way; the screenshot
    # after it proves the game has taken it.
    s.click(24 + 12, 24 + 12)
    s.park_pointer()
    s.screenshot("a click on the board taken")


def close_window(args, moment):
    with Session(args, "close") as s:
        s.start_xvfb()
        s.make_workdir(ranking=False, files={"save.dat": SAVED})
        s.start_game()
        xclose = os.path.join(s.build, "tools", "xclose")
        check(os.access(xclose, os.X_OK), "no xclose helper at " + xclose)
        if moment == "loading":
            pass  # at once: the loading scene runs its first frames
        else:
            s.focus()
            if moment == "title":
                s.wait_for_screen(title_shown(s.art), "title", timeout=30)
            else:
                play_a_little(s)
        before = shot_sizes(s)
        sent = subprocess.run([xclose, s.window], env=s.env(), capture_output=True, text=True, timeout=10)
        check(sent.returncode == 0, "xclose failed: %s" % sent.stderr.strip())
        code = s.wait_exit(30)
        check(code == 0, "closing the window %s ended the game with exit code %d" % (moment, code))
        check_untouched(s, before, "window closed " + moment)
        log("window closed %s: exit code 0, save.dat intact" % moment)


def kill_display(args):
    with Session(args, "xkill") as s:
        s.start_xvfb()
        s.make_workdir(ranking=False, files={"save.dat": SAVED})
        s.start_game()
        s.focus()
        play_a_little(s)
        before = shot_sizes(s)
        s.xvfb.send_signal(signal.SIGKILL)
        s.xvfb.wait()
        # A killed X server leaves its lock file and socket behind.
        number = s.display.lstrip(":")
        for stale in ("/tmp/.X%s-lock" % number, "/tmp/.X11-unix/X%s" % number):
            if os.path.exists(stale):
                os.remove(stale)
        log("X server killed in the middle of a game")
        # Seconds, not a hang, even on a loaded machine.
        code = s.wait_exit(30)
        with open(os.path.join(s.scratch, "game.log")) as f:
            output = f.read()
        check(code == 0, "losing the display ended the game with exit code %d; it said: %s" % (code, output.strip()))
        check_untouched(s, before, "display lost")
        log("display lost: the game ended with exit code 0, nothing torn")


def main(args):
    for moment in ("loading", "title", "mid-game"):
        close_window(args, moment)
    kill_display(args)


if __name__ == "__main__":
    run(main)
