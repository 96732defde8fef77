#!/usr/bin/python3
"""The game's window on a real (virtual) 1920x1080 desktop:

- it opens at the largest whole scale that fits: 1280x960, centred, inside
  the screen;
- resized to 1000x700 it shows the picture at 1x in the middle with black
  bars, and the pointer is mapped back: a pointer over START in the picture
  lights START;
- closed and started again it comes back where and as large as it was;
- WindowScale : 4 is cut to the 2 that fits, with a line on standard error,
  and the window is centred again at its new size."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Failure, Session, check, log, matches, run  # noqa: E402
from test_play_through import MENU, START, centre, PlayThrough  # noqa: E402

SCREEN_W, SCREEN_H = 1920, 1080


def wait_geometry(s, want, what, timeout=30):
    deadline = time.monotonic() + timeout
    while True:
        got = s.geometry()
        if got == want:
            log("%s: window at %d,%d size %dx%d" % ((what,) + got))
            return got
        check(time.monotonic() < deadline, "%s: the window is at %s, not %s" % (what, got, want))
        time.sleep(0.1)


def close(s):
    xclose = os.path.join(s.build, "tools", "xclose")
    sent = subprocess.run([xclose, s.window], env=s.env(), capture_output=True, text=True, timeout=10)
    check(sent.returncode == 0, "xclose failed: %s" % sent.stderr.strip())
    code = s.wait_exit(30)
    check(code == 0, "closing the window ended the game with %d" % code)


def main(args):
    with Session(args, "winsize") as s:
        t = PlayThrough(s)
        s.start_xvfb("%dx%d" % (SCREEN_W, SCREEN_H))
        s.make_workdir(ranking=False)
        s.start_game()
        s.focus()

        # 2x fits 1080 lines, 3x (1440) does not; centred on the screen.
        x, y, w, h = wait_geometry(s, ((SCREEN_W - 1280) // 2, (SCREEN_H - 960) // 2, 1280, 960), "first start")
        check(0 <= x and 0 <= y and x + w <= SCREEN_W and y + h <= SCREEN_H, "the window runs off the screen")
        t.to_title()
        s.keep(s.grab_screen(), "window-1920x1080-opens-at-2x")

        # The player makes it 1000x700: 1x, picture in the middle, black bars.
        s.xdotool("windowsize", s.window, "1000", "700")
        wait_geometry(s, (x, y, 1000, 700), "resized")
        bar_x, bar_y = (1000 - 640) // 2, (700 - 480) // 2
        # The pointer over START in the picture, in window pixels: the game
        # must see it on START (lit), and the game's own picture is 640x480.
        sx, sy = centre(MENU[START])
        s.move(bar_x + sx, bar_y + sy)
        shot = t.wait_for(lambda shot: not t.title_matches(shot), "START lit")
        check(not t.title_matches(shot), "START is not lit: the pointer was not mapped back through the bars")
        log("START lit with the pointer over it in the resized window")
        s.park_pointer()
        check(t.title_matches(t.wait_for(t.title_matches, "START unlit")),
              "with the pointer away the title is not as shipped")
        s.move(bar_x + sx, bar_y + sy)
        # The game's own picture first: X delivers the motion before the key,
        # so the saved frame has START lit. The grab of the screen is then
        # taken until it shows that frame, because a loaded machine may
        # present it a little later than the file is written.
        game = s.screenshot().convert("RGB")
        deadline = time.monotonic() + 30
        while True:
            screen = s.grab_screen()
            window = screen.crop((x, y, x + 1000, y + 700))
            picture = window.crop((bar_x, bar_y, bar_x + 640, bar_y + 480))
            # Below the bobbing logo and the lit START, and above the line
            # that confirms a screenshot, the screen stands still.
            if matches(picture, game, (0, 270, 640, 410)):
                break
            if time.monotonic() >= deadline:
                s.keep(screen, "window-resized-1000x700-not-the-game-picture")
                s.keep(game, "window-resized-1000x700-game-screenshot")
                check(False, "the picture inside the bars is not the game's screen at 1x")
            time.sleep(0.2)
        s.keep(screen, "window-resized-1000x700-bars-and-pointer-on-start")
        for name, box in (("left bar", (0, 0, bar_x, 700)), ("top bar", (0, 0, 1000, bar_y)),
                          ("right bar", (bar_x + 640, 0, 1000, 700)), ("bottom bar", (0, bar_y + 480, 1000, 700))):
            colours = window.crop(box).getcolors(1 << 20)
            check(colours == [(colours[0][0], (0, 0, 0))], "the %s is not all black" % name)
        log("1x picture at (%d, %d) inside black bars; the pointer reaches START through them" % (bar_x, bar_y))

        # Closed and started again: where and as large as it was.
        close(s)
        with open(os.path.join(s.workdir, "remembered.txt")) as f:
            kept = f.read()
        check("window %d %d 1000 700\n" % (x, y) in kept, "remembered.txt holds %r" % kept)
        s.start_game()
        wait_geometry(s, (x, y, 1000, 700), "second start")
        close(s)

        # WindowScale 4 does not fit 1080 lines: 2, said on standard error,
        # centred at its new size although the last run left it at 1000x700.
        with open(os.path.join(s.workdir, "config.txt"), "a", encoding="utf-8") as f:
            f.write("\nWindowScale : 4;\n")
        s.start_game()
        wait_geometry(s, ((SCREEN_W - 1280) // 2, (SCREEN_H - 960) // 2, 1280, 960), "WindowScale 4")
        said = "WindowScale 4 does not fit this display (1920x1080 usable); using 2"
        try:
            s.wait_until(lambda: said in s.game_output(), "the word on standard error", timeout=30)
        except Failure:
            pass  # told below, with what the game did say
        output = s.game_output()
        check(said in output, "no word on standard error about the cut scale: %r" % output)
        s.focus()
        t.to_title()
        s.keep(s.grab_screen(), "window-scale-4-cut-to-2")
        close(s)


if __name__ == "__main__":
    run(main)
