#!/usr/bin/python3
"""The browser build's watch link, in headless Chromium: the page opened as
PLAY_FOLDER/?watch=ID fetches that kept game from the server that served it
and plays it at once with the REPLAY mark, to the score its record says, then
goes back to the title; an id whose answer cannot be watched leaves the title
up, the page alive. The server is a stand-in on loopback: it serves the built
folder at /product/qz41/play/ and watch.cgi from kept replay bodies.

Screenshots of the watched game and its end are left in the output folder."""

import argparse
import http.server
import os
import struct
import sys
import tempfile
import threading
import time
import urllib.parse

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from cdp import Browser, find_chromium  # noqa: E402
from e2e_support import Art, Failure, check, log, matches  # noqa: E402

NAME = "Watcher1"
# A finished Standard game as the server keeps it: the score record, then
# the replay (the verifier's own fixture).
KEPT = os.path.join(HERE, "..", "rules", "kept_replays", "game-m0-c0-e13.body")
PLAY = "/product/qz41/play/"
TYPES = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".json": "application/json",
         ".data": "application/octet-stream", ".png": "image/png", ".webmanifest": "application/manifest+json"}
SCORE_AT = (420, 128)            # the game-over screen's score
REPLAY_AT = (24, 456)            # the REPLAY mark, under the board
NOTICE_AT = (12, 444)            # the bottom notice
MENU_RANKING = (507, 384)        # the title's Ranking entry
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ "


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", required=True, help="folder built by scripts/web")
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--out", help="where screenshots and logs go (default: a scratch folder)")
    return parser.parse_args()


class StandIn:
    """The play folder and watch.cgi; every other path 404. Keeps the paths
    asked for."""

    def __init__(self, web, bodies):
        stand_in = self
        self.asked = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, status, body, kind="text/plain"):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-cache")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                stand_in.asked.append(self.path)
                url = urllib.parse.urlsplit(self.path)
                if url.path == "/product/qz41/watch.cgi":
                    ids = urllib.parse.parse_qs(url.query).get("id", [""])
                    if ids[0] in bodies:
                        return self.answer(200, bodies[ids[0]], "application/octet-stream")
                    return self.answer(404, b"no such replay")
                if url.path.startswith(PLAY):
                    name = url.path[len(PLAY):] or "index.html"
                    path = os.path.realpath(os.path.join(web, name))
                    if path.startswith(os.path.realpath(web) + os.sep) and os.path.isfile(path):
                        with open(path, "rb") as f:
                            return self.answer(200, f.read(), TYPES.get(os.path.splitext(path)[1], "text/plain"))
                return self.answer(404, b"not found")

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def count(self, part):
        return sum(1 for path in self.asked if part in path)

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class WatchTest:
    def __init__(self, args, out):
        self.out = out
        self.art = Art(os.path.join(args.source_dir, "game", "data"))
        with open(KEPT, "rb") as f:
            kept = f.read()
        self.score = struct.unpack_from("<i", kept, 8)[0]
        self.server = StandIn(args.web, {"kept1": kept, "cut": kept[:len(kept) // 2]})
        self.browser = Browser(find_chromium(), os.path.join(out, "chromium.log"))
        self.browser.open_page()

    def close(self):
        self.browser.close()
        self.server.stop()

    def shot(self, label=None):
        rect = self.browser.evaluate(
            "(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
            " return [r.left, r.top, r.width, r.height]; })()")
        check(rect and rect[2] >= 640 and rect[3] >= 480, "no 640x480 canvas on the page: %r" % (rect,))
        from io import BytesIO
        image = Image.open(BytesIO(self.browser.screenshot(tuple(rect)))).convert("RGB")
        if image.size != (640, 480):
            image = image.resize((640, 480), Image.NEAREST)
        if label:
            image.save(os.path.join(self.out, label + ".png"))
        return image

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

    def replay_mark(self, image):
        """The word in the REPLAY mark's place, read against the mark's own
        dark box (sampled where no glyph reaches, between the box's edge and
        the first letter)."""
        x, y = REPLAY_AT
        box = image.getpixel((x - 4, y + 12))
        background = Image.new("RGB", (640, 480), box)
        return self.art.read_text(image, background, x, y, 6, LETTERS)

    def game_over_with_score(self, image):
        expected = self.art.text(self.art.over_black("gameover.png"), "%06d" % self.score, *SCORE_AT)
        x, y = SCORE_AT
        return matches(image, expected, box=(x, y, x + 18 * 6 + 6, y + 24))

    def watch_link_plays_the_game(self):
        self.browser.navigate(self.server.url(PLAY + "?watch=kept1"))
        # A first visit asks for the Name before anything runs.
        self.browser.wait_for("document.getElementById('ask').classList.contains('shown')", "the Name form", 60)
        self.browser.evaluate("document.getElementById('ask-answer').value = ''")
        self.browser.insert_text(NAME)
        self.browser.key("Enter", "Enter", 13, text="\r")
        playing = self.wait_screen(lambda image: self.replay_mark(image) == "REPLAY", "the REPLAY mark", 90)
        check(self.server.count("watch.cgi?id=kept1") == 1,
              "watch.cgi asked %d times" % self.server.count("watch.cgi?id=kept1"))
        check(not self.title_shown(playing), "the title under the REPLAY mark")
        self.shot("watch-playing")
        log("the watch link fetched the kept game and plays it with the REPLAY mark")
        # The whole game at the page's own pace (about 80 seconds).
        end = self.wait_screen(self.game_over_with_score, "the game over with score %06d" % self.score, 200)
        self.shot("watch-game-over")
        check(self.replay_mark(end) == "REPLAY", "no REPLAY mark on the watched game's end: %r"
              % self.replay_mark(end))
        log("the watched game ended on its recorded score, %06d" % self.score)
        self.wait_screen(self.title_shown, "the title after the watched game", 30)
        log("then the title")

    def notice(self, image):
        """The bottom notice's first 16 letters, read against its dark band."""
        x, y = NOTICE_AT
        band = image.getpixel((x - 3, y + 12))
        return self.art.read_text(image, Image.new("RGB", (640, 480), band), x, y, 16, LETTERS).rstrip()

    def bad_answers_leave_the_title_up(self):
        cases = (("cut", "REPLAY IS BROKEN", True), ("unknown", "REPLAY NOT FOUND", True),
                 ("bad%2Fid", "REPLAY NOT FOUND", False))
        for watch, said, asked in cases:
            self.browser.navigate(self.server.url(PLAY + "?watch=" + watch))
            self.browser.wait_for("window.Module && Module.korvaFilesRead && document.getElementById('canvas')",
                                  "the page", 60)
            image = self.wait_screen(lambda image: self.notice(image) == said, "%r for watch=%s" % (said, watch), 90)
            self.shot("watch-refused-" + watch.replace("%", ""))
            check(self.replay_mark(image) != "REPLAY", "watch=%s plays" % watch)
            check(self.server.count("watch.cgi?id=" + watch) == (1 if asked else 0),
                  "watch.cgi?id=%s asked %d times" % (watch, self.server.count("watch.cgi?id=" + watch)))
            # The page lives on: the title's menu, once faded in, still takes
            # a click (to this computer's lists: the stand-in has no ranking.cgi).
            self.wait_screen(self.title_shown, "the title after watch=%s" % watch, 30)
            self.click_screen(MENU_RANKING)
            self.wait_screen(lambda image: matches(image, self.art.over_black("title.png", "ranklocal1.png"),
                                                   box=(0, 0, 640, 100), share=0.05),
                             "the Ranking page after watch=%s" % watch, 30)
        log("a cut answer, an unknown id and an id outside the alphabet: a notice, the title up")

    def click_screen(self, point):
        rect = self.browser.evaluate(
            "(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
            " return [r.left, r.top, r.width, r.height]; })()")
        self.browser.click(rect[0] + point[0] * rect[2] / 640, rect[1] + point[1] * rect[3] / 480)


def main():
    args = parse_args()
    if not find_chromium():
        print("no Chromium (scripts/deps installs it)")
        return 1
    out = args.out or tempfile.mkdtemp(prefix="korva-web-watch-")
    os.makedirs(out, exist_ok=True)
    log("output in " + out)
    test = WatchTest(args, out)
    try:
        test.watch_link_plays_the_game()
        test.bad_answers_leave_the_title_up()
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
