#!/usr/bin/python3
"""The browser build in headless Chromium, served by the real ranking server
(--web-root) on loopback:

1. the first start asks for the Name on the page, refuses a bad one with the
   config file's own message in the browser's language (English), and the page then reaches the title (checked
   against the shipped art);
2. clicks through the real page (menu, Start page) start a game, whose board
   is read off the canvas;
3. the scene bot (bot.html) plays a whole ranked game in the page: the
   server that served it deals a ticket for the player's key (Ed25519, made
   and used by libsodium in the page), the game is dealt from it, and its
   signed replay is verified at REGISTER; the server, listing verified
   scores only, ranks it;
4. after a reload, save.dat and config.txt are still there (IndexedDB), and
   the Name is not asked again.

Screenshots of the title and of the game are left in the output folder."""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.request

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from cdp import Browser, find_chromium  # noqa: E402
from e2e_support import Art, Failure, check, log, matches, mean_difference  # noqa: E402

MENU_START = (507, 240)          # centre of the title's first menu entry
START_BUTTON = (320, 315)        # the Start page's start button
PARKED = (630, 470)              # off the board and off every button
# The page's own words: there is no settings file in a browser.
BAD_NAME_MESSAGE = "A name cannot hold: \u201c!\u201d Use 1 to 8 letters or digits (0-9, a-z, A-Z)."
NAME_QUESTION = "Enter your player name. It is shown in the ranking. 1 to 8 letters or digits (0-9, a-z, A-Z)."
NAME = "WebTest1"
HOME = "/home/web_user"
SAVE = HOME + "/.local/share/korvamoss/save.dat"
CONFIG = HOME + "/.config/korvamoss/config.txt"
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"
# As far as the server can tell, the bot's game took this long.
PLAYED_SECONDS = 300


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", required=True, help="folder built by scripts/web --bot")
    parser.add_argument("--server", required=True, help="korvamoss-server binary")
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--out", help="where screenshots and logs go (default: a scratch folder)")
    return parser.parse_args()


class Server:
    """The ranking server, dealing ranked games and listing only verified
    scores. Its calendar clock is the real one shifted by the seconds in a
    file (libfaketime reads it at every call): the bot's game takes seconds,
    and a replay sent sooner than the game could have been played is refused."""

    def __init__(self, binary, web, folder):
        self.log_path = os.path.join(folder, "server.log")
        self._log = open(self.log_path, "wb")
        secret = os.path.join(folder, "ticket.secret")
        with open(secret, "wb") as f:
            f.write(bytes((k * 37 + 11) % 256 for k in range(32)))
        os.chmod(secret, 0o600)
        self.clock = os.path.join(folder, "server-clock")
        self.shift_clock(0)
        env = dict(os.environ, LD_PRELOAD=FAKETIME, FAKETIME_TIMESTAMP_FILE=self.clock, FAKETIME_NO_CACHE="1",
                   FAKETIME_DONT_FAKE_MONOTONIC="1")
        self.proc = subprocess.Popen(
            [binary, "--port", "0", "--bind", "127.0.0.1", "--db", os.path.join(folder, "ranking.db"),
             "--web-root", web, "--ticket-secret", secret, "--verified-only"],
            stdout=self._log, stderr=subprocess.STDOUT, env=env)
        self.port = None
        deadline = time.monotonic() + 20
        while self.port is None and time.monotonic() < deadline:
            time.sleep(0.1)
            with open(self.log_path, "rb") as f:
                found = re.search(r"listening on http://\S+:(\d+) ", f.read().decode(errors="replace"))
                if found:
                    self.port = int(found.group(1))
        check(self.port is not None, "the server did not come up: " + open(self.log_path).read())

    def shift_clock(self, seconds):
        with open(self.clock, "w") as f:
            f.write("%+d" % seconds)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def get(self, path):
        with urllib.request.urlopen(self.url(path), timeout=5) as answer:
            return answer.read()

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=15)
        except Exception:
            self.proc.kill()
            self.proc.wait()
        self._log.close()


class BrowserTest:
    def __init__(self, args, out):
        self.args = args
        self.out = out
        self.art = Art(os.path.join(args.source_dir, "game", "data"))
        self.server = Server(args.server, args.web, out)
        self.browser = Browser(find_chromium(), os.path.join(out, "chromium.log"))
        self.browser.open_page()
        self.canvas = None

    def close(self):
        self.browser.close()
        self.server.stop()

    # -- the canvas
    def canvas_box(self):
        rect = self.browser.evaluate(
            "(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
            " return [r.left, r.top, r.width, r.height]; })()")
        check(rect and rect[2] >= 640 and rect[3] >= 480, "no 640x480 canvas on the page: %r" % (rect,))
        return rect

    def shot(self, label=None):
        x, y, w, h = self.canvas_box()
        png = self.browser.screenshot((x, y, w, h))
        from io import BytesIO
        image = Image.open(BytesIO(png)).convert("RGB")
        if image.size != (640, 480):
            image = image.resize((640, 480), Image.NEAREST)
        if label:
            image.save(os.path.join(self.out, label + ".png"))
        return image

    def click_screen(self, point):
        x, y, w, h = self.canvas_box()
        self.browser.click(x + point[0] * w / 640, y + point[1] * h / 480)

    def move_screen(self, point):
        x, y, w, h = self.canvas_box()
        self.browser.mouse("mouseMoved", x + point[0] * w / 640, y + point[1] * h / 480, "none")

    def wait_screen(self, predicate, what, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            image = self.shot()
            if predicate(image):
                return image
            time.sleep(0.25)
        self.shot("failed-" + what.replace(" ", "-"))
        raise Failure("the page never showed %s; console:\n%s" % (what, "\n".join(self.browser.console()[-30:])))

    def title_shown(self, image):
        return any(matches(image, self.art.over_black("title.png", ("logo.png", (0, d)))) for d in range(-8, 9))

    def read_cells(self, image):
        """(cells that match a shipped tile, how many of those hold a piece)."""
        matched = pieces = 0
        for column in range(18):
            for row in range(18):
                x, y = 24 + 24 * column, 24 + 24 * row
                got = image.crop((x + 2, y + 2, x + 22, y + 22))
                best = min((mean_difference(got, self.art.cell(column, row, k)), k) for k in range(10))
                if best[0] < 3.0:
                    matched += 1
                    pieces += 1 if best[1] else 0
        return matched, pieces

    def page_file(self, path):
        """A file of the page's file system as a list of bytes, or None."""
        return self.browser.evaluate(
            "(() => { try { return Array.from(FS.readFile(%s)); } catch (e) { return null; } })()"
            % json.dumps(path))

    # -- the steps
    def first_start_and_title(self):
        self.browser.navigate(self.server.url("/product/qz41/play/"))
        self.browser.wait_for("document.getElementById('ask').classList.contains('shown')",
                              "the Name form", 60)
        question = self.browser.evaluate("document.getElementById('ask-question').textContent")
        check(question == NAME_QUESTION, "the Name is asked with %r" % question)
        # A bad Name is refused, naming the character it cannot hold.
        self.browser.evaluate("document.getElementById('ask-answer').value = ''")
        self.browser.insert_text("bad!")
        self.browser.key("Enter", "Enter", 13, text="\r")
        problem = self.browser.wait_for(
            "document.getElementById('ask').classList.contains('shown') &&"
            " document.getElementById('ask-problem').textContent", "the refusal", 20)
        check(problem == BAD_NAME_MESSAGE, "refused with %r" % problem)
        self.browser.evaluate("document.getElementById('ask-answer').value = ''")
        self.browser.insert_text(NAME)
        self.browser.key("Enter", "Enter", 13, text="\r")
        self.wait_screen(self.title_shown, "the title", 90)
        self.shot("browser-title")
        config = bytes(self.page_file(CONFIG) or []).decode("utf-8", "replace")
        check('Name : "%s";' % NAME in config, "config.txt does not hold the Name:\n" + config)
        log("first start: Name asked, refused, taken; the title is up")

    def click_into_a_game(self):
        # Let the title's menu take clicks (its intro is over once it matches).
        time.sleep(0.5)
        self.click_screen(MENU_START)
        start_page = self.art.over_black("start.png")
        self.wait_screen(lambda image: matches(image, start_page, box=(0, 0, 640, 100), share=0.02),
                         "the Start page", 20)
        self.click_screen(START_BUTTON)
        self.move_screen(PARKED)
        # The board, read cell by cell off the canvas against the shipped
        # tiles (the glowing wild pieces and the hazards' animation aside).
        deadline = time.monotonic() + 30
        cells = (0, 0)
        while cells[0] < 300 and time.monotonic() < deadline:
            cells = self.read_cells(self.shot())
            time.sleep(0.3)
        if cells[0] < 300:
            self.shot("failed-board")
        check(cells[0] >= 300, "only %d of 324 cells show a tile of the board after START" % cells[0])
        pieces = cells[1]
        check(pieces > 100, "a board with only %d pieces" % pieces)
        self.shot("browser-game")
        log("a click through the page started a game: %d pieces on the board" % pieces)

    def bot_game_registers(self):
        self.browser.navigate(self.server.url("/product/qz41/play/bot.html"))
        stopped = "Module.korvaBot && ['%s', 'paths', 'start', 'title', 'game'].includes(Module.korvaBot.stage)" \
            " && Module.korvaBot"
        result = self.browser.wait_for(stopped % "gameover", "the bot's game", 600, pause=1.0)
        check(result["stage"] == "gameover", "the bot stopped at %s: %r" % (result["stage"], result))
        check(result["ranked"], "the game was not dealt from a ticket (no player's key in the page?)")
        # The game took its minute and a half, as far as the server can tell.
        self.server.shift_clock(PLAYED_SECONDS)
        self.browser.evaluate("Module.korvaRegisterNow = true")
        result = self.browser.wait_for(stopped % "registered", "the bot's registration", 60, pause=0.5)
        log("bot: %s" % json.dumps(result, ensure_ascii=False))
        check(result["stage"] == "registered", "the bot stopped at %s" % result["stage"])
        check(result["name"] == NAME, "the bot played as %r, not the Name given on the page" % result["name"])
        check(result["clicks"] > 60 and result["score"] > 0, "the bot did not really play: %r" % result)
        # 3: verified by its replay (front/gameover.h RegisterResult), as a
        # ranked game from Linux is.
        check(result["register"] == 3, "registration ended as %r, not verified; server log:\n%s"
              % (result["register"], open(self.server.log_path).read()[-2000:]))
        ranking = self.server.get("/product/qz41/ranking.cgi?mode=0").decode("utf-8", "replace")
        check(ranking.splitlines()[:1] == ["1,%s,%d,0" % (NAME, result["score"])],
              "the verified ranking does not list %s with %d first:\n%s" % (NAME, result["score"], ranking))
        self.browser.wait_for("Module.korvaFilesKept === true", "the files to reach IndexedDB", 20)
        save = self.page_file(SAVE)
        check(save, "no save.dat after a whole game")
        log("the bot's ranked game was verified: %s, %d; save.dat %d bytes" % (NAME, result["score"], len(save)))
        return save

    def files_survive_a_reload(self, save):
        self.browser.navigate(self.server.url("/product/qz41/play/"))
        self.browser.wait_for("window.Module && Module.korvaFilesRead", "the kept files", 60)
        again = self.page_file(SAVE)
        check(again == save, "save.dat after the reload differs (%s bytes)" % (len(again) if again else None))
        self.wait_screen(self.title_shown, "the title after the reload", 90)
        asked = self.browser.evaluate("document.getElementById('ask').classList.contains('shown')")
        check(not asked, "the Name was asked again after a reload")
        log("after the reload: save.dat the same, Name not asked, title up")


def main():
    args = parse_args()
    chromium = find_chromium()
    if not chromium:
        print("no Chromium (scripts/deps installs it)")
        return 1
    out = args.out or tempfile.mkdtemp(prefix="korva-web-test-")
    os.makedirs(out, exist_ok=True)
    # A ranking left by an earlier run would keep that run's better score
    # for the same name, and this run's registration would not show.
    for stale in ("ranking.db", "ranking.db-wal", "ranking.db-shm"):
        if os.path.exists(os.path.join(out, stale)):
            os.remove(os.path.join(out, stale))
    log("output in " + out)
    test = BrowserTest(args, out)
    try:
        test.first_start_and_title()
        test.click_into_a_game()
        save = test.bot_game_registers()
        test.files_survive_a_reload(save)
    except Exception as error:
        print("FAILED: %s" % error)
        print("console:\n" + "\n".join(test.browser.console()[-40:]))
        return 1
    finally:
        test.close()
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
