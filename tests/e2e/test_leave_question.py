#!/usr/bin/python3
"""Escape in a game that has scored asks before throwing it away:

- "Leave this game? Y/N" appears over the board, and the game stands still
  (the clock does not run) while it is up;
- N, and Escape, go back to the game, which runs on;
- Return leaves for the title, and nothing is saved;
- a game that has not scored yet is left at once, without a question;
- the game left through the question, watched with --replay, shows
  "REPLAY" in a corner, and Escape ends the watching."""

import os
import subprocess
import sys
import time

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Session, check, log, matches, run  # noqa: E402
from test_play_through import MENU, PELLAR, QUIT, RESPECT, PlayThrough, centre  # noqa: E402

QUESTION = "Leave this game? Y/N"
TEXT_X = 240 - (18 * (len(QUESTION) - 1) + 24) // 2
TEXT_Y = 240 - 12
PLATE = (TEXT_X - 14, TEXT_Y - 12, TEXT_X + 18 * (len(QUESTION) - 1) + 24 + 14, TEXT_Y + 24 + 12)


def question_over(art, before):
    """The question as the game draws it over the board of `before`: a dark
    plate at 200/255, a gold edge, the words in the bitmap font."""
    out = before.copy()
    region = out.crop(PLATE)
    plate = Image.blend(region, Image.new("RGB", region.size, (12, 20, 16)), 200 / 255)
    out.paste(plate, PLATE[:2])
    ImageDraw.Draw(out).rectangle([PLATE[0], PLATE[1], PLATE[2] - 1, PLATE[3] - 1], outline=(200, 160, 80))
    return art.text(out, QUESTION, TEXT_X, TEXT_Y)


def main(args):
    with Session(args, "leave") as s:
        t = PlayThrough(s, ranked_line=("UNRANKED", "NO SERVER SET"))
        s.start_xvfb()
        s.make_workdir(ranking=False)
        s.start_game()
        t.loading()
        t.to_title()
        t.open_start_page(0, 0)
        t.choose_pellar_respect()

        shot, _ = t.start_game()
        score, shot = t.play_moves(shot, 1, 0)
        before = s.screenshot("the board with a score of %d" % score)
        expected = question_over(t.art, before)

        s.key("Escape")
        asked = t.wait_for(lambda shot: matches(shot, expected, PLATE), "the question")
        s.keep(asked, "leave-question")
        check(matches(asked, expected, PLATE), "Escape did not put up \"%s\" over the board" % QUESTION)
        check(matches(asked, before, (24, 24, 456, PLATE[1])), "the board above the question changed")
        bar = t.time_bar(asked)
        # The bar loses a pixel every 32 frames of a running clock: let more
        # than that pass, however slowly the machine runs the game.
        s.wait_frames(48)
        check(t.time_bar(s.screenshot()) == bar, "the clock ran on while the question was up")
        log("the question is up and the game stands still (time bar %d px)" % bar)

        def gone(shot):
            return not matches(shot, expected, PLATE) and matches(shot, before, PLATE)

        def back(shot):
            return matches(shot, expected, PLATE, share=0.05)

        for key in ("n", "Escape"):
            s.key(key)
            check(gone(t.wait_for(gone, "the game after %s" % key)), "%s did not take the question away" % key)
            s.wait_frames(48)
            later = t.time_bar(s.screenshot())
            check(later < bar, "after %s the clock does not run (%d then %d px)" % (key, bar, later))
            bar = later
            log("%s: back to the game, the clock runs" % key)
            if key == "n":
                s.key("Escape")
                check(back(t.wait_for(back, "the question again")), "the question did not come back")

        s.key("Escape")
        check(back(t.wait_for(back, "the question again")), "the question did not come back")
        s.key("Return")
        # Return shows the keys' cursor on the title; the mouse takes it away,
        # once the title is up (a motion in the frame of the Return itself
        # may come too soon): moved until the title shows without it.
        deadline = time.monotonic() + 30
        while True:
            s.move(10, 10)
            s.park_pointer()
            if t.title_matches(s.screenshot()):
                break
            check(time.monotonic() < deadline, "no title after Return within 30 s")
        log("on screen: title after Return")
        check(not os.path.exists(os.path.join(s.workdir, "save.dat")), "leaving the game saved it")

        # No score yet: Escape leaves at once.
        t.open_start_page(PELLAR, RESPECT)
        t.start_game()
        s.key("Escape")
        s.park_pointer()
        s.wait_for_screen(t.title_matches, "title after Escape in a game without a score", timeout=30)
        log("a game without a score is left at once")
        s.click(*centre(MENU[QUIT]))
        check(s.wait_exit(30) == 0, "QUIT did not end the game cleanly")

        # The game left through the question, watched: it replays to its
        # Escape; REPLAY stands in the corner, and Escape ends the watching.
        # (The game's own P is among the keys a replay ignores: the X
        # server's picture is looked at instead.)
        kept = sorted(n for n in os.listdir(os.path.join(s.workdir, "replays")) if n.startswith("game-"))
        check(kept, "the game left through the question was not kept")
        replay = os.path.join(s.workdir, "replays", kept[0])
        binary = os.path.join(s.build, "korvamoss")
        s.game_log = open(os.path.join(s.scratch, "replay.log"), "w")
        s.game = subprocess.Popen([binary, "--replay", replay], cwd=s.workdir, stdin=subprocess.DEVNULL,
                                  stdout=s.game_log, stderr=subprocess.STDOUT,
                                  env=s.env(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy"))
        s.procs.append(s.game)
        s.window = None
        deadline = time.monotonic() + 60
        while s.window is None:
            check(time.monotonic() < deadline and s.game.poll() is None, "the replay's window did not appear")
            out = s.xdotool("search", "--onlyvisible", "--name", "^KORVAMOSS$", check_rc=False)
            ids = [w for w in out.split() if w.isdigit()]
            if ids:
                s.window = ids[0]
            time.sleep(0.05)
        s.focus()
        x, y, _, _ = s.geometry()
        mark = t.art.text(Image.new("RGB", (126, 24), (0, 0, 0)), "REPLAY", 6, 0)
        shown = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            screen = s.grab_screen()
            corner = screen.crop((x + 18, y + 456, x + 144, y + 480))  # the mark's plate
            # The mark's letters over its dark plate, and the whole board
            # readable above it: the mark covers nothing of the game.
            lit = sum(1 for a, b in zip(corner.convert("L").getdata(), mark.convert("L").getdata())
                      if (a > 100) == (b > 100)) / (126 * 24)
            if lit > 0.95 and s.game.poll() is None and t.board_readable(screen.crop((x, y, x + 640, y + 480))):
                shown = screen
                break
            time.sleep(0.2)
        check(shown is not None, "no REPLAY in the bottom left corner under the board while the replay plays")
        s.keep(shown.crop((x, y, x + 640, y + 480)), "replay-mark")
        s.key("Escape")
        check(s.wait_exit(30) == 0, "Escape did not end the replay")
        log("REPLAY shown in the corner; Escape ended the replay")


if __name__ == "__main__":
    run(main)
