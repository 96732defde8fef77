#!/usr/bin/python3
"""The window comes back where the player left it, frame and all:

- under a window manager that puts a title bar and borders round it
  (openbox), a window the player moved comes back exactly where they moved
  it, three starts in a row, and its frame stays wholly on the 1920x1080
  screen; a place kept without its frame (an older file) is still found,
  and one whose title bar would be off the screen is not used;
- under a bare X server (no window manager, no frame) the same holds.

Each start is ended with the window's close button (WM_DELETE_WINDOW)."""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Session, check, log, run  # noqa: E402

SCREEN_W, SCREEN_H = 1920, 1080


def frame_extents(s):
    """(left, right, top, bottom) the window manager drew round the window,
    or zeros where there is none."""
    out = subprocess.run(["xprop", "-display", s.display, "-id", s.window, "_NET_FRAME_EXTENTS"],
                         capture_output=True, text=True, timeout=10).stdout
    if "=" not in out:
        return (0, 0, 0, 0)
    return tuple(int(v) for v in out.split("=")[1].replace(",", " ").split())


def inside(s):
    """(x, y, w, h) of the window's inside on the screen. xdotool's own
    geometry counts a reparenting window manager's frame offset twice."""
    out = subprocess.run(["xwininfo", "-display", s.display, "-id", s.window], capture_output=True, text=True,
                         timeout=10).stdout
    values = {}
    for line in out.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
            int(values["Height"]))


def settled_geometry(s, what, framed):
    """The window's inside (x, y, w, h) once it has stopped moving for half
    a second (and, under a window manager, once it is framed)."""
    deadline = time.monotonic() + 15
    last, since = None, time.monotonic()
    while True:
        check(s.game.poll() is None, "%s: the game ended (%s)" % (what, s.game.returncode))
        got = inside(s)
        extents = frame_extents(s)
        if got != last:
            last, since = got, time.monotonic()
        elif time.monotonic() - since >= 0.5 and (not framed or any(extents)):
            log("%s: inside at %d,%d size %dx%d, frame %s" % ((what,) + got + (extents,)))
            return got, extents
        check(time.monotonic() < deadline, "%s: the window does not settle (last %s)" % (what, last))
        time.sleep(0.05)


def whole_on_screen(geometry, extents, what):
    x, y, w, h = geometry
    left, right, top, bottom = extents
    check(x - left >= 0 and y - top >= 0 and x + w + right <= SCREEN_W and y + h + bottom <= SCREEN_H,
          "%s: the window with its frame %s runs off the screen at %s" % (what, extents, geometry))


def close(s):
    xclose = os.path.join(s.build, "tools", "xclose")
    sent = subprocess.run([xclose, s.window], env=s.env(), capture_output=True, text=True, timeout=10)
    check(sent.returncode == 0, "xclose failed: %s" % sent.stderr.strip())
    code = s.wait_exit(10)
    check(code == 0, "closing the window ended the game with %d" % code)


def start_openbox(s):
    check(shutil.which("openbox"), "openbox is not installed (Debian package openbox)")
    home = os.path.join(s.scratch, "wm-home")
    os.makedirs(home, exist_ok=True)
    proc = subprocess.Popen(["openbox", "--sm-disable"], env=s.env(HOME=home, XDG_CONFIG_HOME=home),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(s.scratch, "openbox.log"), "w"))
    s.procs.append(proc)
    # Running once the root window names a supporting window manager.
    deadline = time.monotonic() + 15
    while True:
        check(proc.poll() is None, "openbox ended at start-up (%s)" % proc.returncode)
        out = subprocess.run(["xprop", "-display", s.display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                             capture_output=True, text=True, timeout=10).stdout
        if "window id" in out:
            log("openbox manages the screen")
            return proc
        check(time.monotonic() < deadline, "openbox did not take the screen")
        time.sleep(0.05)


def three_starts(s, framed, label):
    s.start_game()
    first, extents = settled_geometry(s, label + ", first start", framed)
    whole_on_screen(first, extents, label + ", first start")
    if framed:
        check(any(extents), "openbox drew no frame round the window")
    # The player puts it near the top left corner, frame included, at a
    # place no centring would choose.
    left, _, top, _ = extents
    s.xdotool("windowmove", s.window, "37", "23")
    moved, extents = settled_geometry(s, label + ", moved by the player", framed)
    check(moved != first, "%s: the window could not be moved" % label)
    whole_on_screen(moved, extents, label + ", moved")
    close(s)
    for start in (2, 3, 4):
        s.start_game()
        got, got_extents = settled_geometry(s, "%s, start %d" % (label, start), framed)
        whole_on_screen(got, got_extents, "%s, start %d" % (label, start))
        check(got == moved, "%s, start %d: the window is at %s, not where it was left, %s (frame %s)"
              % (label, start, got, moved, got_extents))
        if start == 4:
            s.keep(s.grab_screen(), "window-place-" + label.replace(" ", "-"))
        close(s)


def main(args):
    with Session(args, "winplace") as s:
        s.start_xvfb("%dx%d" % (SCREEN_W, SCREEN_H))
        s.wait_display_answers()
        s.make_workdir(ranking=False)
        openbox = start_openbox(s)
        three_starts(s, True, "openbox")
        remembered = os.path.join(s.workdir, "remembered.txt")

        # A file kept before the frame was remembered: the inside still
        # comes back where it was.
        with open(remembered, "w") as f:
            f.write("window 100 100 1280 960\n")
        s.start_game()
        got, extents = settled_geometry(s, "openbox, no frame remembered", True)
        check(got == (100, 100, 1280, 960), "with no frame remembered the window is at %s, not 100,100" % (got,))
        close(s)

        # An inside that fits but whose title bar would be above the screen
        # is not put back there: the window is centred instead.
        with open(remembered, "w") as f:
            f.write("window 300 10 1280 960\nframe 1 20 1 5\n")
        s.start_game()
        got, extents = settled_geometry(s, "openbox, title bar off the screen", True)
        whole_on_screen(got, extents, "openbox, title bar off the screen")
        close(s)

        openbox.terminate()
        openbox.wait(timeout=10)
        os.remove(os.path.join(s.workdir, "remembered.txt"))
        three_starts(s, False, "no window manager")


if __name__ == "__main__":
    run(main)
