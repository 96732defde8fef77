#!/usr/bin/python3
"""The browser game on a phone, and the product page that leads to it:
headless Chromium as a 390x844 touch screen (DevTools protocol emulation),
against the real ranking server on loopback with a web root and a
downloads folder.

1. the product page fits the phone (nothing wider than the screen, each
   verified mark on its name's line), offers the downloads with their
   checksums, and its "Play now" is tapped;
2. the whole canvas is inside the viewport, as large as fits, in portrait
   and in landscape (the phone turned), and follows the turn;
3. taps start a game (the title's menu, then START), a two-finger tap is a
   right click (back from the Start page to the title), a long press fires
   the special move (its hint on the play screen fades), and a swipe
   scrolls nothing;
4. the manifest is valid (name, fullscreen, landscape, icons that are the
   PNGs they say), and Chromium finds the page installable;
5. with the server stopped, a reload brings the game back (service
   worker), QUIT starts it again (there is no product page to go to), and
   the corner says "offline" once the game's request fails; with the
   server back, the game's next request clears it;
6. QUIT leads back to the product page.

Screenshots (phone portrait and landscape, the product page on a laptop and
a phone) are left in the output folder, with the first and the cached
start's times in start-times.txt."""

import argparse
import hashlib
import io
import json
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from cdp import Browser, ProtocolError, find_chromium  # noqa: E402
from e2e_support import Art, Failure, check, log, mean_difference  # noqa: E402

PHONE = (390, 844)
PHONE_SCALE = 3
LAPTOP = (1366, 768)
MENU_START = (507, 240)          # the title's menu entries, 48 pixels apart
MENU_QUIT = (507, 432)
MENU_RANKING = (507, 384)
START_BUTTON = (320, 315)        # the Start page's start button
HINT = (472, 50, 540, 114)       # the special move's hint on the play screen
CELL = (24 + 24 * 9 + 12, 24 + 24 * 9 + 12)   # a cell in the middle of the board
NAME = "Phone1"
VERIFIED = "Mossy"


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", required=True, help="folder built by scripts/web")
    parser.add_argument("--server", required=True, help="korvamoss-server binary")
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--out", help="where screenshots and logs go (default: a scratch folder)")
    return parser.parse_args()


class Server:
    """The ranking server with the browser build and a downloads folder; it
    can be stopped and started again on the same port."""

    def __init__(self, binary, web, folder):
        self.binary, self.web, self.folder = binary, web, folder
        self.downloads = os.path.join(folder, "downloads")
        os.makedirs(self.downloads, exist_ok=True)
        self.files = {"korvamoss_1.0.0_amd64.deb": b"!<arch>\n" + bytes(range(256)) * 300,
                      "korvamoss-1.0.0-windows-x64.zip": b"PK\x03\x04" + bytes(range(256)) * 500}
        for name, body in self.files.items():
            with open(os.path.join(self.downloads, name), "wb") as f:
                f.write(body)
        self.db = os.path.join(folder, "ranking.db")
        self.port = 0
        self.proc = None
        self.start()

    def start(self):
        self.log_path = os.path.join(self.folder, "server.log")
        self._log = open(self.log_path, "ab")
        start = os.path.getsize(self.log_path)
        self.proc = subprocess.Popen(
            [self.binary, "--port", str(self.port), "--bind", "127.0.0.1", "--ops-port", "off", "--db", self.db,
             "--web-root", self.web, "--downloads", self.downloads],
            stdout=self._log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            with open(self.log_path, "rb") as f:
                f.seek(start)
                found = re.search(r"listening on http://\S+:(\d+) ", f.read().decode(errors="replace"))
            if found:
                self.port = int(found.group(1))
                return
            check(self.proc.poll() is None, "the server ended: " + open(self.log_path).read()[-2000:])
            time.sleep(0.1)
        raise Failure("the server did not come up")

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def register(self, name, score, mode, character):
        record = name.encode().ljust(8, b"\0") + score.to_bytes(4, "little") + (3000).to_bytes(4, "little")
        record += bytes((character, mode))
        import base64
        data = base64.urlsafe_b64encode(record).decode().rstrip("=")
        with urllib.request.urlopen(self.url("/product/qz41/register.cgi?data=" + data), timeout=5) as answer:
            check(answer.read() == b"ok", "registration of %s refused" % name)

    def stop(self):
        if self.proc is None:
            return
        self.proc.terminate()
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc = None
        self._log.close()


class PhoneTest:
    def __init__(self, args, out):
        self.out = out
        self.art = Art(os.path.join(args.source_dir, "game", "data"))
        self.server = Server(args.server, args.web, out)
        self.browser = Browser(find_chromium(), os.path.join(out, "chromium.log"))
        self.browser.open_page()
        self.times = []

    def close(self):
        self.browser.close()
        self.server.stop()

    def save(self, png, label):
        with open(os.path.join(self.out, label + ".png"), "wb") as f:
            f.write(png)

    # -- the canvas, as the player sees it
    def canvas_box(self):
        return self.browser.evaluate(
            "(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
            " return [r.left, r.top, r.width, r.height]; })()")

    def shot(self):
        """The canvas as shown, brought back to the game's 640x480."""
        png = self.browser.screenshot(tuple(self.canvas_box()))
        return Image.open(io.BytesIO(png)).convert("RGB").resize((640, 480), Image.BOX)

    def at(self, point):
        x, y, w, h = self.canvas_box()
        return (x + point[0] * w / 640, y + point[1] * h / 480)

    def wait_screen(self, predicate, what, timeout):
        deadline = time.monotonic() + timeout
        while True:
            # A page still on its way (a reload) has no canvas yet.
            there = self.browser.wait_for("!!document.getElementById('canvas') && location.href",
                                          "the game's page (%s)" % what, max(1, deadline - time.monotonic()))
            check(there.endswith("/product/qz41/play/"), "the browser shows %s, not the game" % there)
            try:
                image = self.shot()
            except ProtocolError:
                # The page went on between the look and the picture (a
                # reload on its way): look again.
                image = None
            if image is not None and predicate(image):
                return image
            if time.monotonic() > deadline:
                if image is not None:
                    image.save(os.path.join(self.out, "failed-%s.png" % what.replace(" ", "-")))
                raise Failure("the phone never showed %s; console:\n%s"
                              % (what, "\n".join(self.browser.console()[-30:])))
            time.sleep(0.25)

    def title_shown(self, image):
        # Smoothly scaled down and back up: close to the art, not exact.
        return min(mean_difference(image.crop((0, 0, 640, 200)),
                                   self.art.over_black("title.png", ("logo.png", (0, d))).crop((0, 0, 640, 200)))
                   for d in range(-8, 9, 4)) < 12

    def title_settled(self):
        """The title's menu takes clicks once its intro is over: the logo
        has come to rest (two looks a moment apart show it in one place)."""
        last = self.wait_screen(self.title_shown, "the title", 30)
        deadline = time.monotonic() + 20
        while True:
            now = self.wait_screen(self.title_shown, "the title", 30)
            if mean_difference(now.crop((0, 0, 640, 200)), last.crop((0, 0, 640, 200))) < 1.5:
                return
            check(time.monotonic() < deadline, "the title's logo never came to rest")
            last = now

    def start_page_shown(self, image):
        return mean_difference(image.crop((0, 0, 640, 100)), self.art.over_black("start.png").crop((0, 0, 640, 100))) < 12

    def play_shown(self, image):
        # The play screen's wooden frame: across the top and down the left.
        frame = self.art.over_black("frame1.png")
        return all(mean_difference(image.crop(box), frame.crop(box)) < 12
                   for box in ((0, 0, 640, 20), (0, 0, 20, 480), (548, 8, 632, 112)))

    # -- touches
    def tap(self, point, fingers=1):
        x, y = point
        spots = [(x, y), (x + 40, y)][:fingers]
        self.browser.touch("touchStart", spots[:1])
        if fingers == 2:
            self.browser.touch("touchStart", spots)
        time.sleep(0.08)
        self.browser.touch("touchEnd", [])

    def long_press(self, point):
        self.browser.touch("touchStart", [point])
        try:
            # Held until the page has taken it as a long press (its ring goes).
            self.browser.wait_for("!document.getElementById('ring').classList.contains('shown')",
                                  "the long press to be taken", 10, pause=0.05)
        finally:
            self.browser.touch("touchEnd", [])

    # -- the steps
    def product_page(self):
        self.server.register(VERIFIED, 48210, 0, 0)
        self.server.register("Ivo2", 39990, 0, 1)
        self.server.register("Ren", 8800, 1, 1)
        with sqlite3.connect(self.server.db) as db:
            db.execute("UPDATE scores SET verified = 1 WHERE name IN (?, ?)", (VERIFIED, "Ren"))
        for label, size, mobile in (("product-laptop", LAPTOP, False), ("product-phone", PHONE, True)):
            self.browser.emulate(size[0], size[1], PHONE_SCALE if mobile else 1, mobile, mobile)
            self.browser.navigate(self.server.url("/product/qz41/"))
            self.browser.wait_for("document.readyState === 'complete' && document.querySelector('.shot') &&"
                                  " getComputedStyle(document.querySelector('.shot')).backgroundImage",
                                  "the product page", 20)
            self.save(self.browser.page_screenshot(full=True), label)
            page = self.browser.evaluate("""(() => {
                const marks = Array.from(document.querySelectorAll('td .verified')).map((mark) => {
                    const name = document.createRange();
                    name.selectNodeContents(mark.parentElement.firstChild);
                    const n = name.getBoundingClientRect(), m = mark.getBoundingClientRect();
                    return [mark.parentElement.textContent, Math.abs(m.top - n.top) < 4 && m.left >= n.right - 1];
                });
                const picture = new Image();
                picture.src = getComputedStyle(document.querySelector('.shot')).backgroundImage.slice(5, -2);
                return { wide: document.documentElement.scrollWidth, view: document.documentElement.clientWidth,
                         marks: marks, play: !!document.querySelector('a[href="/product/qz41/play/"]'),
                         text: document.body.innerText, picture: picture.src };
            })()""")
            check(page["wide"] <= page["view"], "%s: the page is %d pixels wide on a %d-pixel screen"
                  % (label, page["wide"], page["view"]))
            check(len(page["marks"]) == 2 and all(ok for _, ok in page["marks"]),
                  "%s: a verified mark is not on its name's line: %r" % (label, page["marks"]))
            check(page["play"], "%s: no Play now with a web root" % label)
            for name, body in self.server.files.items():
                check(name in page["text"] and hashlib.sha256(body).hexdigest() in page["text"],
                      "%s: %s or its checksum is not offered" % (label, name))
            with urllib.request.urlopen(page["picture"], timeout=5) as answer:
                picture = Image.open(io.BytesIO(answer.read()))
                check(picture.size == (1280, 480), "the page's picture is %r" % (picture.size,))
        log("product page: fits laptop and phone, downloads with checksums, marks beside names")
        # The phone's way in: a tap on Play now.
        x, y = self.browser.evaluate("(() => { const link = document.querySelector('.play a');"
                                     " link.scrollIntoView({block: 'center'});"
                                     " const r = link.getBoundingClientRect();"
                                     " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        self.started = time.monotonic()
        self.tap((x, y))
        self.browser.wait_for("location.pathname === '/product/qz41/play/'", "the game's page", 20)

    def first_start(self):
        self.browser.wait_for("document.getElementById('ask').classList.contains('shown')", "the Name form", 90)
        self.browser.evaluate("document.getElementById('ask-answer').value = ''")
        self.browser.insert_text(NAME)
        self.browser.key("Enter", "Enter", 13, text="\r")
        self.wait_screen(self.title_shown, "the title", 90)
        self.times.append(("first start (Play now tapped to the title, Name given at once)",
                           time.monotonic() - self.started))

    def canvas_fits(self, size, label):
        """The whole canvas inside the viewport, as large as fits, centred."""
        width, height = size
        deadline = time.monotonic() + 10
        while True:
            x, y, w, h = self.canvas_box()
            view = self.browser.evaluate("[innerWidth, innerHeight]")
            largest = min(view[0] / 640, view[1] / 480)
            fits = x >= -0.5 and y >= -0.5 and x + w <= view[0] + 0.5 and y + h <= view[1] + 0.5
            full = abs(w - 640 * largest) < 1 or abs(w / 640 - int(largest)) < 0.01
            centred = abs(x - (view[0] - (x + w))) < 2 and abs(y - (view[1] - (y + h))) < 2
            if view == [width, height] and fits and full and centred and abs(w * 480 - h * 640) < 2:
                break
            check(time.monotonic() < deadline,
                  "%s: canvas at %r in a %r viewport (fits %s, largest %s, centred %s)"
                  % (label, (x, y, w, h), view, fits, full, centred))
            time.sleep(0.1)
        self.save(self.browser.page_screenshot(), label)
        log("%s: canvas %.0fx%.0f at (%.0f, %.0f) in %dx%d" % (label, w, h, x, y, width, height))

    def taps_play(self):
        self.canvas_fits(PHONE, "phone-portrait")
        self.title_settled()
        self.tap(self.at(MENU_START))
        self.wait_screen(self.start_page_shown, "the Start page", 20)
        # Two fingers: the right click, which goes back to the title.
        self.tap(self.at(START_BUTTON), fingers=2)
        self.wait_screen(self.title_shown, "the title after a two-finger tap", 20)
        self.tap(self.at(MENU_START))
        self.wait_screen(self.start_page_shown, "the Start page again", 20)
        self.tap(self.at(START_BUTTON))
        before = self.wait_screen(self.play_shown, "the play screen", 20)
        log("taps: the menu, a two-finger tap back, START: a game is on")
        # A swipe across the page moves nothing: no scroll, no zoom.
        x, y = self.at((600, 400))
        self.browser.touch("touchStart", [(x, y)])
        for k in range(1, 6):
            self.browser.touch("touchMove", [(x - 30 * k, y - 60 * k)])
        self.browser.touch("touchEnd", [])
        moved = self.browser.evaluate("[scrollX, scrollY, visualViewport.scale, visualViewport.offsetTop]")
        check(moved == [0, 0, 1, 0], "a swipe moved the page: %r" % (moved,))
        # The special move is taken only once the start phase is over: press
        # until its hint fades (each press before then is ignored).
        # Its hint, as drawn while the move is there and once it is used.
        ready, used = self.hints()
        def faded(image):
            got = image.crop(HINT)
            return mean_difference(got, used) < mean_difference(got, ready)
        check(not faded(before), "the special move's hint is faded before the move")
        deadline = time.monotonic() + 30
        while True:
            self.long_press(self.at(CELL))
            fired = False
            for _ in range(8):
                after = self.shot()
                fired = faded(after)
                if fired:
                    break
                time.sleep(0.2)
            if fired:
                break
            if time.monotonic() > deadline:
                before.save(os.path.join(self.out, "failed-special-before.png"))
                after.save(os.path.join(self.out, "failed-special-after.png"))
                raise Failure("a long press never fired the special move")
        after.save(os.path.join(self.out, "phone-special-move.png"))
        log("a long press fired the special move (its hint faded)")

    def hints(self):
        """The play screen's hint box (Ivo's) as drawn at full strength and
        faded (front/play_view.cpp: alpha 80 once the move is used)."""
        frame = self.art.over_black("frame1.png").crop(HINT)
        hint = self.art.rgba("hint.png").crop((0, 0, HINT[2] - HINT[0], HINT[3] - HINT[1]))
        ready = Image.alpha_composite(frame.convert("RGBA"), hint).convert("RGB")
        weak = hint.copy()
        weak.putalpha(hint.getchannel("A").point(lambda a: a * 80 // 255))
        used = Image.alpha_composite(frame.convert("RGBA"), weak).convert("RGB")
        return ready, used

    def turned(self):
        """The phone turned and back: the canvas follows, and still shows the
        whole game (the page scales it; its pixels stay the game's 640x480)."""
        for size, label in (((PHONE[1], PHONE[0]), "phone-landscape"), (PHONE, "phone-portrait-again")):
            self.browser.emulate(size[0], size[1], PHONE_SCALE, True, True)
            self.canvas_fits(size, label)
            pixels = self.browser.evaluate("[canvas.width, canvas.height]")
            check(pixels == [640, 480], "%s: the canvas's pixels became %r" % (label, pixels))
            self.wait_screen(self.play_shown, "the whole play screen (%s)" % label, 10)

    def manifest(self):
        got = self.browser.call("Page.getAppManifest")
        check(got.get("url", "").endswith("/product/qz41/play/manifest.json"), "no manifest linked: %r" % got)
        check(not got.get("errors"), "manifest errors: %r" % got.get("errors"))
        manifest = json.loads(got["data"])
        check(manifest["name"] == "KORVAMOSS" and manifest["display"] == "fullscreen"
              and manifest["orientation"] == "landscape", "manifest: %r" % manifest)
        sizes = set()
        for icon in manifest["icons"]:
            with urllib.request.urlopen(self.server.url("/product/qz41/play/" + icon["src"]), timeout=5) as answer:
                picture = Image.open(io.BytesIO(answer.read()))
            check(picture.format == "PNG" and "%dx%d" % picture.size == icon["sizes"],
                  "icon %s is %s %r" % (icon["src"], picture.format, picture.size))
            sizes.add(icon["sizes"])
        check({"192x192", "512x512"} <= sizes, "icons: %r" % sizes)
        # Installable needs the worker too: wait for it to control the page.
        self.browser.wait_for("navigator.serviceWorker.controller !== null", "the service worker", 90)
        errors = self.browser.call("Page.getInstallabilityErrors").get("installabilityErrors", [])
        check(not errors, "not installable: %r" % errors)
        log("manifest valid, icons %s, installable" % sorted(sizes))

    def offline(self):
        # Everything the page needs is kept before the network goes.
        self.browser.wait_for("""(async () => {
            const names = await caches.keys();
            if (names.length !== 1) return false;
            const kept = await (await caches.open(names[0])).keys();
            return kept.length >= 7;
        })()""", "the kept files", 90)
        self.server.stop()
        self.started = time.monotonic()
        self.browser.call("Page.reload", {"ignoreCache": False})
        self.wait_screen(self.title_shown, "the title without the network", 90)
        self.times.append(("second start, server stopped (reload to the title, from the service worker)",
                           time.monotonic() - self.started))
        check(self.browser.evaluate("location.pathname") == "/product/qz41/play/", "not the game's page")
        log("the server stopped, a reload brought the game back")
        # QUIT has no product page to go to: the game starts again.
        self.title_settled()
        self.browser.evaluate("window.korvaBefore = true")
        self.tap(self.at(MENU_QUIT))
        self.browser.wait_for("!window.korvaBefore && !!document.getElementById('canvas')", "the game again", 30)
        self.wait_screen(self.title_shown, "the title after QUIT without the network", 60)
        log("QUIT without the network started the game again")
        # The game's ranking request fails: the corner says so.
        self.title_settled()
        self.tap(self.at(MENU_RANKING))
        self.browser.wait_for("document.getElementById('offline').classList.contains('shown')", "offline", 30)
        self.tap(self.at((320, 460)), fingers=2)
        self.wait_screen(self.title_shown, "the title after the ranking", 20)
        self.server.start()
        self.tap(self.at(MENU_RANKING))
        self.browser.wait_for("!document.getElementById('offline').classList.contains('shown')", "online", 30)
        self.tap(self.at((320, 460)), fingers=2)
        self.wait_screen(self.title_shown, "the title after the ranking again", 20)
        log("the corner said offline while the server was away, and stopped when it was back")

    def quit(self):
        self.tap(self.at(MENU_QUIT))
        self.browser.wait_for("location.pathname === '/product/qz41/'", "the product page after QUIT", 30)
        log("QUIT led back to the product page")

    def cached_start(self):
        """The second start with the network there, for the figures."""
        self.started = time.monotonic()
        self.browser.navigate(self.server.url("/product/qz41/play/"))
        self.wait_screen(self.title_shown, "the title (cached start)", 90)
        self.times.append(("second start, server up (navigate to the title)", time.monotonic() - self.started))


def main():
    args = parse_args()
    if not find_chromium():
        print("no Chromium (scripts/deps installs it)")
        return 1
    out = args.out or tempfile.mkdtemp(prefix="korva-phone-test-")
    os.makedirs(out, exist_ok=True)
    for stale in ("ranking.db", "ranking.db-wal", "ranking.db-shm", "server.log"):
        if os.path.exists(os.path.join(out, stale)):
            os.remove(os.path.join(out, stale))
    log("output in " + out)
    test = PhoneTest(args, out)
    try:
        test.product_page()
        test.first_start()
        test.taps_play()
        test.turned()
        test.manifest()
        test.offline()
        test.quit()
        test.cached_start()
        with open(os.path.join(out, "start-times.txt"), "w") as f:
            for what, seconds in test.times:
                f.write("%.2f s  %s\n" % (seconds, what))
                log("%.2f s  %s" % (seconds, what))
    except Exception as error:
        import traceback
        traceback.print_exc()
        print("FAILED: %s" % error)
        print("console:\n" + "\n".join(test.browser.console()[-40:]))
        return 1
    finally:
        test.close()
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
