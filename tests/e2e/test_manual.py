#!/usr/bin/python3
"""The manual pages say what the programs do: the game's page names every
way to play (keyboard, pad, F11, Alt+Return) and every option its --help
lists; --help and --version end with 0; the server's and the operator
tool's pages name exactly the options (and commands) their --help lists,
which the programs print from the tables they parse with, and the server's
page gives the same --threads defaults as korvamoss-server --help."""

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


def section(page, heading, following):
    """The text of a rendered manual page from its heading to the next."""
    start = page.index("\n" + heading + "\n") + len(heading) + 2
    ends = [page.find("\n" + h + "\n", start) for h in following]
    return page[start:min([e for e in ends if e >= 0] + [len(page)])]


def options(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*[a-z]", text))


def same_options(program, page, help_text, headings, following):
    manual = set()
    for heading in headings:
        manual |= options(section(page, heading, following))
    helped = options(help_text)
    check(helped - manual == set(), "%s --help has %s, its manual page does not" % (program, sorted(helped - manual)))
    check(manual - helped == set(), "%s's manual page has %s, --help does not" % (program, sorted(manual - helped)))
    log("%s: %d options, the same in --help and the manual" % (program, len(helped)))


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
    headings = ("SYNOPSIS", "OPTIONS")
    following = ("DESCRIPTION", "OPTIONS", "COMMANDS", "SIGNALS", "FILES", "EXIT STATUS", "SEE ALSO")
    same_options("korvamoss-server", server, usage.stdout, headings, following)

    admin = rendered(os.path.join(pages, "korvamoss-admin.8"))
    helped = subprocess.run([os.path.join(args.build_dir, "server", "korvamoss-admin"), "--help"],
                            capture_output=True, text=True, timeout=30)
    check(helped.returncode == 0, "korvamoss-admin --help exits with %d" % helped.returncode)
    same_options("korvamoss-admin", admin, helped.stdout, headings, following)
    # Each command the tool takes is a heading of the manual's list.
    commands = section(admin, "COMMANDS", following)
    listed = set(re.findall(r"^  ([a-z][a-z-]*)", helped.stdout[helped.stdout.index("commands:"):], re.M))
    described = set(re.findall(r"^       ([a-z][a-z-]*)", commands, re.M))
    check(listed and listed <= described, "korvamoss-admin --help has commands %s its manual page does not"
          % sorted(listed - described))
    check(ranges(help_threads) and ranges(manual_threads) == ranges(help_threads),
          "the server's manual and --help give different --threads defaults")


if __name__ == "__main__":
    run(main)
