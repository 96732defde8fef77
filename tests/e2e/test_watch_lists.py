#!/usr/bin/python3
"""Watching kept games from the Ranking page, through the real window against
the real ranking server (ticket secret set, so it deals ranked and daily
games): the day's Respect deal is played to its end and verified at REGISTER,
which puts it in the day's list and, as the name's best verified game, in the
verified list. On the Ranking page both lists show it (pages of their own
after the two lists the page always had); chosen with the keys and watched,
it plays with the REPLAY mark to its end, which shows the listed score, and
the page comes back; from the verified list, Escape ends the watch early.

Proved on the game's own P screenshots against pictures built from the
shipped art, and on the server's own lists."""

import datetime
import os
import sys
import time
import urllib.error

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Session, check, log, matches, run  # noqa: E402
from test_daily_game import DAILY_BUTTON, DAILY_PAD  # noqa: E402
from test_play_through import GAME_FRAMES, MENU, MODE, RANKING, REGISTER, RESPECT, START, PlayThrough, centre  # noqa: E402

SPEED = 4
NAME = "Watch9"
DAILY_RESPECT_PAGE, VERIFIED_RESPECT_PAGE = 3, 5   # after the two lists the page always had
LIST_KIND = (58, 30)             # the list's kind, top left of the sheet
REPLAY_MARK = (18, 456, 138, 480)  # its dark box: 6 glyphs from x 24, 6 pixels each side
SCORE_AT = (420, 128)            # the game over's score
MARK_SHADE = (12, 20, 16, 200)   # the REPLAY mark's box, and its alpha
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"


def with_replay_mark(art, picture):
    """`picture` under the REPLAY mark: the box blended over it, the word on top."""
    box = REPLAY_MARK
    region = picture.crop(box)
    shade = Image.new("RGB", region.size, MARK_SHADE[:3])
    out = picture.copy()
    out.paste(Image.blend(region, shade, MARK_SHADE[3] / 255.0), box[:2])
    return art.text(out, "REPLAY", box[0] + 6, box[1])


def mark_word(art, shot):
    """The word in the REPLAY mark's place, read against the mark's own box
    (sampled in its margin, left of the first letter)."""
    box = Image.new("RGB", shot.size, shot.getpixel((REPLAY_MARK[0] + 2, REPLAY_MARK[1] + 12)))
    return art.read_text(shot, box, REPLAY_MARK[0] + 6, REPLAY_MARK[1], 6, "ABCDEFGHIJKLMNOPQRSTUVWXYZ ")


def last_deal(s):
    """When the server last dealt a ticket (its access log's time, whole
    seconds as the server counts them), 0 before any."""
    last = 0
    with open(os.path.join(s.scratch, "server.out")) as out:
        for line in out:
            if " /product/qz41/ticket.cgi " in line or " /product/qz41/daily.cgi " in line:
                stamp = datetime.datetime.strptime(line.split()[0][:19], "%Y-%m-%dT%H:%M:%S")
                last = int(stamp.replace(tzinfo=datetime.timezone.utc).timestamp())
    return last


def list_line(place, name, score, character):
    return "%2d %8s %06d %s" % (place, name, score, ("Ivo", "Pellar")[character])


def main(args):
    with Session(args, "watch", speed=SPEED) as s:
        t = PlayThrough(s)
        s.start_xvfb()
        secret = os.path.join(s.scratch, "ticket.secret")
        with open(secret, "wb") as f:
            f.write(os.urandom(32))
        os.chmod(secret, 0o600)
        # The server's calendar clock is the real one shifted by the seconds
        # in a file (libfaketime reads it at every call): the game runs
        # SPEED times faster than real time, and the server refuses a replay
        # sent sooner than its game could have been played.
        clock = os.path.join(s.scratch, "server-clock")
        with open(clock, "w") as f:
            f.write("+0")
        faked = {"LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": clock, "FAKETIME_NO_CACHE": "1",
                 "FAKETIME_DONT_FAKE_MONOTONIC": "1"}
        saved = {name: os.environ.get(name) for name in faked}
        os.environ.update(faked)
        try:
            s.start_server("--ticket-secret", secret)
        finally:
            for name, value in saved.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value
        s.make_workdir(name=NAME)
        s.start_game()
        t.to_title()

        # The day's Respect deal, played to its end and verified.
        s.click(*centre(MENU[START]))
        s.park_pointer()
        time.sleep(0.3)
        s.click(*centre(MODE[RESPECT]))
        s.park_pointer()
        page = s.art.over_black("start.png", ("daily.png", DAILY_PAD[:2]))
        s.wait_for_screen(lambda shot: matches(shot, page, box=DAILY_PAD), "DAILY beside START", timeout=60,
                          pause=0.3)
        # The server voids a ticket when another is dealt to the key in the
        # same second or later; the New Game page asks for a ticket and the
        # day's deal together, and DAILY asks for the deal again. So DAILY
        # waits for a second of the server's clock after the last ticket.
        s.wait_until(lambda: time.time() >= last_deal(s) + 1.0, "a second after the last ticket", timeout=10)
        s.click(*centre(DAILY_BUTTON))
        s.park_pointer()
        shot = s.wait_for_screen(t.board_readable, "the day's board", timeout=60, pause=0.3)
        # A name is claimed only by a game of at least 8 presses.
        score, shot = t.play_moves(shot, 9, 0)
        check(score > 0, "the daily game scored nothing")
        save = os.path.join(s.workdir, "save.dat")
        s.wait_while_playing(lambda: os.path.exists(save), "save.dat after the daily game", GAME_FRAMES)
        over = s.art.over_black("gameover.png")
        s.wait_for_screen(lambda shot: matches(shot, s.art.text(over, "%06d" % score, *SCORE_AT),
                                               box=SCORE_AT + (SCORE_AT[0] + 114, SCORE_AT[1] + 24)),
                          "the score on the game over", timeout=60, pause=0.5)
        # As far as the server can tell, the whole game has been played.
        with open(clock, "w") as f:
            f.write("+%d" % (GAME_FRAMES // 60 + 10))
        s.click(*centre(REGISTER))
        s.park_pointer()
        today = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
        lists = {"daily": "/product/qz41/lists.cgi?mode=1&list=daily&date=%s&name=%s" % (today, NAME),
                 "verified": "/product/qz41/lists.cgi?mode=1&list=verified&name=%s" % NAME}

        def listed(which):
            def answer():
                try:
                    status, text = s.http_get(lists[which])
                except urllib.error.HTTPError as e:
                    return None if e.code == 503 else (e.code, "")
                return (status, text) if "\nyou\t" in text else None
            return answer

        entries = {}
        for which in ("daily", "verified"):
            status, text = s.wait_until(listed(which), "the game in the %s list" % which, timeout=60)
            rows = [line.split("\t") for line in text.splitlines()]
            check(status == 200 and rows[0] == ["total", "1"] and rows[1][2:4] == [NAME, str(score)],
                  "the %s list after REGISTER is %r" % (which, text[:200]))
            entries[which] = rows[1]
        check(entries["daily"][1] == entries["verified"][1], "the two lists keep different games: %r" % entries)
        character = int(entries["daily"][4])
        log("verified %s, %d: id %s in the day's and the verified list" % (NAME, score, entries["daily"][1]))

        # Back to the title, then the Ranking page and the day's Respect list.
        s.click(320, 240, button=3)
        s.park_pointer()
        s.wait_for_screen(t.title_matches, "title after the daily game", timeout=30)
        s.click(*centre(MENU[RANKING]))
        s.park_pointer()
        line = list_line(1, NAME, score, character)

        def list_page(kind):
            # The list's kind in its corner and the game on the first line.
            expected = s.art.text(s.art.over_black("rank2.png"), line, 92, 128)
            expected = s.art.text(expected, kind, *LIST_KIND)
            # (inside the gold frame of a chosen line)
            boxes = ((92, 130, 92 + 18 * len(line) + 6, 150),
                     LIST_KIND + (LIST_KIND[0] + 18 * len(kind) + 6, LIST_KIND[1] + 24))
            return lambda shot: all(matches(shot, expected, box=box) for box in boxes)

        time.sleep(0.5)  # the page fetches the two old lists in its second frame
        for _ in range(DAILY_RESPECT_PAGE):
            s.key("Right", hold=0.03)
            time.sleep(0.1)
        shot = s.wait_for_screen(list_page("TODAY"), "the day's Respect list with the game", timeout=30)
        s.keep(shot, "watch-daily-list")

        # Chosen with Down, watched with Return: the REPLAY mark, then the
        # end on the listed score, and the list again.
        s.key("Down", hold=0.03)
        s.key("Return", hold=0.03)
        s.park_pointer()
        # The REPLAY mark: the board may already show the watched pointer's
        # cell, which is no tile.
        shot = s.wait_for_screen(lambda shot: mark_word(s.art, shot) == "REPLAY", "the watched game",
                                 timeout=60, pause=0.3)
        check(mark_word(s.art, shot) == "REPLAY", "no REPLAY mark on the watched game: %r" % mark_word(s.art, shot))
        s.keep(shot, "watch-playing")
        end = with_replay_mark(s.art, s.art.text(over, "%06d" % score, *SCORE_AT))
        shot = s.wait_for_screen(lambda shot: matches(shot, end, box=SCORE_AT + (SCORE_AT[0] + 114, SCORE_AT[1] + 24))
                                 and matches(shot, end, box=REPLAY_MARK),
                                 "the watched game's end on the listed score", timeout=GAME_FRAMES / 60 / SPEED + 60,
                                 pause=0.5)
        s.keep(shot, "watch-game-over")
        check(not matches(shot, s.art.text(over, "NEW BEST!", 420, 164), box=(420, 164, 588, 188)),
              "a watched game says NEW BEST!")
        # Nor is it the player's own daily game: the lines under the headline
        # (the day, the place, the streak) stay the picture's own.
        check(matches(shot, over, box=(30, 168, 346, 260)), "the watched game's end shows a daily game's lines")
        shot = s.wait_for_screen(list_page("TODAY"), "the day's list after the watched game", timeout=30)
        log("watched from the day's list to its end, %06d, and back to the list" % score)

        # The verified list: the same game; Escape ends the watch early.
        for _ in range(VERIFIED_RESPECT_PAGE - DAILY_RESPECT_PAGE):
            s.key("Right", hold=0.03)
            time.sleep(0.1)
        shot = s.wait_for_screen(list_page("VERIFIED"), "the verified Respect list with the game", timeout=30)
        s.keep(shot, "watch-verified-list")
        s.key("Down", hold=0.03)
        s.key("Return", hold=0.03)
        s.wait_for_screen(lambda shot: mark_word(s.art, shot) == "REPLAY", "the watched game (verified)",
                          timeout=60, pause=0.3)
        s.key("Escape", hold=0.03)
        s.wait_for_screen(list_page("VERIFIED"), "the verified list after Escape", timeout=30)
        log("watched from the verified list; Escape went back to it")
        check(s.game.poll() is None, "the game ended")


if __name__ == "__main__":
    run(main)
