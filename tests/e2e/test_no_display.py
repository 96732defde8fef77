#!/usr/bin/python3
"""The real game started where no display answers, as from an SSH session or
a broken desktop session:

- DISPLAY and WAYLAND_DISPLAY unset, or DISPLAY naming an X server that is
  not there, and no SDL_VIDEODRIVER: the game says "no display" with SDL's
  reason on standard error, hands the same text to notify-send, and ends
  with exit code -1 within a few seconds instead of running unseen;
- a bad config.txt changes nothing about that;
- a driver asked for by name (dummy) still runs, and a bad config.txt then
  still reaches the player on standard error, with exit code -1."""

import os
import random
import shutil
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Session, check, log, run  # noqa: E402

NAME_ERROR = "設定ファイルに登録されているNameに使用できない文字が含まれています。"


def absent_display():
    rng = random.Random()
    while True:
        number = rng.randint(400, 899)
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number


def fake_notify_send(folder):
    """A notify-send that writes its arguments, one a line, to a file."""
    bin_dir = os.path.join(folder, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    record = os.path.join(folder, "notified.txt")
    script = os.path.join(bin_dir, "notify-send")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s'\n" % record)
    os.chmod(script, stat.S_IRWXU)
    return bin_dir, record


def run_game(session, workdir, env, timeout):
    binary = os.path.join(session.build, "korvamoss")
    started = time.monotonic()
    try:
        result = subprocess.run([binary], cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError("still running after %d s" % timeout)
    return result.returncode, result.stderr.decode("utf-8", "replace"), time.monotonic() - started


def base_env(bin_dir):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY"):
        env.pop(name, None)
    env["SDL_AUDIODRIVER"] = "dummy"
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    return env


def main(args):
    with Session(args, "nodisplay") as session:
        good = session.make_workdir(ranking=False)
        bad = os.path.join(session.scratch, "bad")
        session.workdir = None
        shutil.copytree(good, bad)
        with open(os.path.join(bad, "config.txt"), encoding="utf-8") as f:
            text = f.read()
        with open(os.path.join(bad, "config.txt"), "w", encoding="utf-8") as f:
            f.write(text.replace('Name : "Tester9";', 'Name : "bad!";'))
        bin_dir, record = fake_notify_send(session.scratch)

        cases = [
            ("DISPLAY unset", good, {}),
            ("DISPLAY unset, bad config.txt", bad, {}),
            ("DISPLAY naming no server", good, {"DISPLAY": absent_display()}),
        ]
        for what, workdir, extra in cases:
            if os.path.exists(record):
                os.unlink(record)
            env = base_env(bin_dir)
            env.update(extra)
            try:
                code, err, took = run_game(session, workdir, env, 10)
            except AssertionError as e:
                check(False, "%s: the game ran unseen, %s" % (what, e))
            log("%s: exit %d after %.2f s; stderr %r" % (what, code, took, err.strip()))
            check(code == 255, "%s: exit code %d, not -1" % (what, code))
            check(took < 5, "%s: took %.1f s to give up" % (what, took))
            check("no display: " in err, "%s: no 'no display' on standard error: %r" % (what, err))
            reason = err.split("no display: ", 1)[1].strip()
            check(len(reason) > 0 and "x11" in reason.lower(),
                  "%s: SDL's reason missing after 'no display': %r" % (what, reason))
            check(NAME_ERROR not in err, "%s: got as far as reading config.txt" % what)
            check(os.path.exists(record), "%s: notify-send was not run" % what)
            with open(record, encoding="utf-8") as f:
                notified = f.read()
            check("no display: " + reason in notified, "%s: notification says %r" % (what, notified))

        # Asked for by name, the dummy driver still runs the game; the config
        # error cannot be shown in a box and goes to standard error.
        env = base_env(bin_dir)
        env["SDL_VIDEODRIVER"] = "dummy"
        # The game's own words: under a Japanese locale (any other gets English).
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)
        env["LANG"] = "ja_JP.UTF-8"
        try:
            code, err, took = run_game(session, bad, env, 30)
        except AssertionError as e:
            check(False, "dummy driver, bad config.txt: %s" % e)
        log("dummy driver, bad config.txt: exit %d after %.2f s; stderr %r" % (code, took, err.strip()))
        check(code == 255, "dummy driver, bad config.txt: exit code %d, not -1" % code)
        check(NAME_ERROR in err, "dummy driver, bad config.txt: the error is not on standard error: %r" % err)
        check("no display" not in err, "dummy driver was refused")


if __name__ == "__main__":
    run(main)
