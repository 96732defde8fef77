#!/usr/bin/python3
"""The shipped game in a real X window, played through with real input:
loading -> title -> Start page (Pellar, Respect) -> a game with clicks on the
board -> P -> Escape -> Ranking -> a whole game to game over -> REGISTER ->
the score on the Ranking page -> QUIT, exit code 0.

Every step is proved on the game's own P screenshots, against pictures built
from the shipped art, and the registration also against the ranking server's
answer."""

import os
import struct
import sys
import time

from PIL import ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Failure, Session, best_respect_move, check, log, matches, read_board,  # noqa: E402
                         region_difference, run)

GREY = (32, 32, 32)
TIME_BAR = (0x3C, 0x9A, 0x3C)  # the time bar's fill before its last ten seconds

# Buttons of the title, Start page and game-over screens (left, top, right, bottom).
MENU = [(427, 220 + 48 * k, 587, 260 + 48 * k) for k in range(5)]
START, STORY, RULES, RANKING, QUIT = range(5)
FORWARD_ARROW = (492, 378, 546, 408)
CHARACTER = [(232 + 96 * k, 202, 312 + 96 * k, 226) for k in range(2)]
MODE = [(232 + 96 * k, 256, 312 + 96 * k, 280) for k in range(2)]
PORTRAIT = [(230 + 96 * k, 106, 314 + 96 * k, 190) for k in range(2)]
GOLD = (255, 214, 90)  # the ring around a choice
DIMMED_ALPHA = 96      # black over an option not chosen
START_BUTTON = (280, 303, 360, 327)
REGISTER = (396, 196, 612, 220)

PELLAR, RESPECT = 1, 1
NAME = "Tester9"
GAME_FRAMES = 180 + 4620 + 64


def centre(box):
    return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)


def outline(image, box, colour):
    """DrawBox not filled: right and bottom edges exclusive."""
    out = image.copy()
    ImageDraw.Draw(out).rectangle([box[0], box[1], box[2] - 1, box[3] - 1], outline=colour)
    return out


# Beside START, the line that says whether the next game is ranked: shown
# only where a ranking server is configured. The servers these tests start
# deal no tickets, so every game here is unranked.
RANKED_LINE = (470, 304)


class PlayThrough:
    def __init__(self, session, ranked_line=None):
        self.s = session
        self.art = session.art
        self.ranked_line = ranked_line

    # -- what each screen should look like
    def title_matches(self, shot, page=None):
        for d in range(-8, 9):
            layers = ["title.png", ("logo.png", (0, d))]
            if page:
                layers.append(page)
            if matches(shot, self.art.over_black(*layers)):
                return True
        return False

    def start_page(self, character, mode):
        expected = self.art.over_black("start.png")
        for boxes, chosen in ((CHARACTER, character), (MODE, mode)):
            other = boxes[1 - chosen]
            dark = expected.crop(other).point(lambda v: v * (255 - DIMMED_ALPHA) // 255)
            expected.paste(dark, other[:2])
        for box in (CHARACTER[character], MODE[mode], PORTRAIT[character]):
            expected = outline(expected, box, GREY)
            for ring in (1, 2, 3):
                expected = outline(expected, (box[0] - ring, box[1] - ring, box[2] + ring, box[3] + ring), GOLD)
        # Beside START: whether the next game is ranked, and under it why
        # not, when that is known (a tuple of the two lines).
        lines = self.ranked_line
        if isinstance(lines, str):
            lines = (lines,)
        for k, line in enumerate(lines or ()):
            expected = self.art.text(expected, line, RANKED_LINE[0] - 9 * len(line), RANKED_LINE[1] + 28 * k)
        return expected

    def ranking_page(self, picture, lines):
        expected = self.art.over_black(picture)
        for k, line in enumerate(lines):
            expected = self.art.text(expected, line, 92, 128 + 24 * k)
        return expected

    @staticmethod
    def ranking_lines(entries):
        lines = []
        for k in range(10):
            if k >= len(entries):
                lines.append("%2d" % (k + 1))  # nobody's place is left blank
                continue
            name, score, character = entries[k]
            lines.append("%2d %8s %06d %s" % (k + 1, name, score, ("Ivo", "Pellar")[character]))
        return lines

    def check_ranking(self, shot, picture, entries, what, timeout=0):
        """`shot` shows the ranking page with `entries`; with a timeout, more
        screenshots are taken until it does (the lists come over the
        network, and a loaded machine draws the page a few frames late)."""
        expected = self.ranking_page(picture, self.ranking_lines(entries))
        # Above the arrows: a server with more lists adds pages, and the
        # arrow plates and WATCH below the list follow them.
        box = (0, 0, 640, 372)
        deadline = time.monotonic() + timeout
        while not matches(shot, expected, box) and time.monotonic() < deadline:
            time.sleep(0.2)
            shot = self.s.screenshot()
        if not matches(shot, expected, box):
            background = self.art.over_black(picture)
            seen = [self.art.read_text(shot, background, 92, 128 + 24 * k, 22,
                                       " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
                    for k in range(3)]
            raise Failure("%s: ranking page differs; first lines read as %r, expected %r"
                          % (what, seen, self.ranking_lines(entries)[:3]))
        log("ranking page shows %s" % what)

    def score_text_ok(self, shot, x, y, value, background):
        box = (x, y, x + 18 * 5 + 24, y + 24)
        expected = self.art.text(background, "%06d" % value, x, y)
        return region_difference(shot, expected, box) < 1.5

    def frame_background(self):
        return self.art.over_black("frame2.png")

    def time_bar(self, shot):
        """Width of the filled part of the time bar, in pixels."""
        width = 0
        while width < 144 and shot.getpixel((480 + width, 258)) == TIME_BAR:
            width += 1
        return width

    def board_readable(self, shot):
        """Every cell shows a whole tile: no pop in progress, no start banner."""
        try:
            read_board(self.art, shot)
            return True
        except Failure:
            return False

    def wait_for(self, predicate, what, timeout=30):
        """The first screenshot within `timeout` that satisfies `predicate`,
        else the last one taken, for the caller's check to judge and
        explain. A screen reached by a click may come a few frames late."""
        s = self.s
        deadline = time.monotonic() + timeout
        while True:
            shot = s.screenshot()
            if predicate(shot) or time.monotonic() >= deadline:
                return shot
            time.sleep(0.2)

    # -- steps
    def loading(self):
        s = self.s
        # Hold P from the first moment the window can take keys: the first
        # frame that sees it down saves a screenshot of the loading scene.
        # On a busy machine that frame can be the fade's first, black by
        # design, so P is pressed again while the shots stay black; the
        # fade-in lasts 32 frames, far longer than a key press.
        s.xdotool("keydown", "p")
        s.focus()
        deadline = time.monotonic() + 30
        while not s.shots() and time.monotonic() < deadline:
            time.sleep(0.02)
        s.xdotool("keyup", "p")
        check(s.shots(), "no screenshot while P was held at start-up")
        from PIL import Image
        backdrop = self.art.over_black("loadback.png")
        # The backdrop fades in and out over black: the frame is the backdrop
        # at some strength a. The spinner corner is left out.
        box = (0, 0, 640, 380)
        full = sum(sum(px) for px in backdrop.crop(box).getdata())
        for attempt in range(5):
            shots = s.shots()
            shot = Image.open(os.path.join(s.workdir, "ss", shots[-1])).convert("RGB")
            strength = sum(sum(px) for px in shot.crop(box).getdata()) / full
            if strength > 0.02 or attempt == 4:
                break
            s.xdotool("key", "p")
            deadline = time.monotonic() + 10
            while len(s.shots()) == len(shots) and time.monotonic() < deadline:
                time.sleep(0.02)
        check(strength > 0.02, "the frames with P held at start-up are black: no loading backdrop (%.3f)" % strength)
        faded = backdrop.point(lambda v: int(v * strength + 0.5))
        check(matches(shot, faded, box, tolerance=10, share=0.01),
              "the screenshot is not the loading backdrop (strength %.2f)" % strength)
        log("loading backdrop seen at strength %.2f" % strength)

    def to_title(self):
        s = self.s
        s.park_pointer()
        s.wait_for_screen(self.title_matches, "title menu", timeout=30)

    def open_start_page(self, character, mode):
        s = self.s
        s.click(*centre(MENU[START]))
        s.park_pointer()
        expected = self.start_page(character, mode)
        shot = self.wait_for(lambda shot: matches(shot, expected), "the Start page")
        check(matches(shot, expected),
              "START did not open the Start page with character %d and mode %d chosen" % (character, mode))
        log("Start page with character %d and mode %d chosen" % (character, mode))

    def choose_pellar_respect(self):
        s = self.s
        s.click(*centre(CHARACTER[PELLAR]))
        s.park_pointer()
        # Two clicks in one frame would be one press, at the second place:
        # the second click waits for the first to show.
        chosen = [self.start_page(PELLAR, mode) for mode in (0, 1)]
        shot = self.wait_for(lambda shot: any(matches(shot, e) for e in chosen), "Pellar chosen")
        check(any(matches(shot, e) for e in chosen), "the selection frame is not around Pellar")
        s.click(*centre(MODE[RESPECT]))
        s.park_pointer()
        expected = self.start_page(PELLAR, RESPECT)
        shot = self.wait_for(lambda shot: matches(shot, expected), "Pellar and Respect chosen")
        check(matches(shot, expected), "the selection frames are not around Pellar and Respect")
        log("Pellar and Respect chosen")

    def start_game(self, check_start_phase=True):
        """Clicks start; returns the first play screenshot after the start
        phase, and when the game started (wall time)."""
        s = self.s
        s.click(*centre(START_BUTTON))
        started = time.monotonic()
        s.park_pointer()
        if check_start_phase:
            shot = s.screenshot("start phase")
            # During the start phase the board is hidden under frame grey.
            hidden = shot.crop((30, 30, 150, 100)).getcolors(1 << 16)
            check(hidden and max(hidden)[1] == GREY, "the board is not hidden during the start phase")
            # Most of its 180 frames in game time, before any more screenshots
            # (each one is a picture for a loaded machine to encode).
            if s.frame_log:
                s.wait_frames(120)

        shot = s.wait_for_screen(self.board_readable, "the board after the start phase", timeout=60, pause=0.3)
        frame = self.frame_background()
        top = (456, 0, 640, 130)
        check(matches(shot, frame, top), "the score frame is not Pellar's picture")
        check(not matches(shot, self.art.over_black("frame1.png"), top), "Ivo's frame picture is shown for Pellar")
        # Respect shows no gauges under the time bar.
        check(matches(shot, frame, (470, 280, 630, 460)), "something is drawn under the time bar in Respect")
        return shot, started

    def play_moves(self, shot, count, score):
        """Clicks `count` empty cells that clear pieces; every click is checked
        on the board and the score. Returns the new score and screenshot."""
        s = self.s
        board = read_board(self.art, shot)
        for n in range(count):
            move = best_respect_move(board)
            check(move is not None, "no move left on the board")
            column, row, gone = move
            s.click(24 + 24 * column + 12, 24 + 24 * row + 12)
            s.park_pointer()
            before = [column[:] for column in board]
            seen = []

            def settled(image):
                # The click has been taken and its pops are over: a whole
                # board, not the one before, and the same on two screenshots
                # running (a pop caught on its last frame is not a cleared
                # cell yet).
                try:
                    now = read_board(self.art, image)
                except Failure:
                    seen.clear()
                    return False
                same = seen and seen[-1] == now
                seen[:] = [now]
                return now != before and same

            shot = s.wait_for_screen(settled, "the board after click %d" % (n + 1), timeout=30)
            after = read_board(self.art, shot)
            for c, r in gone:
                board[c][r] = 0
            check(after == board, "click %d on (%d, %d) did not clear exactly %s" % (n + 1, column, row, gone))
            score += 10 * len(gone)
            check(self.score_text_ok(shot, 480, 192, score, self.frame_background()),
                  "after click %d the score does not read %06d" % (n + 1, score))
            log("click on (%d, %d) cleared %d pieces, score %d" % (column, row, len(gone), score))
        return score, shot


# Twice real time: the start phase (3 s of game time) still leaves time to
# see the board hidden, and the whole game takes 40 s instead of 81.
SPEED = 2


def main(args):
    with Session(args, "play", speed=SPEED) as s:
        t = PlayThrough(s, ranked_line="UNRANKED")
        s.start_xvfb()
        s.start_server()
        # A rival in each list, so both lists are known before our game.
        s.register("Rival", 500, 0, 0)
        s.register("Rival2", 20, 0, 1)
        s.make_workdir(name=NAME)
        s.start_game()

        t.loading()
        t.to_title()
        t.open_start_page(0, 0)
        t.choose_pellar_respect()

        # A first game: a deal of 200 plain pieces, clicks on the board, P, Escape.
        shot, _ = t.start_game()
        board = read_board(t.art, shot)
        pieces = sum(1 for column in board for kind in column if kind)
        check(pieces == 200, "a Respect deal shows %d pieces, not 200" % pieces)
        check(all(kind not in (7, 9) for column in board for kind in column),
              "a Respect deal shows hazards or wild pieces")
        bar_at_start = t.time_bar(shot)
        first_score, shot = t.play_moves(shot, 3, 0)
        check(t.score_text_ok(shot, 480, 140, first_score, t.frame_background()),
              "the best score does not follow the score")
        # The bar loses a pixel every 32 frames: let more than that pass,
        # however slowly the machine runs the game.
        s.wait_frames(48)
        bar_later = t.time_bar(s.screenshot("the time bar later"))
        check(0 < bar_later < bar_at_start <= 144, "the time bar does not run down (%d then %d)"
              % (bar_at_start, bar_later))
        # A game that has scored asks first; Y leaves. Y must come in a frame
        # after the one that put the question up, over the board.
        def asking(shot):
            return not t.board_readable(shot) and not t.title_matches(shot)

        s.key("Escape")
        check(asking(t.wait_for(asking, "the question over the board")),
              "Escape in a game that has scored did not ask")
        s.key("y")
        s.park_pointer()
        s.wait_for_screen(t.title_matches, "title after Escape", timeout=30)
        check(not os.path.exists(os.path.join(s.workdir, "save.dat")), "Escape saved the game")

        # Ranking: the two lists from the server, list 0 then list 1.
        s.click(*centre(MENU[RANKING]))
        s.park_pointer()
        t.check_ranking(s.screenshot(), "rank1.png", [("Rival", 500, 0)], "Standard list before", timeout=30)
        s.click(*centre(FORWARD_ARROW))
        s.park_pointer()
        t.check_ranking(s.screenshot(), "rank2.png", [("Rival2", 20, 0)], "Respect list before", timeout=30)
        s.click(320, 240, button=3)
        s.park_pointer()
        s.wait_for_screen(t.title_matches, "menu again", timeout=30)

        # A whole game, to its end. The choices stay from the first game.
        t.open_start_page(PELLAR, RESPECT)
        shot, started = t.start_game()
        score, shot = t.play_moves(shot, 5, 0)
        # The game over writes save.dat: wait for that file, in frames of game
        # time, rather than take screenshots for a whole game.
        log("waiting for the end of the game (%.0f s from its start at full speed)"
            % s.game_seconds(GAME_FRAMES / 60))
        save = os.path.join(s.workdir, "save.dat")
        s.wait_while_playing(lambda: os.path.exists(save), "save.dat after the game", GAME_FRAMES)
        log("save.dat written %.0f s after the start, by frame %d" % (time.monotonic() - started, s.frames_logged()))

        def game_over(image):
            expected = t.art.text(t.art.over_black("gameover.png"), "%06d" % score, 420, 128)
            expected = t.art.text(expected, "TIME UP", 188 - (18 * 6 + 24) // 2, 138)
            # The first game was left with Escape, so this one is the mode's best.
            expected = t.art.text(expected, "NEW BEST!", 420, 164)
            return matches(image, expected)

        # save.dat is written as the game-over screen comes up.
        s.wait_for_screen(game_over, "game over with score %06d" % score, timeout=60, pause=0.5)
        with open(os.path.join(s.workdir, "save.dat"), "rb") as f:
            saved = f.read()
        best = max(first_score, score)
        check(saved == struct.pack("<ii", 0, best), "save.dat holds %s, expected best scores 0 and %d"
              % (saved.hex(), best))

        # REGISTER: the server has it, and the Ranking page shows it.
        s.click(*centre(REGISTER))
        s.park_pointer()

        def listed():
            status, answer = s.http_get("/product/qz41/ranking.cgi?mode=1")
            return (status, answer) if status != 200 or ",%s," % NAME in answer else None

        status, answer = s.wait_until(listed, "%s on the server's Respect list after REGISTER" % NAME, timeout=30)
        lines = answer.split("\n")
        check(status == 200 and lines[0] == "1,%s,%d,1" % (NAME, score) and lines[1] == "2,Rival2,20,0",
              "the server's Respect list after REGISTER is %r" % answer[:80])
        log("server lists %s" % lines[0])
        s.click(320, 240, button=3)
        s.park_pointer()
        s.wait_for_screen(t.title_matches, "title after game over", timeout=30)
        s.click(*centre(MENU[RANKING]))
        s.park_pointer()
        t.check_ranking(s.screenshot(), "rank1.png", [("Rival", 500, 0)], "Standard list after", timeout=30)
        s.click(*centre(FORWARD_ARROW))
        s.park_pointer()
        t.check_ranking(s.screenshot(), "rank2.png", [(NAME, score, PELLAR), ("Rival2", 20, 0)],
                        "Respect list with our score", timeout=30)

        with open("/proc/%d/status" % s.game.pid) as f:
            peak = [line.split()[1] for line in f if line.startswith("VmHWM:")]
        log("peak resident memory of the game so far: %.1f MiB" % (int(peak[0]) / 1024))

        # QUIT from the menu: an orderly end.
        s.click(320, 240, button=3)
        s.park_pointer()
        s.wait_for_screen(t.title_matches, "menu before QUIT", timeout=30)
        s.click(*centre(MENU[QUIT]))
        code = s.wait_exit(30)
        check(code == 0, "QUIT ended the game with exit code %d" % code)
        log("QUIT: exit code 0 after %.0f s" % (time.monotonic() - s.game_started))


if __name__ == "__main__":
    run(main)
