#!/usr/bin/python3
"""KORVAMOSS's start-up, idle CPU and memory under one private Xvfb.

  /usr/bin/python3 bench/desktop_figures.py --build-dir BUILD [--runs 5] [--idle 30]

Measured from outside: time from starting the process to its window being
mapped and visible (polled every 5 ms), then the share of one core it uses
while idle on its title (from /proc/PID/stat over --idle seconds, starting
5 s after the window appeared), and its peak resident memory (VmHWM). Also
timed from inside with bench/startup_probe: first presented frame and
hand-over to the title. Needs xvfb and xdotool."""

import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

TICK = os.sysconf("SC_CLK_TCK")


def start_xvfb(log, size="1024x768"):
    for _ in range(30):
        n = random.randint(400, 899)
        if os.path.exists("/tmp/.X%d-lock" % n):
            continue
        proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", size + "x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=log)
        for _ in range(500):
            if os.path.exists("/tmp/.X11-unix/X%d" % n) or proc.poll() is not None:
                break
            time.sleep(0.01)
        if proc.poll() is None:
            return proc, ":%d" % n
    raise SystemExit("Xvfb did not start")


def visible(env, name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=env,
                         capture_output=True, text=True).stdout
    return bool(out.split())


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def peak_rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def run_program(argv, cwd, env, name, idle):
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = None
    while time.monotonic() - t0 < 30:
        if visible(env, name):
            shown = time.monotonic() - t0
            break
        time.sleep(0.005)
    result = {"window": shown}
    if shown is not None and idle > 0:
        time.sleep(5)
        c0, w0 = cpu_ticks(proc.pid), time.monotonic()
        time.sleep(idle)
        c1, w1 = cpu_ticks(proc.pid), time.monotonic()
        result["cpu"] = 100.0 * (c1 - c0) / TICK / (w1 - w0)
        result["rss"] = peak_rss_mib(proc.pid)
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=30)
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    scratch = tempfile.mkdtemp(prefix="korva-compare-")
    log = open(os.path.join(scratch, "xvfb.log"), "w")
    xvfb, display = start_xvfb(log)
    try:
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
        env.pop("SDL_VIDEODRIVER", None)
        work = os.path.join(scratch, "game")
        shutil.copytree(os.path.join(args.source_dir, "game"), work)
        results = {"korvamoss": []}
        probe = []
        for run in range(args.runs):
            idle = args.idle if run == 0 else 0  # the idle figures once, start-up every run
            results["korvamoss"].append(run_program([os.path.join(build, "korvamoss")], work, env, "^KORVAMOSS$", idle))
            t0 = time.monotonic()
            out = subprocess.run([os.path.join(build, "bench", "startup_probe"), "%.6f" % t0], cwd=work, env=env,
                                 capture_output=True, text=True, timeout=60).stdout
            probe.append(out.strip())
        print("display %s, %d runs, idle measured over %.0f s" % (display, args.runs, args.idle))
        for name, rows in results.items():
            shown = [r["window"] * 1000 for r in rows if r["window"] is not None]
            print("%-10s window visible after: median %.0f ms (min %.0f, max %.0f); idle cpu %.1f%% of one core; "
                  "peak resident %.0f MiB" % (name, statistics.median(shown), min(shown), max(shown),
                                              rows[0].get("cpu", float("nan")), rows[0].get("rss", float("nan"))))
        print("korvamoss from inside (startup_probe):")
        for line in probe:
            print("  " + line)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
