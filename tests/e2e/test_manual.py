#!/usr/bin/python3
"""The manual pages say what the programs do: the game's page names every
way to play (keyboard, pad, F11, Alt+Return) and every option its --help
lists; --help and --version end with 0; the server's page gives the same
--threads defaults as korvamoss-server --help."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import check, log, run  # noqa: E402


def rendered(path):
    out = subprocess.run(["man", "-l", path], capture_output=True, text=True, timeout=60,
                         env=dict(os.environ, MANWIDTH="200", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8"))
    check(out.returncode == 0, "man cannot render %s: %s" % (path, out.stderr))
    return re.sub(".\b", "", out.stdout)


def ranges(text):
    return sorted(re.findall(r"(\d+) to (\d+)", text))


def main(args):
    pages = os.path.join(args.source_dir, "packaging", "man")
    game = rendered(os.path.join(pages, "korvamoss.6"))
    for word in ("Return", "Space", "Escape", "Backspace", "Arrow keys", "pad", "F11", "Alt+Return", "--help",
                 "--version", "--replay"):
        check(word in game, "the game's manual does not mention %s" % word)

    binary = os.path.join(args.build_dir, "korvamoss")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    helped = subprocess.run([binary, "--help"], capture_output=True, text=True, timeout=30, env=env)
    check(helped.returncode == 0, "korvamoss --help exits with %d" % helped.returncode)
    for option in re.findall(r"--[a-z-]+", helped.stdout):
        check(option in game, "--help lists %s, the manual does not" % option)
    version = subprocess.run([binary, "--version"], capture_output=True, text=True, timeout=30, env=env)
    check(version.returncode == 0 and re.match(r"korvamoss \d+\.\d+", version.stdout),
          "korvamoss --version: %d %r" % (version.returncode, version.stdout))
    log(version.stdout.strip())

    server = rendered(os.path.join(pages, "korvamoss-server.8"))
    # The options' section, past the synopsis.
    manual_threads = server[server.rindex("--threads N"):]
    manual_threads = manual_threads[:manual_threads.index("--trust-proxy")]
    usage = subprocess.run([os.path.join(args.build_dir, "server", "korvamoss-server"), "--help"],
                           capture_output=True, text=True, timeout=30)
    text = usage.stdout + usage.stderr
    help_threads = text[text.index("--threads N "):]
    help_threads = help_threads[:help_threads.index("--trust-proxy ADDRESS ")]
    log("--threads defaults: manual %s, --help %s" % (ranges(manual_threads), ranges(help_threads)))
    check(ranges(help_threads) and ranges(manual_threads) == ranges(help_threads),
          "the server's manual and --help give different --threads defaults")


if __name__ == "__main__":
    run(main)
