#!/usr/bin/python3
"""The daily deal through the real window against the real ranking server
(ticket secret set, so it deals ranked and daily games): DAILY appears on the
New Game page beside START, a click deals the day's Respect game, the game is
played to its end (committed at once), REGISTER gets it verified, and the
game-over screen shows the day, the place from the day's list ("#1 of 1") and
the streak; back on the New Game page the day's deal reads PLAYED.

Proved on the game's own P screenshots against pictures built from the
shipped art, and on the server's own lists."""

import datetime
import os
import sys
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from PIL import ImageDraw

from e2e_support import Session, check, log, matches, run  # noqa: E402
from test_play_through import (GAME_FRAMES, MENU, MODE, REGISTER, RESPECT, START,  # noqa: E402
                               PlayThrough, centre)

# Real time: the server refuses a ranked game sent sooner than it could
# have been played.
SPEED = 1
NAME = "Daily9"
DAILY_BUTTON = (148, 303, 248, 327)
DAILY_PAD = (136, 296, 260, 334)
PLAYED_GREEN = (0x34, 0x4E, 0x34)
GAMEOVER_MIDDLE = 188          # the game over's daily lines are centred here
GAMEOVER_DAILY_Y = 172         # from here, 28 pixels a line


def text_box(art, background, text, centre_x, y):
    """`text` centred on centre_x as the game centres it, and its box."""
    width = 18 * len(text) + 6
    x = centre_x - width // 2
    return art.text(background, text, x, y), (x, y, x + width, y + 24)


def main(args):
    with Session(args, "daily", speed=SPEED) as s:
        t = PlayThrough(s)
        s.start_xvfb()
        secret = os.path.join(s.scratch, "ticket.secret")
        with open(secret, "wb") as f:
            f.write(os.urandom(32))
        os.chmod(secret, 0o600)
        s.start_server("--ticket-secret", secret)
        s.make_workdir(name=NAME)
        s.start_game()
        t.to_title()

        # The New Game page, Respect chosen: DAILY comes once the server's
        # answer is in, drawn over the page from its own picture.
        s.click(*centre(MENU[START]))
        s.park_pointer()
        time.sleep(0.3)
        s.click(*centre(MODE[RESPECT]))
        s.park_pointer()
        page = s.art.over_black("start.png", ("daily.png", DAILY_PAD[:2]))

        def daily_offered(shot):
            return matches(shot, page, box=DAILY_PAD)

        shot = s.wait_for_screen(daily_offered, "DAILY beside START", timeout=60, pause=0.3)
        s.keep(shot, "daily-offered")
        log("DAILY offered")

        # The day's deal, played: clicks on the board (enough of them for a
        # game the server lets claim a name), then its end.
        today = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
        s.click(*centre(DAILY_BUTTON))
        s.park_pointer()
        shot = s.wait_for_screen(t.board_readable, "the day's board", timeout=60, pause=0.3)
        score, shot = t.play_moves(shot, 10, 0)
        save = os.path.join(s.workdir, "save.dat")
        s.wait_while_playing(lambda: os.path.exists(save), "save.dat after the daily game", GAME_FRAMES)
        over = s.art.over_black("gameover.png")
        day_line, day_box = text_box(s.art, over, "DAILY " + today, GAMEOVER_MIDDLE, GAMEOVER_DAILY_Y)
        s.wait_for_screen(lambda shot: matches(shot, day_line, box=day_box), "the day on the game over",
                          timeout=60, pause=0.5)
        streak, streak_box = text_box(s.art, over, "1-DAY STREAK", GAMEOVER_MIDDLE, GAMEOVER_DAILY_Y + 56)
        check(matches(s.screenshot(), streak, box=streak_box), "the game over does not show a 1-day streak")

        # REGISTER: verified (its commitment went at the game's end), listed
        # in the day's list, and the place shown.
        s.click(*centre(REGISTER))
        s.park_pointer()
        query = "/product/qz41/lists.cgi?mode=1&list=daily&date=%s&name=%s" % (today, NAME)

        def listed():
            try:
                status, answer = s.http_get(query)
            except urllib.error.HTTPError as e:
                return None if e.code == 503 else (e.code, "")
            return (status, answer) if "\nyou\t" in answer else None

        status, answer = s.wait_until(listed, "the daily game in the day's list", timeout=60)
        check(status == 200 and answer.startswith("total\t1\n") and "\nyou\t1\t" in answer
              and ("\t%s\t%d\t0\n" % (NAME, score)) in answer,  # Ivo, the page's first choice
              "the day's list after REGISTER is %r" % answer[:200])
        place, place_box = text_box(s.art, over, "#1 of 1", GAMEOVER_MIDDLE, GAMEOVER_DAILY_Y + 28)
        shot = s.wait_for_screen(lambda shot: matches(shot, place, box=place_box), "#1 of 1 on the game over",
                                 timeout=60, pause=0.5)
        s.keep(shot, "daily-game-over")
        with open(os.path.join(s.workdir, "daily.txt")) as f:
            record = f.read()
        check(record == "KVD1\nlast %s\nstreak 1\nplayed 1\n" % today, "daily.txt holds %r" % record)
        log("game over: day, place #1 of 1 and streak shown; daily.txt written")

        # The day's deal is used: PLAYED on the New Game page.
        s.click(320, 240, button=3)
        s.park_pointer()
        s.wait_for_screen(t.title_matches, "title after the daily game", timeout=30)
        s.click(*centre(MENU[START]))
        s.park_pointer()

        # The plate filled with its pad's green under PLAYED (a box drawn
        # to its right and bottom edges, not on them).
        dark = page.copy()
        ImageDraw.Draw(dark).rectangle([DAILY_BUTTON[0], DAILY_BUTTON[1], DAILY_BUTTON[2] - 1, DAILY_BUTTON[3] - 1],
                                       fill=PLAYED_GREEN)
        left = (DAILY_BUTTON[0] + DAILY_BUTTON[2] + 1 - (18 * 6 + 6)) // 2
        used = s.art.text(dark, "PLAYED", left, DAILY_BUTTON[1])

        def played(shot):
            return matches(shot, used, box=DAILY_PAD)

        shot = s.wait_for_screen(played, "PLAYED on the New Game page", timeout=30, pause=0.3)
        s.keep(shot, "daily-played")
        log("the day's deal reads PLAYED")


if __name__ == "__main__":
    run(main)
