#!/usr/bin/python3
"""Scores kept on this computer, with the ranking server down:

- three whole games (Pellar, Respect), each ending with "TIME UP" on the
  game-over screen, go into the local top ten in scores.txt, best first;
- the Ranking page says "SERVER NOT REACHED" and shows that top ten, dated
  (YYYY-MM-DD under a DATE head), with the empty places blank, instead of
  ten rows of 000000;
- started again, the game's Start page offers Pellar and Respect, the
  choices of the last run."""

import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Session, check, log, matches, run  # noqa: E402
from test_play_through import (FORWARD_ARROW, GAME_FRAMES, MENU, PELLAR, QUIT, RANKING, RESPECT,  # noqa: E402
                               PlayThrough, centre)

GAMES = 3


def closed_port():
    """A loopback port nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# This computer's top ten has a picture of its own: heads NO DATE SCORE HERO
# over "%2d %10s %06d %s" from x 64, and the notes ON THIS COMPUTER and
# SERVER NOT REACHED painted clear of the title and the sheet's edge.
LOCAL_LINE_X = 64


def local_page(art, picture, entries, mode):
    expected = art.over_black(picture)
    for k in range(10):
        if k < len(entries):
            score, date = entries[k]
            line = "%2d %10s %06d %s" % (k + 1, date, score, "Pellar")
        else:
            line = "%2d" % (k + 1)
        expected = art.text(expected, line, LOCAL_LINE_X, 128 + 24 * k)
    return expected


# Four times real time: a whole game takes 20 s. The start phase is too
# short at this speed to be looked at; the play-through test does that.
SPEED = 4


def main(args):
    with Session(args, "local", speed=SPEED) as s:
        t = PlayThrough(s, ranked_line="UNRANKED")
        s.start_xvfb()
        s.server_port = closed_port()  # RankingServer points at nobody
        s.make_workdir(ranking=True)
        s.start_game()
        s.focus()
        t.to_title()
        t.open_start_page(0, 0)
        t.choose_pellar_respect()

        scores = []
        for game in range(GAMES):
            if game:
                t.open_start_page(PELLAR, RESPECT)
            shot, started = t.start_game(check_start_phase=False)
            score, shot = t.play_moves(shot, 1, 0)
            scores.append(score)
            log("game %d: score %d; waiting for its end" % (game + 1, score))
            # The game over puts the game in scores.txt: wait for that, in
            # frames of game time, rather than take screenshots all along.
            kept_path = os.path.join(s.workdir, "scores.txt")

            def kept_games():
                try:
                    with open(kept_path) as f:
                        return sum(1 for line in f if line.strip()) >= game + 1
                except OSError:
                    return False

            s.wait_while_playing(kept_games, "game %d in scores.txt" % (game + 1), GAME_FRAMES)
            picture = t.art.over_black("gameover.png")

            def game_over(image, score=score, picture=picture):
                expected = t.art.text(picture, "%06d" % score, 420, 128)
                expected = t.art.text(expected, "TIME UP", 188 - (18 * 6 + 24) // 2, 138)
                return matches(image, expected, (0, 120, 640, 160))

            shot = s.wait_for_screen(game_over, "game over %d: TIME UP, score %06d" % (game + 1, score),
                                     timeout=30, pause=0.5)
            if game == 0:
                s.keep(shot, "game-over-time-up")
            s.click(320, 240, button=3)
            s.park_pointer()
            s.wait_for_screen(t.title_matches, "title after game %d" % (game + 1), timeout=5)

        today = time.strftime("%Y-%m-%d")
        # Best first; equal scores keep the order they were made in.
        ranked = sorted(((score, n) for n, score in enumerate(scores)), key=lambda p: (-p[0], p[1]))
        entries = [(score, today) for score, _ in ranked]
        with open(os.path.join(s.workdir, "scores.txt")) as f:
            kept = f.read()
        check(kept == "".join("1 %d 1 %s\n" % (score, today) for score, _ in entries),
              "scores.txt holds %r" % kept)
        log("scores.txt: %s" % kept.strip().replace("\n", " | "))

        s.click(*centre(MENU[RANKING]))
        s.park_pointer()
        time.sleep(0.5)
        shot = s.screenshot("Ranking page, Standard, server down")
        s.keep(shot, "ranking-server-down-standard")
        check(matches(shot, local_page(t.art, "ranklocal1.png", [], 0)),
              "the Standard page does not say the server was not reached, with ten blank places")
        s.click(*centre(FORWARD_ARROW))
        s.park_pointer()
        shot = s.screenshot("Ranking page, Respect, server down")
        s.keep(shot, "ranking-server-down-respect-top-ten")
        check(matches(shot, local_page(t.art, "ranklocal2.png", entries, 1)),
              "the Respect page does not show this computer's top ten %s" % entries)
        log("the Ranking page shows the local top ten and says the server was not reached")

        s.click(320, 240, button=3)
        s.park_pointer()
        s.wait_for_screen(t.title_matches, "menu before QUIT", timeout=5)
        s.click(*centre(MENU[QUIT]))
        check(s.wait_exit(10) == 0, "QUIT did not end the game cleanly")

        # The next run starts the Start page on the last choices.
        s.start_game()
        s.focus()
        t.to_title()
        t.open_start_page(PELLAR, RESPECT)
        log("the Start page remembers Pellar and Respect")


if __name__ == "__main__":
    run(main)
