#!/usr/bin/python3
"""Escape in a game that has scored asks before throwing it away:

- "Leave this game? Y/N" appears over the board, and the game stands still
  (the clock does not run) while it is up;
- N, and Escape, go back to the game, which runs on;
- Return leaves for the title, and nothing is saved;
- a game that has not scored yet is left at once, without a question."""

import os
import sys
import time

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Session, check, log, matches, run  # noqa: E402
from test_play_through import PELLAR, RESPECT, PlayThrough  # noqa: E402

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
        t = PlayThrough(s)
        s.start_xvfb()
        s.make_workdir(ranking=False)
        s.start_game()
        t.loading()
        t.to_title()
        t.open_start_page(0, 0)
        t.choose_pellar_respect()

        shot, _ = t.start_game()
        score, shot = t.play_moves(shot, 1, 0)
        time.sleep(0.3)
        before = s.screenshot("the board with a score of %d" % score)
        expected = question_over(t.art, before)

        s.key("Escape")
        asked = s.screenshot("after Escape")
        s.keep(asked, "leave-question")
        check(matches(asked, expected, PLATE), "Escape did not put up \"%s\" over the board" % QUESTION)
        check(matches(asked, before, (24, 24, 456, PLATE[1])), "the board above the question changed")
        bar = t.time_bar(asked)
        time.sleep(1.0)
        check(t.time_bar(s.screenshot()) == bar, "the clock ran on while the question was up")
        log("the question is up and the game stands still (time bar %d px)" % bar)

        for key in ("n", "Escape"):
            s.key(key)
            time.sleep(0.2)
            back = s.screenshot("after %s" % key)
            check(not matches(back, expected, PLATE) and matches(back, before, PLATE),
                  "%s did not take the question away" % key)
            time.sleep(1.0)
            later = t.time_bar(s.screenshot())
            check(later < bar, "after %s the clock does not run (%d then %d px)" % (key, bar, later))
            bar = later
            log("%s: back to the game, the clock runs" % key)
            if key == "n":
                s.key("Escape")
                check(matches(s.screenshot(), expected, PLATE, share=0.05), "the question did not come back")

        s.key("Escape")
        check(matches(s.screenshot(), expected, PLATE, share=0.05), "the question did not come back")
        s.key("Return")
        # Return shows the keys' cursor on the title; the mouse takes it away.
        s.move(10, 10)
        s.park_pointer()
        s.wait_for_screen(t.title_matches, "title after Return", timeout=5)
        check(not os.path.exists(os.path.join(s.workdir, "save.dat")), "leaving the game saved it")

        # No score yet: Escape leaves at once.
        t.open_start_page(PELLAR, RESPECT)
        t.start_game()
        s.key("Escape")
        s.park_pointer()
        s.wait_for_screen(t.title_matches, "title after Escape in a game without a score", timeout=5)
        log("a game without a score is left at once")


if __name__ == "__main__":
    run(main)
