#!/usr/bin/python3
"""Idle CPU on the title at 1x and at 2x, beside a peer, in one run.

  /usr/bin/python3 bench/idle_cpu.py --build-dir BUILD [--idle 30] [--peer /usr/games/swell-foop]

One private Xvfb of 1920x1080 (so 2x, the default there, fits), no window
manager. Each program is started, left 5 s to reach its first screen (the
game's title takes about 1.5 s), then its share of one core is read from
/proc/PID/stat over --idle seconds while nobody touches it. The game runs
from a scratch copy of game/ with WindowScale 1, then with WindowScale 2;
the peer (GNOME's swell-foop by default, GTK 4) with an in-memory settings
back end. Needs xvfb."""

import argparse
import os
import shutil
import signal
import subprocess
import tempfile
import time

from desktop_figures import TICK, cpu_ticks, start_xvfb


def idle_share(argv, cwd, env, idle):
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        time.sleep(5)
        if proc.poll() is not None:
            raise SystemExit("%s ended at start-up (%s)" % (argv[0], proc.returncode))
        c0, w0 = cpu_ticks(proc.pid), time.monotonic()
        time.sleep(idle)
        c1, w1 = cpu_ticks(proc.pid), time.monotonic()
        return 100.0 * (c1 - c0) / TICK / (w1 - w0)
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--idle", type=float, default=30)
    parser.add_argument("--peer", default="/usr/games/swell-foop")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    scratch = tempfile.mkdtemp(prefix="korva-idle-")
    log = open(os.path.join(scratch, "xvfb.log"), "w")
    xvfb, display = start_xvfb(log, "1920x1080")
    try:
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
        env.pop("SDL_VIDEODRIVER", None)
        rows = []
        for scale in (1, 2):
            work = os.path.join(scratch, "game%d" % scale)
            shutil.copytree(os.path.join(args.source_dir, "game"), work)
            with open(os.path.join(work, "config.txt"), "a", encoding="utf-8") as f:
                f.write("\nWindowScale : %d;\n" % scale)
            rows.append(("KORVAMOSS title, %dx (%dx%d)" % (scale, 640 * scale, 480 * scale),
                         idle_share([os.path.join(build, "korvamoss")], work, env, args.idle)))
        if os.access(args.peer, os.X_OK):
            peer_env = dict(env, GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1", HOME=scratch)
            rows.append((os.path.basename(args.peer) + ", new game", idle_share([args.peer], scratch, peer_env,
                                                                                  args.idle)))
        else:
            rows.append((os.path.basename(args.peer) + " (not installed)", float("nan")))
        print("display %s (1920x1080, no window manager), idle measured over %.0f s each" % (display, args.idle))
        for name, share in rows:
            print("  %-40s %5.1f %% of one core" % (name, share))
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
