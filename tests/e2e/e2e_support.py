"""Shared pieces of the end-to-end tests: a private Xvfb, a ranking server on
an ephemeral port, a fresh copy of the shipped working folder, the real game
binary driven with xdotool, and pixel checks on the game's own screenshots.

Only Debian's python3 and python3-pil are used."""

import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import base64

from PIL import Image, ImageChops, ImageMath, ImageStat

SCREEN = (640, 480)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder for a look")
    return parser.parse_args()


def log(message):
    print("[%7.2f] %s" % (time.monotonic() - _T0, message), flush=True)


_T0 = time.monotonic()


# ---- art -------------------------------------------------------------------

class Art:
    """The shipped pictures, and what the game should show built from them."""

    def __init__(self, data_dir):
        self.dir = data_dir
        self._cache = {}

    def rgba(self, name):
        if name not in self._cache:
            self._cache[name] = Image.open(os.path.join(self.dir, name)).convert("RGBA")
        return self._cache[name]

    def over_black(self, *layers):
        """Full-screen pictures drawn at (0, 0) with transparency over black.
        Kept once made: a wait compares every screenshot with some of them,
        and the test's own work slows a loaded machine's game further."""
        key = ("over_black",) + layers
        if key not in self._cache:
            self._cache[key] = self._over_black(layers)
        return self._cache[key].copy()

    def _over_black(self, layers):
        out = Image.new("RGBA", SCREEN, (0, 0, 0, 255))
        for layer in layers:
            if isinstance(layer, tuple):
                name, offset = layer
            else:
                name, offset = layer, (0, 0)
            sheet = Image.new("RGBA", SCREEN, (0, 0, 0, 0))
            sheet.paste(self.rgba(name), offset)
            out = Image.alpha_composite(out, sheet)
        return out.convert("RGB")

    def text(self, background, text, x, y):
        """`text` in the bitmap font drawn over `background` (RGB) at (x, y):
        24x24 cells, 18-pixel advance, drawn with transparency."""
        out = background.convert("RGBA")
        font = self.rgba("ascii.png")
        pen = x
        for ch in text.encode("ascii"):
            if 32 <= ch <= 127:
                i = ch - 32
                glyph = font.crop((24 * (i % 16), 24 * (i // 16), 24 * (i % 16) + 24, 24 * (i // 16) + 24))
                sheet = Image.new("RGBA", out.size, (0, 0, 0, 0))
                sheet.paste(glyph, (pen, y))
                out = Image.alpha_composite(out, sheet)
            pen += 18
        return out.convert("RGB")

    def read_text(self, shot, background, x, y, length, charset):
        """Best guess at the text shown at (x, y), for failure messages: each
        character judged on the columns no neighbour draws over."""
        guess = ""
        for n in range(length):
            cx = x + 18 * n
            box = (cx + 6, y, cx + 18, y + 24)
            got = shot.crop(box)
            best = None
            for ch in charset:
                want = self.text(background.crop((cx, y, cx + 24, y + 24)), ch, 0, 0).crop((6, 0, 18, 24))
                d = mean_difference(got, want)
                if best is None or d < best[0]:
                    best = (d, ch)
            guess += best[1]
        return guess

    # Board cells: back picture, then shadow and piece tiles (tile 0 is empty).
    def cell(self, column, row, kind):
        key = ("cell", column, row, kind)
        if key not in self._cache:
            self._cache[key] = self._cell(column, row, kind)
        return self._cache[key]

    def board_of(self, kind):
        """The whole 432x432 board with every cell showing `kind` (RGB)."""
        key = ("board", kind)
        if key not in self._cache:
            out = Image.new("RGB", (18 * 24, 18 * 24))
            for column in range(18):
                for row in range(18):
                    out.paste(self._cell_whole(column, row, kind), (24 * column, 24 * row))
            self._cache[key] = out
        return self._cache[key]

    def cell_mask(self):
        """1 inside the grid lines of each board cell, 0 on them (mode F)."""
        key = ("mask",)
        if key not in self._cache:
            mask = Image.new("F", (18 * 24, 18 * 24), 0.0)
            inside = Image.new("F", (20, 20), 1.0)
            for column in range(18):
                for row in range(18):
                    mask.paste(inside, (24 * column + 2, 24 * row + 2))
            self._cache[key] = mask
        return self._cache[key]

    def _cell_whole(self, column, row, kind):
        base = self.rgba("back.png").crop((24 * column, 24 * row, 24 * column + 24, 24 * row + 24))
        base = Image.alpha_composite(base, self.rgba("shadow.png").crop((24 * kind, 0, 24 * kind + 24, 24)))
        base = Image.alpha_composite(base, self.rgba("obj.png").crop((24 * kind, 0, 24 * kind + 24, 24)))
        return base.convert("RGB")

    def _cell(self, column, row, kind):
        return self._cell_whole(column, row, kind).crop((2, 2, 22, 22))  # inside the grid lines


def mean_difference(a, b):
    """Mean absolute difference per channel, 0..255."""
    return sum(ImageStat.Stat(ImageChops.difference(a.convert("RGB"), b.convert("RGB"))).mean) / 3


def region_difference(shot, expected, box):
    return mean_difference(shot.crop(box), expected.crop(box))


def bad_pixels(shot, expected, box, tolerance=8):
    """Share of pixels in `box` whose largest channel difference exceeds `tolerance`."""
    diff = ImageChops.difference(shot.crop(box).convert("RGB"), expected.crop(box).convert("RGB"))
    r, g, b = diff.split()
    peak = ImageChops.lighter(ImageChops.lighter(r, g), b)
    hist = peak.histogram()
    total = sum(hist)
    return sum(hist[tolerance + 1:]) / total if total else 0.0


def matches(shot, expected, box=(0, 0) + SCREEN, tolerance=8, share=0.002):
    return bad_pixels(shot, expected, box, tolerance) <= share


# ---- board reading (screen pixels) ------------------------------------------

def read_board(art, shot):
    """The 18x18 board as kinds (0 empty), from a Play screenshot with the
    pointer off the board. Raises when a cell matches no tile."""
    # Every cell against every tile at once, in C: one difference image per
    # kind, summed over the channels and averaged per cell by a 24x24 box
    # reduction, with the grid lines masked out. Tests read the board after
    # every screenshot they wait on, and cell by cell in Python took seconds
    # per board on a loaded machine.
    board_shot = shot.convert("RGB").crop((24, 24, 24 + 18 * 24, 24 + 18 * 24))
    means = []
    for kind in range(10):
        diff = ImageChops.difference(board_shot, art.board_of(kind))
        r, g, b = diff.split()
        total = ImageMath.eval("(convert(r, 'F') + convert(g, 'F') + convert(b, 'F')) * m",
                               r=r, g=g, b=b, m=art.cell_mask())
        # Sum over the 20x20 inside of a cell and 3 channels = mean * 576.
        means.append(list(total.reduce(24).getdata()))
    board = [[0] * 18 for _ in range(18)]
    for column in range(18):
        for row in range(18):
            at = row * 18 + column
            best, kind = min((means[k][at] * 576 / 1200, k) for k in range(10))
            check(best < 3.0, "cell (%d, %d) matches no tile (best %d at %.1f)" % (column, row, kind, best))
            board[column][row] = kind
    return board


def rays(board, column, row):
    """The first piece in each direction right, down, left, up: (kind, column, row)."""
    found = []
    for dc, dr in ((1, 0), (0, 1), (-1, 0), (0, -1)):
        c, r = column + dc, row + dr
        while 0 <= c < 18 and 0 <= r < 18 and board[c][r] == 0:
            c, r = c + dc, r + dr
        if 0 <= c < 18 and 0 <= r < 18:
            found.append((board[c][r], c, r))
    return found


def respect_removal(board, column, row):
    """Cells a click on the empty cell would clear in a board of plain kinds:
    every found piece of a kind that two or more rays found."""
    found = rays(board, column, row)
    counts = {}
    for kind, _, _ in found:
        counts[kind] = counts.get(kind, 0) + 1
    return [(c, r) for kind, c, r in found if counts[kind] >= 2]


def best_respect_move(board):
    best = None
    for column in range(18):
        for row in range(18):
            if board[column][row] != 0:
                continue
            gone = respect_removal(board, column, row)
            if gone and (best is None or len(gone) > len(best[2])):
                best = (column, row, gone)
    return best


# ---- processes ----------------------------------------------------------------

class Session:
    """Owns every process a test starts and ends each of them by its id."""

    def __init__(self, args, name, speed=1):
        self.args = args
        # Games started by this session run `speed` times faster than real
        # time (KORVA_TEST_FRAME_RATE): every timer in the game counts
        # frames, so the game plays out the same. game_seconds() turns a
        # length of game time into the wall time it takes.
        self.speed = speed
        self.build = os.path.abspath(args.build_dir)
        self.source = os.path.abspath(args.source_dir)
        self.scratch = tempfile.mkdtemp(prefix="korva-%s-" % name)
        self.art = Art(os.path.join(self.source, "game", "data"))
        self.procs = []
        self.xvfb = None
        self.display = None
        self.server = None
        self.server_port = None
        self.game = None
        self.window = None
        self.workdir = None
        # Where the game started last notes its frames; None for a game
        # started some other way (wait_frames then cannot be used).
        self.frame_log = None
        for tool in ("Xvfb", "xdotool"):
            check(shutil.which(tool), "%s is not installed (Debian packages xvfb, xdotool)" % tool)

    # -- lifetime
    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if not self.args.keep:
            shutil.rmtree(self.scratch, ignore_errors=True)
        else:
            print("scratch kept in", self.scratch)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None:
            self.report_game()
        self.close()
        return False

    def report_game(self):
        """On a failure: whether the game still ran, and what it said."""
        game = getattr(self, "game", None)
        if game is None:
            return
        code = game.poll()
        print("game process:", "still running" if code is None else "ended with %d" % code, flush=True)
        try:
            self.game_log.flush()
            with open(self.game_log.name, errors="replace") as f:
                tail = f.read()[-2000:]
            if tail.strip():
                print("game log (end):\n" + tail, flush=True)
        except (AttributeError, OSError):
            pass

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("XAUTHORITY", None)
        env.update(extra)
        return env

    # -- X server
    def wait_display_answers(self, seconds=20):
        # SDL quietly falls back to its offscreen driver while no X server
        # answers, and then a box's text goes to standard error instead.
        deadline = time.monotonic() + seconds
        while subprocess.run(["xdpyinfo", "-display", self.display], capture_output=True).returncode != 0:
            check(time.monotonic() < deadline, "Xvfb does not answer")
            time.sleep(0.05)

    def start_xvfb(self, size="800x600"):
        # A random high display number rather than the first free one: a
        # program elsewhere on the machine that assumes :0 must never find,
        # focus or close our window.
        rng = random.Random()
        for _ in range(30):
            number = rng.randint(400, 899)
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            proc = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"],
                stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.scratch, "xvfb.log"), "w"))
            deadline = time.monotonic() + 20
            while proc.poll() is None and time.monotonic() < deadline:
                if os.path.exists("/tmp/.X11-unix/X%d" % number):
                    break
                time.sleep(0.02)
            if proc.poll() is None and os.path.exists("/tmp/.X11-unix/X%d" % number):
                self.procs.append(proc)
                self.xvfb = proc
                self.display = ":%d" % number
                log("Xvfb on %s" % self.display)
                return self.display
            if proc.poll() is None:
                proc.kill()
            proc.wait()
        raise Failure("Xvfb did not start")

    # -- ranking server
    def start_server(self, *extra):
        binary = os.path.join(self.build, "server", "korvamoss-server")
        check(os.access(binary, os.X_OK), "no ranking server at " + binary)
        db = os.path.join(self.scratch, "ranking.db")
        # Its access log goes to a file: a pipe nobody drains would fill up.
        out_path = os.path.join(self.scratch, "server.out")
        proc = subprocess.Popen([binary, "--bind", "127.0.0.1", "--port", "0", "--db", db] + list(extra),
                                stdout=open(out_path, "w"),
                                stderr=open(os.path.join(self.scratch, "server.log"), "w"))
        self.procs.append(proc)
        self.server = proc
        line = ""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and proc.poll() is None:
            with open(out_path) as out:
                line = next((l for l in out if "listening on" in l), "")
            if line:
                break
            time.sleep(0.05)
        check("listening on http://127.0.0.1:" in line, "ranking server did not start: %r" % line)
        self.server_port = int(line.split("127.0.0.1:")[1].split()[0])
        log("ranking server on port %d" % self.server_port)
        return self.server_port

    def server_url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server_port, path)

    def http_get(self, path):
        with urllib.request.urlopen(self.server_url(path), timeout=10) as answer:
            return answer.status, answer.read().decode()

    def register(self, name, score, character, mode, frames=1000):
        record = name.encode().ljust(8, b"\0") + struct.pack("<iIBB", score, frames, character, mode)
        data = base64.urlsafe_b64encode(record).decode()
        status, body = self.http_get("/product/qz41/register.cgi?data=" + data)
        check(status == 200, "registration refused: %d %s" % (status, body))

    # -- working folder and game
    def make_workdir(self, ranking=True, name="Tester9", files=None):
        self.workdir = os.path.join(self.scratch, "game")
        shutil.copytree(os.path.join(self.source, "game"), self.workdir)
        config = os.path.join(self.workdir, "config.txt")
        with open(config, encoding="utf-8") as f:
            text = f.read()
        check('Name : "Player";' in text, "shipped config.txt has no Name line to replace")
        text = text.replace('Name : "Player";', 'Name : "%s";' % name)
        if ranking:
            text += '\nRankingServer : "http://127.0.0.1:%d";\n' % self.server_port
        with open(config, "w", encoding="utf-8") as f:
            f.write(text)
        for relative, data in (files or {}).items():
            with open(os.path.join(self.workdir, relative), "wb") as f:
                f.write(data)
        return self.workdir

    def game_seconds(self, seconds):
        return seconds / self.speed

    def start_game(self, **env):
        if self.speed != 1:
            env.setdefault("KORVA_TEST_FRAME_RATE", str(int(60 * self.speed)))
        # Every sixtieth frame noted with its time: the tests' clock of game
        # time (wait_frames), which a loaded machine slows down with the game.
        self.frame_log = os.path.join(self.scratch, "frames-%d.log" % len(self.procs))
        env.setdefault("KORVA_TEST_FRAME_LOG", self.frame_log)
        binary = os.path.join(self.build, "korvamoss")
        check(os.access(binary, os.X_OK), "no game binary at " + binary)
        self.game_log = open(os.path.join(self.scratch, "game.log"), "w")
        self.game = subprocess.Popen([binary], cwd=self.workdir, stdin=subprocess.DEVNULL,
                                     stdout=self.game_log, stderr=subprocess.STDOUT,
                                     env=self.env(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", **env))
        self.procs.append(self.game)
        self.game_started = time.monotonic()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            check(self.game.poll() is None, "the game ended at start-up with %s" % self.game.returncode)
            out = self.xdotool("search", "--onlyvisible", "--name", "^KORVAMOSS$", check_rc=False)
            ids = [w for w in out.split() if w.isdigit()]
            if ids:
                self.window = ids[0]
                log("game window %s" % self.window)
                return self.window
            time.sleep(0.05)
        raise Failure("the game window did not appear")

    # -- game time
    def frames_logged(self):
        """The last frame number the game wrote to its frame log (a multiple
        of 60), 0 before the first."""
        path = self.frame_log
        if not path or not os.path.exists(path):
            return 0
        with open(path) as f:
            lines = [line.split() for line in f]
        frames = [int(l[0]) for l in lines if len(l) == 2]
        return frames[-1] if frames else 0

    def wait_frames(self, count, timeout=None):
        """Returns once the game has shown at least `count` more frames. For
        checks that something does *not* happen while the game runs: a wall
        clock sleep on a loaded machine may cover no frames at all."""
        check(self.frame_log, "wait_frames needs a game that logs its frames (KORVA_TEST_FRAME_LOG)")
        start = self.frames_logged()
        # The game may be up to 59 frames past its last line already.
        target = start + 60 * -(-(count + 59) // 60)
        if timeout is None:
            timeout = 60 + 5 * self.game_seconds(count / 60)
        deadline = time.monotonic() + timeout
        while self.frames_logged() < target:
            check(self.game.poll() is None, "the game ended (%s) while waiting for frames" % self.game.returncode)
            check(time.monotonic() < deadline, "the game showed no %d frames in %d s (frame %d, waiting for %d)"
                  % (count, timeout, self.frames_logged(), target))
            time.sleep(0.05)
        return self.frames_logged()

    def wait_while_playing(self, condition, what, frames, stall=60, pause=0.25):
        """Polls `condition()` while the game plays on, and returns what it
        gave. Fails when the game ends first, when it shows `frames` more
        frames without the condition, or when it shows none for `stall`
        seconds: a long stretch of game time is judged in frames, so a
        loaded machine only makes it take longer."""
        check(self.frame_log, "wait_while_playing needs a game that logs its frames (KORVA_TEST_FRAME_LOG)")
        seen = self.frames_logged()
        limit = seen + frames + 60  # the log is a line every 60 frames
        changed = time.monotonic()
        while True:
            got = condition()
            if got:
                return got
            check(self.game.poll() is None, "%s: the game ended (%s) first" % (what, self.game.returncode))
            now = self.frames_logged()
            check(now <= limit, "%s: not within %d frames" % (what, frames))
            if now != seen:
                seen, changed = now, time.monotonic()
            check(time.monotonic() - changed < stall, "%s: the game showed no frame for %d s (at frame %d)"
                  % (what, stall, seen))
            time.sleep(pause)

    def wait_until(self, condition, what, timeout, pause=0.1):
        """Polls `condition()` until it returns something true, and returns it."""
        deadline = time.monotonic() + timeout
        while True:
            got = condition()
            if got:
                return got
            check(time.monotonic() < deadline, "%s: not within %d s" % (what, timeout))
            time.sleep(pause)

    def wait_exit(self, timeout):
        try:
            return self.game.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the game did not end within %d s" % timeout)

    # -- X input
    def xdotool(self, *args, check_rc=True):
        result = subprocess.run(["xdotool"] + list(args), env=self.env(), capture_output=True, text=True, timeout=20)
        if check_rc:
            check(result.returncode == 0, "xdotool %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def focus(self):
        # No window manager runs under Xvfb: nothing gives the window the
        # focus unless we do.
        deadline = time.monotonic() + 30
        while True:
            self.xdotool("windowfocus", self.window, check_rc=False)
            time.sleep(0.1)
            if self.xdotool("getwindowfocus", check_rc=False).strip() == self.window:
                return
            check(time.monotonic() < deadline, "the game window does not take the focus")

    def move(self, x, y):
        self.xdotool("mousemove", "--window", self.window, str(x), str(y))
        time.sleep(0.05)

    def click(self, x, y, button=1):
        # The game samples the buttons once a frame: hold for several frames.
        self.move(x, y)
        self.xdotool("mousedown", str(button))
        time.sleep(0.1)
        self.xdotool("mouseup", str(button))
        time.sleep(0.1)

    def key(self, name, hold=0.1):
        self.xdotool("keydown", name)
        time.sleep(hold)
        self.xdotool("keyup", name)
        time.sleep(0.1)

    def park_pointer(self):
        """Off every button and the board, still inside the window."""
        self.move(632, 6)

    # -- screenshots
    def shots(self):
        folder = os.path.join(self.workdir, "ss")
        if not os.path.isdir(folder):
            return []
        return sorted(n for n in os.listdir(folder) if n.endswith(".png"))

    def screenshot(self, label=None):
        """Presses P and returns the picture the game saved of that frame."""
        before = set(self.shots())
        self.key("p")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            new = sorted(set(self.shots()) - before)
            if new:
                path = os.path.join(self.workdir, "ss", new[-1])
                image = Image.open(path).convert("RGB")
                image.load()
                check(image.size == SCREEN, "screenshot %s is %s" % (new[-1], image.size))
                if label:
                    log("screenshot %s: %s" % (new[-1], label))
                return image
            check(self.game.poll() is None, "the game ended (%s) while waiting for a screenshot" % self.game.returncode)
            time.sleep(0.03)
        raise Failure("pressing P saved no screenshot")

    def keep(self, image, name):
        """Keeps a picture a person should look at, in the build folder's
        e2e-screens/ (the scratch folder is removed)."""
        folder = os.path.join(self.build, "e2e-screens")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".png")
        image.save(path)
        log("kept %s" % path)
        return path

    def grab_screen(self):
        """The whole X screen, as the player sees it (bars and all)."""
        from PIL import ImageGrab
        return ImageGrab.grab(xdisplay=self.display).convert("RGB")

    def geometry(self, window=None):
        """(x, y, width, height) of the window, as the X server has it."""
        out = self.xdotool("getwindowgeometry", window or self.window)
        position = out.split("Position:")[1].split()[0]
        size = out.split("Geometry:")[1].split()[0]
        x, y = (int(v) for v in position.split(","))
        w, h = (int(v) for v in size.split("x"))
        return x, y, w, h

    def game_output(self):
        self.game_log.flush()
        with open(self.game_log.name, errors="replace") as f:
            return f.read()

    def wait_for_screen(self, predicate, what, timeout, pause=0.2):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            last = self.screenshot()
            if predicate(last):
                log("on screen: " + what)
                return last
            time.sleep(pause)
        if last is not None:
            last.save(os.path.join(self.scratch, "last-shot.png"))
        raise Failure("%s did not appear within %d s" % (what, timeout))


def run(main):
    """Runs main(args); prints the verdict and exits 0 or 1."""
    args = parse_args()
    try:
        main(args)
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        sys.exit(1)
    print("passed", flush=True)
    sys.exit(0)
