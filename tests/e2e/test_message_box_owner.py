#!/usr/bin/python3
"""A message box whose caption is empty (a broken config.txt script) under
its own Xvfb, read with xwininfo and xprop as a window manager would:

- it is titled "KORVAMOSS" (WM_NAME and _NET_WM_NAME), never left unnamed;
- it is transient for the game's window (WM_TRANSIENT_FOR), so the desktop
  keeps it above the game and groups the two;
- Escape dismisses it and the game ends with -1."""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Session, check, log, run  # noqa: E402
from test_message_box import wait_drawn  # noqa: E402


def top_windows(display):
    """(id, name) of the root's children, as xwininfo lists them."""
    out = subprocess.run(["xwininfo", "-root", "-children", "-display", display], capture_output=True, text=True,
                         timeout=20).stdout
    found = []
    for line in out.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) "(.*)":', line)
        if m:
            found.append((int(m.group(1), 16), m.group(2)))
    return found


def prop(display, window, name):
    out = subprocess.run(["xprop", "-display", display, "-id", str(window), name], capture_output=True, text=True,
                         timeout=20).stdout.strip()
    return out


def main(args):
    with Session(args, "boxowner") as s:
        s.start_xvfb()
        s.wait_display_answers()
        s.make_workdir(ranking=False)
        with open(os.path.join(s.workdir, "config.txt"), "a", encoding="utf-8") as f:
            f.write("\nBGMVolume : ;\n")  # not a script: the interpreter's own error, with no caption
        env = s.env(SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11")
        s.game_log = open(os.path.join(s.scratch, "game.log"), "w")
        game = subprocess.Popen([os.path.join(s.build, "korvamoss")], cwd=s.workdir, env=env,
                                stdin=subprocess.DEVNULL, stdout=s.game_log, stderr=subprocess.STDOUT,
                                start_new_session=True)
        s.procs.append(game)
        s.game = game

        box = owner = None
        deadline = time.monotonic() + 60
        while box is None:
            check(game.poll() is None, "the game ended (%s) before showing the box" % game.returncode)
            check(time.monotonic() < deadline, "no box transient for the game window appeared: %s"
                  % top_windows(s.display))
            windows = top_windows(s.display)
            ids = {window for window, _ in windows}
            for window, name in windows:
                transient = prop(s.display, window, "WM_TRANSIENT_FOR")
                m = re.search(r"window id # (0x[0-9a-f]+)", transient)
                # Owned by another of the top windows (SDL marks its own
                # windows transient for the root, which owns nothing).
                if m and int(m.group(1), 16) in ids:
                    box, owner = window, int(m.group(1), 16)
            time.sleep(0.1)
        names = dict(top_windows(s.display))
        log("box 0x%x (%r), transient for 0x%x (%r)" % (box, names.get(box), owner, names.get(owner)))
        check(names.get(owner) == "KORVAMOSS", "the box's owner is not the game window")
        wm_name = prop(s.display, box, "WM_NAME")
        net_name = prop(s.display, box, "_NET_WM_NAME")
        log(wm_name)
        log(net_name)
        check(wm_name.endswith('= "KORVAMOSS"'), "the box's WM_NAME is not KORVAMOSS: %s" % wm_name)
        check(net_name.endswith('= "KORVAMOSS"'), "the box's _NET_WM_NAME is not KORVAMOSS: %s" % net_name)

        # Keys reach the box once it is painted and its own loop runs.
        wait_drawn(s.display, box)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(box)], env=s.env(), capture_output=True, timeout=20)
        s.xdotool("key", "Escape")
        try:
            code = game.wait(timeout=30)
        except subprocess.TimeoutExpired:
            check(False, "Escape did not dismiss the box")
        check(code == 255, "exit code %d, not -1" % code)


if __name__ == "__main__":
    run(main)
